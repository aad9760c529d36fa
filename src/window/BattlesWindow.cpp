/*
 * Runs a window that lists the battle logs of a folder, with statistics and a ladder on two
 * further tabs. The feed fills a model, a filter proxy picks and sorts its rows for the main
 * table, and a digest built on both the model and the proxy supplies the statistics and the
 * ladder. Widgets are built before their signals are wired; from then on the feed and the digest
 * report by signal, and the handlers here refresh counts, charts, ladder rows and open player
 * windows. The tab in front, the open player windows and the fair sides dialog decide what the
 * digest is asked to keep up to date, so a change to one of these has to be followed by
 * tellWants(). Exports and copying follow the tab in front.
 */
#include "window/BattlesWindow.h"

#include "platform/MessageBox.h"
#include "window/BalanceDialog.h"
#include "window/BattlesCharts.h"
#include "window/BattlesFeed.h"
#include "window/BattlesFilterModel.h"
#include "window/BattlesModel.h"
#include "window/FileNames.h"
#include "window/LadderModels.h"
#include "window/PlayerWindow.h"
#include "window/SortInTurns.h"
#include "window/StatsModel.h"
#include "window/TableText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace window {

namespace {

// While a folder is read, new rows are put in order this often rather than
// one by one as they come, which costs the proxy a pass over every row for
// each new row.
constexpr int kResortMs = 500;
// The earliest date of the date edits, which stands for no bound.
const QDate kNoDate(1990, 1, 1);
// How long a log that arrived while the window was open stays highlighted,
// and how long the status bar tells what was done.
constexpr int kFreshMs = 6000;
constexpr int kMessageMs = 10000;

// The locale is fixed to English, so digits are grouped the same way on every system: 12345
// becomes "12,345".
QString Count(std::size_t n) {
    return QLocale(QLocale::English).toString(static_cast<qulonglong>(n));
}

// Gives the tables of the window one look and behaviour. The view comes back without a model, so
// the caller sets one and then picks the sort column; a sort asked for earlier would have no rows
// to work on. Row heights are fixed from the font, so they are not measured from the cells.
QTableView* MakeTable(const char* name, QWidget* parent) {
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
    view->setSortingEnabled(true);
    view->setItemDelegate(new WholeTextTips(view));
    return view;
}

// "a.csv, b.csv and c.csv"
QString NameList(const QStringList& names) {
    // An empty list gives an empty string and a single name comes back unchanged; this also keeps
    // names.back() below from being called on an empty list.
    if (names.size() < 2) {
        return names.join(QString());
    }
    // For three names, mid(0, 2) joins the first two with a comma, then the last follows after
    // "and".
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + BattlesWindow::tr(" and ") +
           names.back();
}

} // namespace

// The initialisers lean on each other: model_ comes from feed_, digest_ takes model_ and proxy_,
// and exporter_ takes feed_, proxy_ and digest_. Members are initialised in the order the class
// declares them, not in the order written here, so the declarations must keep that sequence.
BattlesWindow::BattlesWindow(battles::IndexOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window), feed_(new BattlesFeed(options, this)), model_(feed_->model()),
      proxy_(new BattlesFilterModel(this)), digest_(new BattlesDigest(model_, proxy_, this)),
      exporter_(*feed_, *proxy_, *digest_), ladderModel_(MakeLadderModel(this)),
      sortInTurns_(new SortInTurns(proxy_, kResortMs, this)), freshTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("BattlesWindow"));
    setWindowTitle(
        tr("Battles - %1")
            .arg(QString::fromLatin1(platform::kProgramTitle.data(),
                                     static_cast<qsizetype>(platform::kProgramTitle.size()))));
    resize(1000, 600);
    proxy_->setSourceModel(model_);

    auto* layout = new QVBoxLayout(this);
    // The three build steps create the widgets that wire() connects, so wire() has to follow them.
    // Coming last, it also keeps the starting values set while building from reaching the feed or
    // the proxy as if the user had changed them. showCount() needs the label made by
    // buildStatusBar().
    buildFilters(layout);
    buildPages(layout);
    buildStatusBar(layout);
    wire();
    showCount();
}

void BattlesWindow::buildFilters(QVBoxLayout* layout) {
    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);
    bar->addWidget(new QLabel(tr("&Find:"), this));
    BattlesFilter = new QLineEdit(this);
    BattlesFilter->setObjectName(QStringLiteral("BattlesFilter"));
    BattlesFilter->setPlaceholderText(tr("Player, map or host"));
    BattlesFilter->setClearButtonEnabled(true);
    // The label was added without a variable, so it is fetched back as item 0 of the bar. A widget
    // put in front of it would make this cast fail or give the shortcut to the wrong label.
    qobject_cast<QLabel*>(bar->itemAt(0)->widget())->setBuddy(BattlesFilter);
    bar->addWidget(BattlesFilter, 1);
    auto* winnerLabel = new QLabel(tr("&Winner:"), this);
    bar->addWidget(winnerLabel);
    BattlesWinner = new QComboBox(this);
    BattlesWinner->setObjectName(QStringLiteral("BattlesWinner"));
    // The position of each entry is its meaning: wire() casts the index 0 to 2 straight to
    // BattlesFilterModel::Side. A new or moved entry needs the same change in that enum and in the
    // clamp.
    BattlesWinner->addItems({tr("Any side"), tr("Attackers"), tr("Defenders")});
    winnerLabel->setBuddy(BattlesWinner);
    bar->addWidget(BattlesWinner);
    BattlesSubfolders = new QCheckBox(tr("Include &subfolders"), this);
    BattlesSubfolders->setObjectName(QStringLiteral("BattlesSubfolders"));
    BattlesSubfolders->setChecked(feed_->recursive());
    bar->addWidget(BattlesSubfolders);
    auto* dates = new QHBoxLayout;
    layout->addLayout(dates);
    // A date edit at its earliest date stands for no bound.
    const auto makeDate = [this, dates](const char* name, const QString& label) {
        auto* caption = new QLabel(label, this);
        dates->addWidget(caption);
        auto* edit = new QDateEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // QDateEdit shows its special text exactly when the date equals the minimum, so the
        // minimum, the starting date and the test in wire() must all use kNoDate.
        edit->setMinimumDate(kNoDate);
        edit->setSpecialValueText(tr("any day"));
        edit->setDate(kNoDate);
        caption->setBuddy(edit);
        dates->addWidget(edit);
        return edit;
    };
    BattlesSince = makeDate("BattlesSince", tr("Fr&om:"));
    BattlesUntil = makeDate("BattlesUntil", tr("&To:"));
    auto* formatLabel = new QLabel(tr("Si&ze:"), this);
    dates->addWidget(formatLabel);
    BattlesFormat = new QComboBox(this);
    BattlesFormat->setObjectName(QStringLiteral("BattlesFormat"));
    // As with the winner, the index 0 to 5 is cast to BattlesFilterModel::Format in wire(), so the
    // order here must match that enum.
    BattlesFormat->addItems(
        {tr("Any"), tr("1 v 1"), tr("2 v 2"), tr("3 v 3"), tr("4 v 4"), tr("Other")});
    formatLabel->setBuddy(BattlesFormat);
    dates->addWidget(BattlesFormat);
    dates->addStretch(1);
}

// The order of addTab() fixes the page numbers: 0 for battles, 1 for statistics, 2 for the ladder.
// showingStatistics() and showingLadder() compare with these numbers, and saveState() stores them,
// so a moved tab changes the meaning of saved settings as well.
void BattlesWindow::buildPages(QVBoxLayout* layout) {
    BattlesPages = new QTabWidget(this);
    BattlesPages->setObjectName(QStringLiteral("BattlesPages"));
    layout->addWidget(BattlesPages, 1);
    auto* tablePage = new QWidget(BattlesPages);
    buildTable(tablePage);
    BattlesPages->addTab(tablePage, tr("&Battles"));
    auto* statsPage = new QWidget(BattlesPages);
    buildStatistics(statsPage);
    BattlesPages->addTab(statsPage, tr("S&tatistics"));
    auto* ladderPage = new QWidget(BattlesPages);
    buildLadder(ladderPage);
    BattlesPages->addTab(ladderPage, tr("&Ladder"));
}

void BattlesWindow::buildStatusBar(QVBoxLayout* layout) {
    BattlesStatus = new QStatusBar(this);
    BattlesStatus->setObjectName(QStringLiteral("BattlesStatus"));
    BattlesStatus->setSizeGripEnabled(false);
    layout->addWidget(BattlesStatus);
    BattlesCount = new QLabel(this);
    BattlesCount->setObjectName(QStringLiteral("BattlesCount"));
    BattlesStatus->addPermanentWidget(BattlesCount);
    BattlesProgress = new QProgressBar(this);
    BattlesProgress->setObjectName(QStringLiteral("BattlesProgress"));
    BattlesProgress->setTextVisible(false);
    BattlesProgress->setMaximumWidth(240);
    BattlesProgress->hide();
    BattlesStatus->addPermanentWidget(BattlesProgress);
    // The bottom margin goes to zero so that the status bar sits on the window's lower edge; the
    // other three margins keep the style's values.
    layout->setContentsMargins(layout->contentsMargins().left(), layout->contentsMargins().top(),
                               layout->contentsMargins().right(), 0);
}

void BattlesWindow::wire() {
    connect(BattlesFilter, &QLineEdit::textChanged, proxy_, &BattlesFilterModel::setText);
    connect(BattlesWinner, &QComboBox::currentIndexChanged, this, [this](int i) {
        // A combo box reports index -1 when nothing is selected; the clamp turns that into 0, "Any
        // side", before the cast.
        proxy_->setSide(static_cast<BattlesFilterModel::Side>(std::clamp(i, 0, 2)));
    });
    connect(BattlesSubfolders, &QCheckBox::toggled, feed_, &BattlesFeed::setRecursive);
    // Either date edit sends both bounds, since the proxy takes them as a pair. An edit left at
    // 1990-01-01 is passed as a null QDate, so with only the first edit set to 2024-03-05 the
    // proxy receives that day and a null end.
    const auto dated = [this] {
        const auto bound = [](const QDateEdit* edit) {
            return edit->date() == kNoDate ? QDate() : edit->date();
        };
        proxy_->setDates(bound(BattlesSince), bound(BattlesUntil));
    };
    connect(BattlesSince, &QDateEdit::dateChanged, this, dated);
    connect(BattlesUntil, &QDateEdit::dateChanged, this, dated);
    connect(BattlesFormat, &QComboBox::currentIndexChanged, this, [this](int i) {
        proxy_->setFormat(static_cast<BattlesFilterModel::Format>(std::clamp(i, 0, 5)));
    });
    connect(feed_, &BattlesFeed::started, this, &BattlesWindow::onStarted);
    connect(feed_, &BattlesFeed::progress, this, &BattlesWindow::onProgress);
    connect(feed_, &BattlesFeed::finished, this, &BattlesWindow::onFinished);
    connect(feed_, &BattlesFeed::cacheNotice, this,
            [this](const QString& text) { BattlesStatus->showMessage(text, kMessageMs); });
    connect(feed_, &BattlesFeed::changed, this, &BattlesWindow::announceArrivals);

    // Being single-shot, the timer clears the highlight once per start. Starting it again while it
    // runs begins the full interval anew, so a second arrival four seconds after the first keeps
    // both highlighted for six more seconds.
    freshTimer_->setSingleShot(true);
    freshTimer_->setInterval(kFreshMs);
    connect(freshTimer_, &QTimer::timeout, model_, &BattlesModel::clearFresh);
    // A changed filter reaches the views as rows inserted into or removed from the proxy, so
    // listening to the proxy rather than the source model keeps the count right for filtering and
    // for reading alike.
    for (const auto signal :
         {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(proxy_, signal, this, &BattlesWindow::showCount);
    }
    connect(proxy_, &QAbstractItemModel::modelReset, this, &BattlesWindow::showCount);
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, &BattlesWindow::showCount);
    connect(digest_, &BattlesDigest::statisticsUpdated, this,
            [this] { charts_->show(playerStats()->statistics(), unitStats()->statistics()); });
    connect(digest_, &BattlesDigest::ladderBuilt, this, &BattlesWindow::showLadder);
    connect(BattlesPages, &QTabWidget::currentChanged, this, &BattlesWindow::tellWants);
}

BattlesWindow::~BattlesWindow() = default;

// Shows the proxy, not the model, so the indexes this table hands out are proxy indexes;
// activateRow() depends on that when it maps them back.
void BattlesWindow::buildTable(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    BattlesTable = MakeTable("BattlesTable", page);
    BattlesTable->setModel(proxy_);
    BattlesTable->sortByColumn(BattlesModel::Date, Qt::DescendingOrder);
    // Attackers and Defenders stretch; the widths of the others suit their
    // usual texts, and a cut text shows whole as its tooltip.
    const std::array<int, BattlesModel::kColumns> widths = {135, 100, 120, 80, 90,
                                                            150, 150, 85,  55, 120};
    for (int c = 0; c < BattlesModel::kColumns; ++c) {
        // The widths go by column number. If kColumns grows without a new entry above, std::array
        // fills the gap with 0 and the new column gets no width.
        BattlesTable->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
    }
    // Spare width goes to the players, whose names a narrow column cuts.
    for (const int c : {BattlesModel::Attackers, BattlesModel::Defenders}) {
        BattlesTable->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
    }
    BattlesTable->installEventFilter(this);
    connect(BattlesTable, &QAbstractItemView::doubleClicked, this, &BattlesWindow::activateRow);
    layout->addWidget(BattlesTable);
}

// Makes three tables side by side with the charts below them across all three columns. Each table
// sorts through a proxy of its own, so the order picked in one leaves the digest's models and the
// other tables as they are.
void BattlesWindow::buildStatistics(QWidget* page) {
    auto* layout = new QGridLayout(page);
    const std::array<std::pair<QTableView * BattlesWindow::*, StatsModel*>, 3> tables{{
        {&BattlesWindow::StatsByPlayer, digest_->playerStats()},
        {&BattlesWindow::StatsByUnit, digest_->unitStats()},
        {&BattlesWindow::StatsByMap, digest_->mapStats()},
    }};
    const std::array<const char*, 3> names = {"StatsByPlayer", "StatsByUnit", "StatsByMap"};
    for (std::size_t i = 0; i < tables.size(); ++i) {
        QTableView* view = MakeTable(names[i], page);
        auto* sorter = new QSortFilterProxyModel(view);
        sorter->setSourceModel(tables[i].second);
        // Sorting goes by a separate role rather than the displayed text, because as text "10"
        // would come before "9".
        sorter->setSortRole(StatsModel::kSortRole);
        sorter->setSortCaseSensitivity(Qt::CaseInsensitive);
        view->setModel(sorter);
        view->sortByColumn(1, Qt::DescendingOrder);
        view->horizontalHeader()->setStretchLastSection(true);
        // Stores the view in the field named by the member pointer. The lines after the loop use
        // StatsByPlayer, so they cannot move above it.
        this->*tables[i].first = view;
        layout->addWidget(view, 0, static_cast<int>(i));
    }
    StatsByPlayer->installEventFilter(this);
    connect(StatsByPlayer, &QAbstractItemView::doubleClicked, this, &BattlesWindow::activatePlayer);
    charts_ = new BattlesCharts(page);
    layout->addWidget(charts_, 1, 0, 1, 3);
    layout->setRowStretch(1, 1);
}

// Sees key presses of the tables that installed this filter before the tables do. Returning true
// stops the key there; a key other than Enter, or Enter without a current row, goes on to the base
// class and then to the table.
bool BattlesWindow::eventFilter(QObject* watched, QEvent* event) {
    // Enter on a row shows its log, as a double-click does.
    if (watched == BattlesTable && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            BattlesTable->currentIndex().isValid()) {
            activateRow(BattlesTable->currentIndex());
            return true;
        }
    }
    // Enter on a player opens his window, as a double-click does.
    if ((watched == LadderTable || watched == StatsByPlayer) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* view = static_cast<QTableView*>(watched);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            view->currentIndex().isValid()) {
            activatePlayer(view->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Expects an index of proxy_, as the table gives. Sorting and filtering make its row differ from
// the model's: the top row on screen may be row 57 of the model, so it is mapped before the file
// name is looked up.
void BattlesWindow::activateRow(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    const int row = proxy_->mapToSource(index).row();
    const std::string_view file = model_->file(row);
    // QByteArray copies the bytes, so the receivers of the signal do not depend on the model's
    // storage behind the string view.
    emit showLogRequested(QByteArray(file.data(), static_cast<qsizetype>(file.size())));
}

void BattlesWindow::setFolder(const QByteArray& folder) {
    feed_->setFolder(folder);
    showCount();
}

QByteArray BattlesWindow::folder() const {
    return feed_->folder();
}

bool BattlesWindow::covers(const QByteArray& folder) const {
    return feed_->covers(folder);
}

bool BattlesWindow::reading() const {
    return feed_->reading();
}

void BattlesWindow::onStarted() {
    // While a whole folder is read, new rows are put in order now and then
    // rather than one by one as they come.
    sortInTurns_->begin();
    // A range of 0 to 0 makes the bar show a busy sign, which lasts until onProgress() brings a
    // total.
    BattlesProgress->setRange(0, 0);
    BattlesProgress->show();
    BattlesStatus->clearMessage();
    showCount();
}

// QProgressBar counts in int, while the feed counts in 64 bits, so both numbers are capped at
// 2147483647 before the cast; a larger value could otherwise turn negative. A total of 0 gives the
// busy sign again.
void BattlesWindow::onProgress(qulonglong done, qulonglong total) {
    BattlesProgress->setRange(0, static_cast<int>(std::min<qulonglong>(total, INT32_MAX)));
    BattlesProgress->setValue(static_cast<int>(std::min<qulonglong>(done, INT32_MAX)));
    showCount();
}

// Ends the spaced-out sorting first, then refreshes the count and tells the digest that the rows
// have changed. readingFinished is held back when the feed still reports that it is reading, so
// listeners may take it to mean that reading has stopped.
void BattlesWindow::onFinished(const QString& problem) {
    sortInTurns_->end();
    BattlesProgress->hide();
    if (!problem.isEmpty()) {
        // Without a timeout the problem stays in the status bar until another message replaces it
        // or onStarted() clears it.
        BattlesStatus->showMessage(problem);
    }
    showCount();
    digest_->rowsChanged();
    if (!feed_->reading()) {
        emit readingFinished();
    }
}

// Joins both lists, new files first, so that one message and one highlight cover the whole batch.
// An empty batch returns early and leaves the present message and timer alone.
void BattlesWindow::announceArrivals(const QList<QByteArray>& added,
                                     const QList<QByteArray>& changed) {
    std::vector<std::string> fresh;
    for (const auto* files : {&added, &changed}) {
        for (const QByteArray& file : *files) {
            fresh.push_back(file.toStdString());
        }
    }
    if (fresh.empty()) {
        return;
    }
    // One file is named, and the size of the added list tells whether it is new or changed. Three
    // added files give "3 new logs"; two added and one changed give "3 new or changed logs".
    QString text;
    if (fresh.size() == 1) {
        const QString shown = model_->text(model_->rowOf(fresh.front()), BattlesModel::File);
        text = (added.size() == 1 ? tr("New log: %1") : tr("Log changed: %1")).arg(shown);
    } else if (changed.isEmpty()) {
        text = tr("%1 new logs").arg(Count(fresh.size()));
    } else {
        text = tr("%1 new or changed logs").arg(Count(fresh.size()));
    }
    BattlesStatus->showMessage(text, kMessageMs);
    model_->markFresh(fresh);
    freshTimer_->start();
}

// While a whole folder is read the label counts files from the feed, such as "200 of 1,500 logs",
// not table rows. Otherwise it compares the proxy with the model: 340 rows of 340 give "340 logs",
// and 12 passing the filter give "12 of 340 logs shown".
void BattlesWindow::showCount() {
    const std::size_t shown = static_cast<std::size_t>(proxy_->rowCount());
    const std::size_t all = static_cast<std::size_t>(model_->rowCount());
    QString text;
    if (feed_->readingAll() && feed_->total() > 0) {
        text = tr("%1 of %2 logs").arg(Count(feed_->done()), Count(feed_->total()));
    } else if (shown == all) {
        text = all == 1 ? tr("1 log") : tr("%1 logs").arg(Count(all));
    } else {
        text = tr("%1 of %2 logs shown").arg(Count(shown), Count(all));
    }
    BattlesCount->setText(text);
}

bool BattlesWindow::showingStatistics() const {
    return BattlesPages->currentIndex() == 1;
}

bool BattlesWindow::showingLadder() const {
    return BattlesPages->currentIndex() == 2;
}

// The ladder model starts without rows from here; showLadder() fills it, and the sorter between it
// and the view keeps the user's chosen order when the rows are replaced.
void BattlesWindow::buildLadder(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    LadderTable = MakeTable("LadderTable", page);
    auto* sorter = new QSortFilterProxyModel(LadderTable);
    sorter->setSourceModel(ladderModel_);
    sorter->setSortRole(LadderTableModel::kSortRole);
    LadderTable->setModel(sorter);
    LadderTable->sortByColumn(0, Qt::AscendingOrder);
    LadderTable->horizontalHeader()->setStretchLastSection(true);
    LadderTable->setColumnWidth(1, 200);
    LadderTable->installEventFilter(this);
    connect(LadderTable, &QAbstractItemView::doubleClicked, this, &BattlesWindow::activatePlayer);
    layout->addWidget(LadderTable);
}

void BattlesWindow::updateLadder() {
    digest_->updateLadder();
}

// Runs when the digest has built a ladder and hands it to the table, the open player windows and
// the fair sides dialog. Listeners of ladderShown hear of it after all of these are up to date.
void BattlesWindow::showLadder() {
    const std::shared_ptr<const ladder::Ladder>& built = digest_->builtLadder();
    ladderModel_->setRows(LadderRows(*built));
    // The QPointer becomes null once its window is deleted, so dead entries are dropped here.
    // erase() returns the next entry, which is why that branch skips the ++it below. A window
    // whose player has no record in the new ladder keeps what it showed.
    for (auto it = players_.begin(); it != players_.end();) {
        if (it.value().isNull()) {
            it = players_.erase(it);
            continue;
        }
        if (const auto record = digest_->playerRecord(it.key().toStdString())) {
            it.value()->setRecord(digest_->withUnits(*record), built->players.size());
        }
        ++it;
    }
    if (balance_ != nullptr) {
        balance_->setLadder(built);
    }
    // Comes after the loop, because the ladder is wanted as long as players_ has entries, and the
    // loop may have just removed the last one.
    tellWants();
    emit ladderShown();
}

const ladder::Ladder& BattlesWindow::ladder() {
    return digest_->ladder();
}

// Tells the digest what is on view. An entry whose window is gone is left out of the names, but it
// still counts as a reason to want the ladder until showLadder() erases it.
void BattlesWindow::tellWants() {
    digest_->setStatisticsWanted(showingStatistics());
    // The ladder's page, its players' windows and the fair sides follow.
    digest_->setLadderWanted(showingLadder() || !players_.isEmpty() || balance_ != nullptr);
    std::vector<std::string> shown;
    for (auto it = players_.cbegin(); it != players_.cend(); ++it) {
        if (!it.value().isNull()) {
            shown.push_back(it.key().toStdString());
        }
    }
    digest_->setPlayersShown(std::move(shown));
}

void BattlesWindow::activatePlayer(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    // Both player tables end up here, and the name sits in column 1 of the ladder but in column 0
    // of the statistics. Taking the sibling cell in the same row makes a double-click on any
    // column find the name.
    const int column = index.model() == LadderTable->model() ? 1 : 0;
    openPlayer(index.siblingAtColumn(column).data().toString());
}

// Keeps at most one live window per name: a second request brings the existing one to the front.
// Returns null, with a message in the status bar, when the player has no record on the ladder.
PlayerWindow* BattlesWindow::openPlayer(const QString& name) {
    const ladder::Ladder& table = ladder();
    const std::optional<ladder::PlayerRecord> record = digest_->playerRecord(name.toStdString());
    if (!record) {
        BattlesStatus->showMessage(tr("%1 has no battle on the ladder").arg(name), kMessageMs);
        return nullptr;
    }
    // operator[] adds a null entry for a name not met before. It stands after the record check, so
    // an unknown name leaves nothing behind in players_ that would keep the ladder wanted.
    QPointer<PlayerWindow>& window = players_[name];
    if (window.isNull()) {
        window = new PlayerWindow(digest_->withUnits(*record), table.players.size(), this);
        connect(window, &PlayerWindow::showLogRequested, this, &BattlesWindow::showLogRequested);
        emit playerWindowOpened(window);
        tellWants();
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

BalanceDialog* BattlesWindow::showFairSides() {
    if (balance_ == nullptr) {
        balance_ = new BalanceDialog(nullptr, this);
    }
    // ladder() returns a reference, so the dialog is given a copy that it shares ownership of and
    // that later rebuilding cannot alter. Later ladders reach it through showLadder(), which
    // shares the digest's own object instead.
    balance_->setLadder(
        std::shared_ptr<const ladder::Ladder>(std::make_shared<const ladder::Ladder>(ladder())));
    tellWants();
    balance_->show();
    balance_->raise();
    balance_->activateWindow();
    return balance_;
}

QString BattlesWindow::selectedRowsText() const {
    return SelectedRowsText(*BattlesTable);
}

// Prefers the table with the focus, which matters on the statistics page with its three tables.
// Focus in a table of another page does not count; then the first table found on the page in front
// is used. Null means that the page has no table, and copy() does nothing.
QTableView* BattlesWindow::copySource() const {
    QWidget* page = BattlesPages->currentWidget();
    if (auto* focused = qobject_cast<QTableView*>(focusWidget());
        focused != nullptr && page != nullptr && page->isAncestorOf(focused)) {
        return focused;
    }
    return page != nullptr ? page->findChild<QTableView*>() : nullptr;
}

void BattlesWindow::copy() {
    if (const QTableView* view = copySource()) {
        CopySelectedRows(*view);
    }
}

void BattlesWindow::updateStatistics() {
    digest_->updateStatistics();
}

bool BattlesWindow::exportRows(const QByteArray& folder, QString& error, bool forExcel) const {
    return exporter_.rows(folder, error, forExcel);
}

bool BattlesWindow::exportStatistics(const QByteArray& folder, QString& error, bool forExcel) {
    return exporter_.statistics(folder, error, forExcel);
}

bool BattlesWindow::exportLadder(const QByteArray& folder, QString& error, bool forExcel) {
    return exporter_.ladder(folder, error, forExcel);
}

BattlesExporter::What BattlesWindow::shownExport() const {
    if (showingLadder()) {
        return BattlesExporter::What::Ladder;
    }
    return showingStatistics() ? BattlesExporter::What::Statistics : BattlesExporter::What::Rows;
}

QStringList BattlesWindow::exportFiles() const {
    return BattlesExporter::Files(shownExport());
}

// Returns at once: open() does not wait, and the chosen folder comes later through fileSelected.
// The dialog starts in the folder being shown and deletes itself on closing, so a cancelled export
// needs no cleanup.
void BattlesWindow::chooseExport(bool forExcel) {
    auto* dialog = new QFileDialog(
        this,
        (showingStatistics() ? tr("Export Statistics")
                             : (showingLadder() ? tr("Export Ladder") : tr("Export Battles"))) +
            (forExcel ? tr(" (CSV for Excel)") : QString()),
        window::DecodeFileName(feed_->folder()));
    dialog->setObjectName(QStringLiteral("ExportDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this, forExcel](const QString& chosen) { exportInto(chosen, forExcel); });
    dialog->open();
}

void BattlesWindow::exportInto(const QString& folder, bool forExcel) {
    // What to export is settled here, before any question is asked, so the names in the question,
    // the files written and the closing message agree even if another tab comes to the front
    // meanwhile.
    const BattlesExporter::What what = shownExport();
    const QStringList files = BattlesExporter::Files(what);
    // Captures its values by copy because it may run from the answer to the question, long after
    // exportInto() has returned. The exporter puts its reason into error, which the warning then
    // shows.
    const auto write = [this, folder, forExcel, what, files] {
        QString error;
        if (!exporter_.write(what, window::EncodeFileName(folder), error, forExcel)) {
            auto* box = new QMessageBox(
                QMessageBox::Warning, tr("Export"),
                tr("Cannot export to %1: %2").arg(QDir::toNativeSeparators(folder), error),
                QMessageBox::Ok, this);
            box->setObjectName(QStringLiteral("ExportError"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
            return;
        }
        BattlesStatus->showMessage(
            tr("Wrote %1 to %2").arg(NameList(files), QDir::toNativeSeparators(folder)),
            kMessageMs);
    };
    // Looks for files of the same names already in the folder. With none there the export runs
    // straight away; otherwise it waits for the user's consent.
    const QStringList standing = BattlesExporter::Standing(what, folder);
    if (standing.isEmpty()) {
        write();
        return;
    }
    auto* ask = new QMessageBox(QMessageBox::Question, tr("Export"),
                                (standing.size() == 1 ? tr("%1 already exists in %2. Replace it?")
                                                      : tr("%1 already exist in %2. Replace them?"))
                                    .arg(NameList(standing), QDir::toNativeSeparators(folder)),
                                QMessageBox::Yes | QMessageBox::No, this);
    ask->setObjectName(QStringLiteral("ExportReplace"));
    // No is the default button, so a hasty Enter leaves the existing files as they are.
    ask->setDefaultButton(QMessageBox::No);
    ask->setAttribute(Qt::WA_DeleteOnClose);
    connect(ask, &QMessageBox::finished, this, [ask, write](int) {
        if (ask->clickedButton() == ask->button(QMessageBox::Yes)) {
            write();
        }
    });
    ask->open();
}

// Stores the layout, tab, sorting and subfolder choice. The search text, winner, dates and size
// are not stored, so a new window starts with them unset.
void BattlesWindow::saveState(QSettings& settings) const {
    settings.beginGroup(QStringLiteral("BattlesWindow"));
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("page"), BattlesPages->currentIndex());
    settings.setValue(QStringLiteral("sortColumn"),
                      BattlesTable->horizontalHeader()->sortIndicatorSection());
    settings.setValue(QStringLiteral("sortOrder"),
                      static_cast<int>(BattlesTable->horizontalHeader()->sortIndicatorOrder()));
    settings.setValue(QStringLiteral("subfolders"), BattlesSubfolders->isChecked());
    settings.endGroup();
}

// Settings may be absent or hold odd values, so each is checked or given a default: a page or
// column out of range leaves the present one, and a sort order other than ascending counts as
// descending. This relies on the pages and the table being built already.
void BattlesWindow::restoreState(QSettings& settings) {
    settings.beginGroup(QStringLiteral("BattlesWindow"));
    if (const QByteArray geometry = settings.value(QStringLiteral("geometry")).toByteArray();
        !geometry.isEmpty()) {
        restoreGeometry(geometry);
    }
    const int page = settings.value(QStringLiteral("page"), 0).toInt();
    if (page >= 0 && page < BattlesPages->count()) {
        BattlesPages->setCurrentIndex(page);
    }
    const int column = settings.value(QStringLiteral("sortColumn"), BattlesModel::Date).toInt();
    const int order = settings.value(QStringLiteral("sortOrder"), Qt::DescendingOrder).toInt();
    if (column >= 0 && column < BattlesModel::kColumns) {
        BattlesTable->sortByColumn(column, order == Qt::AscendingOrder ? Qt::AscendingOrder
                                                                       : Qt::DescendingOrder);
    }
    // The box is already wired, so a stored value that differs from the present one also reaches
    // the feed through toggled; an equal value emits nothing.
    BattlesSubfolders->setChecked(
        settings.value(QStringLiteral("subfolders"), BattlesSubfolders->isChecked()).toBool());
    settings.endGroup();
}

} // namespace window
