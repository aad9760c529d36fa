#include "window/BattlesWindow.h"

#include "battles/Export.h"
#include "battles/Formats.h"
#include "platform/FileStamp.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Processors.h"
#include "window/BalanceDialog.h"
#include "window/BattlesCharts.h"
#include "window/BattlesFeed.h"
#include "window/BattlesFilterModel.h"
#include "window/BattlesModel.h"
#include "window/FileNames.h"
#include "window/FolderWatcher.h"
#include "window/LadderModels.h"
#include "window/PlayerWindow.h"
#include "window/StatsModel.h"
#include "window/TableText.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QSaveFile>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <system_error>

namespace window {

namespace {

// How often at most the statistics follow rows that keep coming.
constexpr int kStatisticsDelayMs = 300;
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

QString Count(std::size_t n) {
    return QLocale(QLocale::English).toString(static_cast<qulonglong>(n));
}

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
    if (names.size() < 2) {
        return names.join(QString());
    }
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + BattlesWindow::tr(" and ") +
           names.back();
}

} // namespace

BattlesWindow::BattlesWindow(battles::IndexOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window), feed_(new BattlesFeed(options, this)), model_(feed_->model()),
      proxy_(new BattlesFilterModel(this)),
      playerStats_(new StatsModel(battles::StatsBy::Player, this)),
      unitStats_(new StatsModel(battles::StatsBy::Unit, this)),
      mapStats_(new StatsModel(battles::StatsBy::Map, this)), ladderModel_(MakeLadderModel(this)),
      statsTimer_(new QTimer(this)), resortTimer_(new QTimer(this)), freshTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("BattlesWindow"));
    setWindowTitle(
        tr("Battles - %1")
            .arg(QString::fromLatin1(platform::kProgramTitle.data(),
                                     static_cast<qsizetype>(platform::kProgramTitle.size()))));
    resize(1000, 600);
    proxy_->setSourceModel(model_);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);
    bar->addWidget(new QLabel(tr("&Find:"), this));
    BattlesFilter = new QLineEdit(this);
    BattlesFilter->setObjectName(QStringLiteral("BattlesFilter"));
    BattlesFilter->setPlaceholderText(tr("Player, map or host"));
    BattlesFilter->setClearButtonEnabled(true);
    qobject_cast<QLabel*>(bar->itemAt(0)->widget())->setBuddy(BattlesFilter);
    bar->addWidget(BattlesFilter, 1);
    auto* winnerLabel = new QLabel(tr("&Winner:"), this);
    bar->addWidget(winnerLabel);
    BattlesWinner = new QComboBox(this);
    BattlesWinner->setObjectName(QStringLiteral("BattlesWinner"));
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
    BattlesFormat->addItems(
        {tr("Any"), tr("1 v 1"), tr("2 v 2"), tr("3 v 3"), tr("4 v 4"), tr("Other")});
    formatLabel->setBuddy(BattlesFormat);
    dates->addWidget(BattlesFormat);
    dates->addStretch(1);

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
    layout->setContentsMargins(layout->contentsMargins().left(), layout->contentsMargins().top(),
                               layout->contentsMargins().right(), 0);

    connect(BattlesFilter, &QLineEdit::textChanged, proxy_, &BattlesFilterModel::setText);
    connect(BattlesWinner, &QComboBox::currentIndexChanged, this, [this](int i) {
        proxy_->setSide(static_cast<BattlesFilterModel::Side>(std::clamp(i, 0, 2)));
    });
    connect(BattlesSubfolders, &QCheckBox::toggled, feed_, &BattlesFeed::setRecursive);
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

    resortTimer_->setInterval(kResortMs);
    connect(resortTimer_, &QTimer::timeout, this,
            [this] { proxy_->sort(proxy_->sortColumn(), proxy_->sortOrder()); });
    freshTimer_->setSingleShot(true);
    freshTimer_->setInterval(kFreshMs);
    connect(freshTimer_, &QTimer::timeout, model_, &BattlesModel::clearFresh);
    statsTimer_->setSingleShot(true);
    statsTimer_->setInterval(kStatisticsDelayMs);
    connect(statsTimer_, &QTimer::timeout, this, [this] {
        if (showingStatistics()) {
            updateStatistics();
        }
        // The ladder's page, its players' windows and the fair sides follow.
        if (ladderStale_ && (showingLadder() || !players_.isEmpty() || balance_ != nullptr)) {
            buildLadderSoon();
        }
    });
    for (const auto signal :
         {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(proxy_, signal, this, &BattlesWindow::statisticsDue);
        connect(proxy_, signal, this, &BattlesWindow::showCount);
    }
    connect(proxy_, &QAbstractItemModel::modelReset, this, &BattlesWindow::statisticsDue);
    connect(proxy_, &QAbstractItemModel::modelReset, this, &BattlesWindow::showCount);
    connect(proxy_, &QAbstractItemModel::dataChanged, this, &BattlesWindow::statisticsDue);
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, &BattlesWindow::statisticsDue);
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, &BattlesWindow::showCount);
    connect(BattlesPages, &QTabWidget::currentChanged, this, [this] {
        if (showingStatistics()) {
            updateStatistics();
        } else if (showingLadder() && ladderStale_) {
            buildLadderSoon();
        }
    });
    showCount();
}

BattlesWindow::~BattlesWindow() = default;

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

void BattlesWindow::buildStatistics(QWidget* page) {
    auto* layout = new QGridLayout(page);
    const std::array<std::pair<QTableView * BattlesWindow::*, StatsModel*>, 3> tables{{
        {&BattlesWindow::StatsByPlayer, playerStats_},
        {&BattlesWindow::StatsByUnit, unitStats_},
        {&BattlesWindow::StatsByMap, mapStats_},
    }};
    const std::array<const char*, 3> names = {"StatsByPlayer", "StatsByUnit", "StatsByMap"};
    for (std::size_t i = 0; i < tables.size(); ++i) {
        QTableView* view = MakeTable(names[i], page);
        auto* sorter = new QSortFilterProxyModel(view);
        sorter->setSourceModel(tables[i].second);
        sorter->setSortRole(StatsModel::kSortRole);
        sorter->setSortCaseSensitivity(Qt::CaseInsensitive);
        view->setModel(sorter);
        view->sortByColumn(1, Qt::DescendingOrder);
        view->horizontalHeader()->setStretchLastSection(true);
        this->*tables[i].first = view;
        layout->addWidget(view, 0, static_cast<int>(i));
    }
    StatsByPlayer->installEventFilter(this);
    connect(StatsByPlayer, &QAbstractItemView::doubleClicked, this, &BattlesWindow::activatePlayer);
    charts_ = new BattlesCharts(page);
    layout->addWidget(charts_, 1, 0, 1, 3);
    layout->setRowStretch(1, 1);
}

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

void BattlesWindow::activateRow(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    const int row = proxy_->mapToSource(index).row();
    emit showLogRequested(QByteArray::fromStdString(model_->summary(row).file));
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
    proxy_->setDynamicSortFilter(false);
    resortTimer_->start();
    BattlesProgress->setRange(0, 0);
    BattlesProgress->show();
    BattlesStatus->clearMessage();
    showCount();
}

void BattlesWindow::onProgress(qulonglong done, qulonglong total) {
    BattlesProgress->setRange(0, static_cast<int>(std::min<qulonglong>(total, INT32_MAX)));
    BattlesProgress->setValue(static_cast<int>(std::min<qulonglong>(done, INT32_MAX)));
    showCount();
}

void BattlesWindow::onFinished(const QString& problem) {
    if (resortTimer_->isActive()) {
        resortTimer_->stop();
        proxy_->setDynamicSortFilter(true); // sorts what came since the last time
    }
    BattlesProgress->hide();
    if (!problem.isEmpty()) {
        BattlesStatus->showMessage(problem);
    }
    showCount();
    statisticsDue();
    if (!feed_->reading()) {
        emit readingFinished();
    }
}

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

void BattlesWindow::statisticsDue() {
    ladderStale_ = true;
    if ((showingStatistics() || showingLadder() || !players_.isEmpty() || balance_ != nullptr) &&
        !statsTimer_->isActive()) {
        statsTimer_->start();
    }
}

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

std::vector<std::shared_ptr<const BattlesModel::Row>> BattlesWindow::shownRows() const {
    std::vector<std::shared_ptr<const BattlesModel::Row>> shown;
    shown.reserve(static_cast<std::size_t>(proxy_->rowCount()));
    for (int r = 0; r < proxy_->rowCount(); ++r) {
        shown.push_back(model_->shared(proxy_->mapToSource(proxy_->index(r, 0)).row()));
    }
    return shown;
}

namespace {

ladder::Ladder LadderOf(const std::vector<std::shared_ptr<const BattlesModel::Row>>& rows) {
    std::vector<const battles::BattleSummary*> summaries;
    summaries.reserve(rows.size());
    for (const auto& row : rows) {
        summaries.push_back(&row->summary);
    }
    return ladder::BuildLadder(summaries);
}

} // namespace

void BattlesWindow::updateLadder() {
    ladderStale_ = false;
    ++ladderGeneration_; // a build under way on a worker is dropped
    showLadder(std::make_shared<const ladder::Ladder>(LadderOf(shownRows())));
}

void BattlesWindow::buildLadderSoon() {
    ladderStale_ = false;
    const unsigned generation = ++ladderGeneration_;
    // Built on a worker: over thousands of logs it takes longer than a turn
    // of the event loop may. The rows are held, not copied.
    QThreadPool::globalInstance()->start(
        [rows = shownRows(), generation, window = QPointer<BattlesWindow>(this)]() mutable {
            auto built = std::make_shared<const ladder::Ladder>(LadderOf(rows));
            rows.clear();
            QMetaObject::invokeMethod(qApp, [window, generation, built] {
                if (window != nullptr && generation == window->ladderGeneration_) {
                    window->showLadder(built);
                }
            });
        });
}

void BattlesWindow::showLadder(std::shared_ptr<const ladder::Ladder> built) {
    ladder_ = std::move(built);
    ladderModel_->setRows(LadderRows(*ladder_));
    for (auto it = players_.begin(); it != players_.end();) {
        if (it.value().isNull()) {
            it = players_.erase(it);
            continue;
        }
        if (const ladder::PlayerRecord* record = ladder_->find(it.key().toStdString())) {
            it.value()->setRecord(*record, ladder_->players.size());
        }
        ++it;
    }
    if (balance_ != nullptr) {
        balance_->setLadder(ladder_);
    }
    emit ladderShown();
}

const ladder::Ladder& BattlesWindow::ladder() {
    if (ladderStale_ || ladder_ == nullptr) {
        updateLadder();
    }
    return *ladder_;
}

void BattlesWindow::activatePlayer(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    const int column = index.model() == LadderTable->model() ? 1 : 0;
    openPlayer(index.siblingAtColumn(column).data().toString());
}

PlayerWindow* BattlesWindow::openPlayer(const QString& name) {
    const ladder::Ladder& table = ladder();
    const ladder::PlayerRecord* record = table.find(name.toStdString());
    if (record == nullptr) {
        BattlesStatus->showMessage(tr("%1 has no battle on the ladder").arg(name), kMessageMs);
        return nullptr;
    }
    QPointer<PlayerWindow>& window = players_[name];
    if (window.isNull()) {
        window = new PlayerWindow(*record, table.players.size(), this);
        connect(window, &PlayerWindow::showLogRequested, this, &BattlesWindow::showLogRequested);
        emit playerWindowOpened(window);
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
    balance_->setLadder(
        std::shared_ptr<const ladder::Ladder>(std::make_shared<const ladder::Ladder>(ladder())));
    balance_->show();
    balance_->raise();
    balance_->activateWindow();
    return balance_;
}

void BattlesWindow::updateStatistics() {
    statsTimer_->stop();
    battles::StatsTally players(battles::StatsBy::Player);
    battles::StatsTally units(battles::StatsBy::Unit);
    battles::StatsTally maps(battles::StatsBy::Map);
    for (int r = 0; r < proxy_->rowCount(); ++r) {
        const battles::BattleSummary& battle =
            model_->summary(proxy_->mapToSource(proxy_->index(r, 0)).row());
        players.add(battle);
        units.add(battle);
        maps.add(battle);
    }
    playerStats_->setStatistics(players.result());
    unitStats_->setStatistics(units.result());
    mapStats_->setStatistics(maps.result());
    charts_->show(playerStats_->statistics(), unitStats_->statistics());
}

QString BattlesWindow::selectedRowsText() const {
    return SelectedRowsText(*BattlesTable);
}

QTableView* BattlesWindow::copySource() const {
    QWidget* page = BattlesPages->currentWidget();
    if (auto* focused = qobject_cast<QTableView*>(focusWidget());
        focused != nullptr && page != nullptr && page->isAncestorOf(focused)) {
        return focused;
    }
    return page != nullptr ? page->findChild<QTableView*>() : nullptr;
}

void BattlesWindow::copy() {
    const QTableView* view = copySource();
    const QString text = view != nullptr ? SelectedRowsText(*view) : QString();
    if (!text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}

bool BattlesWindow::exportRows(const QByteArray& folder, QString& error, bool forExcel) const {
    try {
        battles::CsvExport out(folder.toStdString(), forExcel);
        for (int r = 0; r < proxy_->rowCount(); ++r) {
            out.add(model_->summary(proxy_->mapToSource(proxy_->index(r, 0)).row()));
        }
        out.finish();
        return true;
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
        return false;
    }
}

bool BattlesWindow::exportStatistics(const QByteArray& folder, QString& error, bool forExcel) {
    updateStatistics();
    std::error_code made;
    std::filesystem::create_directories(platform::FsPath(folder.toStdString()), made);
    const std::array<std::pair<const StatsModel*, const char*>, 3> tables{{
        {playerStats_, "stats-player.csv"},
        {unitStats_, "stats-unit.csv"},
        {mapStats_, "stats-map.csv"},
    }};
    for (const auto& [stats, name] : tables) {
        // Written beside its name and moved there at the end, so that a
        // failure leaves what stood there before.
        QSaveFile file(window::DecodeFileName(window::JoinFileName(folder, name)));
        if (!file.open(QIODevice::WriteOnly)) {
            error = file.errorString();
            return false;
        }
        if (forExcel) {
            file.write("\xEF\xBB\xBF");
        }
        battles::WriteStats(stats->statistics(), battles::OutputFormat::Csv, 0,
                            [&file](std::string_view text) {
                                file.write(text.data(), static_cast<qint64>(text.size()));
                            });
        if (!file.commit()) {
            error = file.errorString();
            return false;
        }
    }
    return true;
}

bool BattlesWindow::exportLadder(const QByteArray& folder, QString& error, bool forExcel) {
    std::error_code made;
    std::filesystem::create_directories(platform::FsPath(folder.toStdString()), made);
    QSaveFile file(window::DecodeFileName(window::JoinFileName(folder, "ladder.csv")));
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    if (forExcel) {
        file.write("\xEF\xBB\xBF");
    }
    const std::string text = LadderCsv(ladder());
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

QStringList BattlesWindow::exportFiles() const {
    if (showingLadder()) {
        return {QStringLiteral("ladder.csv")};
    }
    if (showingStatistics()) {
        return {QStringLiteral("stats-player.csv"), QStringLiteral("stats-unit.csv"),
                QStringLiteral("stats-map.csv")};
    }
    return {QStringLiteral("battles.csv"), QStringLiteral("players.csv"),
            QStringLiteral("units.csv")};
}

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
    const int page = BattlesPages->currentIndex();
    const QStringList files = exportFiles();
    const auto write = [this, folder, forExcel, page, files] {
        QString error;
        const QByteArray where = window::EncodeFileName(folder);
        const bool written = page == 1   ? exportStatistics(where, error, forExcel)
                             : page == 2 ? exportLadder(where, error, forExcel)
                                         : exportRows(where, error, forExcel);
        if (!written) {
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
    QStringList standing;
    for (const QString& name : files) {
        if (QFileInfo::exists(folder + u'/' + name)) {
            standing << name;
        }
    }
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
    ask->setDefaultButton(QMessageBox::No);
    ask->setAttribute(Qt::WA_DeleteOnClose);
    connect(ask, &QMessageBox::finished, this, [ask, write](int) {
        if (ask->clickedButton() == ask->button(QMessageBox::Yes)) {
            write();
        }
    });
    ask->open();
}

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
    BattlesSubfolders->setChecked(
        settings.value(QStringLiteral("subfolders"), BattlesSubfolders->isChecked()).toBool());
    settings.endGroup();
}

} // namespace window
