/*
 * Builds and refreshes one player's window: a summary line over tabs with four sortable tables and
 * a rating chart. The constructor makes the models, then the tables over them, and calls
 * setRecord, which can be called again to replace what is shown. A double click or Enter in the
 * battle table goes to activateBattle, which turns the sorted row back into a place in the kept
 * record and emits showLogRequested with that battle's file. saveState and restoreState carry
 * geometry, page and battle sorting through QSettings.
 */
#include "window/PlayerWindow.h"

#include "window/LadderModels.h"
#include "window/RatingChart.h"
#include "window/TableText.h"

#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimeZone>
#include <QVBoxLayout>

namespace window {

namespace {

// Puts a sorting proxy between the model and the view, so indexes taken from the view count sorted
// rows and need mapToSource before they fit the model. The view owns the proxy and the delegate;
// the model stays with its own parent.
QTableView* MakeTable(const char* name, LadderTableModel* model, QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setObjectName(QLatin1String(name));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setHighlightSections(false);
    view->setItemDelegate(new WholeTextTips(view));
    auto* sorter = new QSortFilterProxyModel(view);
    sorter->setSourceModel(model);
    // Sorting compares the values under this role, not the texts on show; as plain text, "1,000"
    // would come before "200".
    sorter->setSortRole(LadderTableModel::kSortRole);
    view->setModel(sorter);
    view->setSortingEnabled(true);
    return view;
}

// The fixed English locale groups digits the same on every system: 12345 becomes 12,345.
QString Count(std::int64_t n) {
    return QLocale(QLocale::English).toString(static_cast<qlonglong>(n));
}

} // namespace

PlayerWindow::PlayerWindow(const ladder::PlayerRecord& record, std::size_t players, QWidget* parent)
    : QWidget(parent, Qt::Window), history_(MakeHistoryModel(this)),
      opponents_(MakeEncounterModel(this)), partners_(MakeEncounterModel(this)),
      units_(MakeUnitModel(this)) {
    setObjectName(QStringLiteral("PlayerWindow"));
    // Closing deletes the window, so a pointer kept elsewhere is dead after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(820, 520);
    auto* layout = new QVBoxLayout(this);
    PlayerSummary = new QLabel(this);
    PlayerSummary->setObjectName(QStringLiteral("PlayerSummary"));
    PlayerSummary->setTextFormat(Qt::PlainText);
    PlayerSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(PlayerSummary);
    PlayerPages = new QTabWidget(this);
    PlayerPages->setObjectName(QStringLiteral("PlayerPages"));
    layout->addWidget(PlayerPages, 1);
    PlayerHistory = MakeTable("PlayerHistory", history_, PlayerPages);
    PlayerOpponents = MakeTable("PlayerOpponents", opponents_, PlayerPages);
    PlayerPartners = MakeTable("PlayerPartners", partners_, PlayerPages);
    PlayerUnits = MakeTable("PlayerUnits", units_, PlayerPages);
    PlayerRatingChart = new RatingChart(PlayerPages);
    PlayerPages->addTab(PlayerHistory, tr("&Battles"));
    PlayerPages->addTab(PlayerOpponents, tr("&Opponents"));
    PlayerPages->addTab(PlayerPartners, tr("&Partners"));
    PlayerPages->addTab(PlayerUnits, tr("&Units"));
    PlayerPages->addTab(PlayerRatingChart, tr("&Rating"));
    // The names stretch; the other columns fit their usual texts.
    const int history[] = {130, 100, 75, 60, 0, 0, 90};
    for (int c = 0; c < 7; ++c) {
        // 0 marks a column that stretches, here 4 and 5. This has to follow MakeTable, since the
        // header has no sections until the view has its model.
        if (history[c] > 0) {
            PlayerHistory->setColumnWidth(c, history[c]);
        } else {
            PlayerHistory->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
        }
    }
    for (QTableView* view : {PlayerOpponents, PlayerPartners, PlayerUnits}) {
        view->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    PlayerUnits->setColumnWidth(5, 160);
    PlayerHistory->installEventFilter(this);
    connect(PlayerHistory, &QAbstractItemView::doubleClicked, this, &PlayerWindow::activateBattle);
    setRecord(record, players);
    PlayerHistory->sortByColumn(0, Qt::DescendingOrder);
}

void PlayerWindow::setRecord(const ladder::PlayerRecord& record, std::size_t players) {
    // activateBattle uses a row of history_ as an index into this copy, so both have to come from
    // the same record, and HistoryRows has to keep the order of record.history.
    record_ = record;
    player_ = QString::fromStdString(record.name);
    setWindowTitle(tr("%1 - Player").arg(player_));
    PlayerSummary->setText(
        tr("%1: rank %2 of %3, rating %4, %5 battles, %6 won and %7 lost (%8), %9 kills, %10 "
           "deaths")
            .arg(player_, Count(static_cast<std::int64_t>(record.rank)),
                 Count(static_cast<std::int64_t>(players)), RatingText(record.rating.value()),
                 Count(record.battles), Count(record.wins), Count(record.losses),
                 PercentText(record.wins, record.battles), Count(record.kills))
            .arg(Count(record.deaths)));
    history_->setRows(HistoryRows(record));
    opponents_->setRows(EncounterRows(record.opponents));
    partners_->setRows(EncounterRows(record.partners));
    units_->setRows(UnitRows(record.units));
    std::vector<RatingChart::Point> points;
    points.reserve(record.history.size());
    for (const ladder::HistoryEntry& h : record.history) {
        // Read as UTC, where daylight saving skips or repeats no hour, so a clock time of 02:30 is
        // valid on each date.
        const QDateTime when(QDate(h.date.year, h.date.month, h.date.day),
                             QTime(h.date.hour, h.date.minute, h.date.second), QTimeZone::utc());
        points.push_back({when, h.after.mu, h.after.sigma});
    }
    PlayerRatingChart->setPoints(std::move(points));
}

bool PlayerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PlayerHistory && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Both the main and the keypad Enter count. Returning true keeps the key from the table's
        // own handling; without a current row it passes on.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            PlayerHistory->currentIndex().isValid()) {
            activateBattle(PlayerHistory->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PlayerWindow::activateBattle(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    // The cast holds because MakeTable gave this table its proxy. With the order reversed, row 0
    // of 10 on screen is row 9 in the model.
    const auto* sorter = static_cast<const QSortFilterProxyModel*>(PlayerHistory->model());
    const int row = sorter->mapToSource(index).row();
    if (row >= 0 && static_cast<std::size_t>(row) < record_.history.size()) {
        emit showLogRequested(
            QByteArray::fromStdString(record_.history[static_cast<std::size_t>(row)].file));
    }
}

void PlayerWindow::saveState(QSettings& settings) const {
    settings.beginGroup(QStringLiteral("PlayerWindow"));
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("page"), PlayerPages->currentIndex());
    settings.setValue(QStringLiteral("sortColumn"),
                      PlayerHistory->horizontalHeader()->sortIndicatorSection());
    settings.setValue(QStringLiteral("sortOrder"),
                      static_cast<int>(PlayerHistory->horizontalHeader()->sortIndicatorOrder()));
    // Left open, the group would prefix each later key the caller uses.
    settings.endGroup();
}

void PlayerWindow::restoreState(QSettings& settings) {
    settings.beginGroup(QStringLiteral("PlayerWindow"));
    // With nothing stored, the size set in the constructor stays.
    if (const QByteArray geometry = settings.value(QStringLiteral("geometry")).toByteArray();
        !geometry.isEmpty()) {
        restoreGeometry(geometry);
    }
    const int page = settings.value(QStringLiteral("page"), 0).toInt();
    // A page out of range, such as 5 with tabs 0 to 4, leaves the current one.
    if (page >= 0 && page < PlayerPages->count()) {
        PlayerPages->setCurrentIndex(page);
    }
    const int column = settings.value(QStringLiteral("sortColumn"), 0).toInt();
    const int order = settings.value(QStringLiteral("sortOrder"), Qt::DescendingOrder).toInt();
    if (column >= 0 && column < history_->columnCount()) {
        // Anything but the ascending value counts as descending, so a stored 7 never reaches Qt as
        // a sort order.
        PlayerHistory->sortByColumn(column, order == Qt::AscendingOrder ? Qt::AscendingOrder
                                                                        : Qt::DescendingOrder);
    }
    settings.endGroup();
}

} // namespace window
