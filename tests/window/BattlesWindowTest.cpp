// The Battles window: reading the folder FileList shows, sorting, the
// filter, showing a row's log in the main window, live updates, the
// statistics and charts, copy and export.
#include "window/BattlesWindow.h"

#include "WindowFixture.h"
#include "window/BarChart.h"
#include "window/BattlesFilterModel.h"
#include "window/BattlesModel.h"
#include "window/FileListBox.h"
#include "window/FileNames.h"
#include "window/MainWindow.h"
#include "window/StatsModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <filesystem>
#include <fstream>
#include <thread>

namespace windowtest {
namespace {

// A two-player battle (Aldric attacks, Zaynab defends) with its own date,
// map, host, winner and length.
TestBattle Battle(const std::string& date, const std::string& map, const std::string& winner,
                  const std::string& lasted = "0:20:00") {
    // TwoPlayerBattle supplies the players, units and figures, and only the five fields below are
    // replaced. The time is fixed, so two battles given the same date tie on the clock as well.
    // Dates are day/month/year: "28/02/2004" is shown in the table as "2004-02-28 20:00:00".
    TestBattle battle = TwoPlayerBattle(2, 1);
    battle.date = date;
    battle.time = "20:00:00";
    battle.mapName = map;
    battle.victoryFor = winner;
    battle.gameTime = lasted;
    return battle;
}

// How long a live update may take here: far more than it needs, so that a
// loaded machine cannot fail the test (its speed is the benchmark's matter).
constexpr int kLiveWaitMs = 15000;

// Owns the main window of one test together with the folder for its battle cache. Each helper
// below openBattles goes through main_, so a test must call openBattles before it uses them.
class BattlesWindowTest : public WindowTest {
protected:
    // The windows go before the base class undoes its own set-up, so none is still alive while
    // that happens.
    void TearDown() override {
        main_.reset();
        WindowTest::TearDown();
    }

    // Opens the main window and, through View > Battles, the Battles window,
    // and waits until it has read the folder.
    window::BattlesWindow& openBattles() {
        // The cache goes into this test's own temporary folder, so no index is carried over from
        // another test. A second call within one test gets the same file again.
        battles::IndexOptions index;
        index.cacheFile = window::EncodeFileName(cache_.filePath("battles.sqlite")).toStdString();
        index.threads = 2;
        main_ = std::make_unique<window::MainWindow>(window::frmMain::StartOptions{}, index);
        main_->show();
        // The checks here are EXPECT and not ASSERT because gtest's ASSERT macros return without a
        // value, which a function returning a reference cannot do.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
        main_->findChild<QAction*>("actBattles")->trigger();
        window::BattlesWindow* battles = main_->battles();
        EXPECT_NE(battles, nullptr);
        EXPECT_EQ(battles->objectName(), "BattlesWindow");
        waitForReading();
        return *battles;
    }

    // Polls while the event loop runs, for at most ten seconds. The first check is made at once,
    // so this waits for a reading only if the step before it has already made reading() true.
    void waitForReading() const { QTRY_VERIFY_WITH_TIMEOUT(!main_->battles()->reading(), 10000); }

    window::BattlesWindow& battles() const { return *main_->battles(); }
    // The model is taken from the view, so row numbers count the rows as they are sorted and
    // filtered at that moment. Row 0 is the topmost row on screen, whichever log was written
    // first.
    QAbstractItemModel* table() const { return battles().BattlesTable->model(); }

    // The text of column `column` in each row of the table, as shown.
    QStringList column(int column) const {
        // Collecting the whole column lets one comparison check which rows are there, how many
        // there are and in what order.
        QStringList texts;
        for (int r = 0; r < table()->rowCount(); ++r) {
            texts << table()->index(r, column).data().toString();
        }
        return texts;
    }

    // Declared before main_, so it is destroyed after it: the folder outlives the window whose
    // cache file lies inside.
    QTemporaryDir cache_;
    std::unique_ptr<window::MainWindow> main_;
};

// The logs are written out of order on purpose. By date they run c (28 February 2004), b (2
// January 2004), a (10 December 2003). Sorting the raw day-first texts downwards would give c, a,
// b instead, so the expected order shows that real dates are compared.
TEST_F(BattlesWindowTest, ListsEveryLogNewestFirstWithTheFailedOneGreyAndLast) {
    writeLog("b.log", Battle("02/01/2004", "Kiev", "DEFENDERS", "1:02:03"));
    writeLog("a.log", Battle("10/12/2003", "Toulouse", "ATTACKERS"));
    writeLog("c.log", Battle("28/02/2004", "Novgorod", "ATTACKERS"));
    // This text cannot be read as a battle. The log still gets a row, which has no date to sort by
    // and therefore goes to the end.
    writeLog("bad.log", std::string("Battle:: nothing more\r\n"));
    window::BattlesWindow& window = openBattles();

    // The position in this list is the column number, so a column that is added or moved in the
    // model has to be added or moved here too.
    const QStringList headings = {"Date",      "Map",       "Type",   "Style",  "Host",
                                  "Attackers", "Defenders", "Winner", "Lasted", "File"};
    for (int c = 0; c < headings.size(); ++c) {
        EXPECT_EQ(table()->headerData(c, Qt::Horizontal).toString(), headings[c]);
    }
    EXPECT_EQ(column(window::BattlesModel::File),
              QStringList({"c.log", "b.log", "a.log", "bad.log"}));
    EXPECT_EQ(column(window::BattlesModel::Date).first(), "2004-02-28 20:00:00");
    // b.log is in row 1, as the order checked above shows. The column number is printed on a
    // failure because the loop checks six cells with one line.
    const QModelIndex b = table()->index(1, 0);
    for (const auto& [c, text] :
         std::vector<std::pair<int, QString>>{{window::BattlesModel::Map, "Kiev"},
                                              {window::BattlesModel::Host, "Aldric"},
                                              {window::BattlesModel::Attackers, "Aldric"},
                                              {window::BattlesModel::Defenders, "Zaynab"},
                                              {window::BattlesModel::Winner, "DEFENDERS"},
                                              {window::BattlesModel::Lasted, "1:02:03"}}) {
        EXPECT_EQ(b.siblingAtColumn(c).data().toString(), text) << c;
    }
    // The failed log is in row 3. It explains itself in a tooltip and sets its own text colour,
    // while an ordinary row returns no colour and leaves that to the view.
    const QModelIndex bad = table()->index(3, 0);
    EXPECT_FALSE(bad.data(Qt::ToolTipRole).toString().isEmpty());
    EXPECT_TRUE(bad.data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(b.data(Qt::ForegroundRole).isValid());
    // The failed log counts too: three battles and one bad file make 4.
    EXPECT_EQ(window.BattlesCount->text(), "4 logs");
    EXPECT_FALSE(window.BattlesProgress->isVisible());
}

// The lengths are chosen so that a comparison as text would fail. As text, "10:00:00" comes before
// "9:00:00" and the rising order would be c, a, b; as lengths it is 0:45, 9:00, 10:00, which is c,
// b, a.
TEST_F(BattlesWindowTest, AHeaderClickSortsLengthsAsLengthsAndTheFailedLogStaysLast) {
    writeLog("a.log", Battle("01/01/2004", "Kiev", "ATTACKERS", "10:00:00"));
    writeLog("b.log", Battle("02/01/2004", "antioch", "ATTACKERS", "9:00:00"));
    writeLog("c.log", Battle("03/01/2004", "Burgundy", "ATTACKERS", "0:45:00"));
    writeLog("bad.log", std::string("Battle:: nothing more\r\n"));
    window::BattlesWindow& window = openBattles();
    QTableView* view = window.BattlesTable;

    view->sortByColumn(window::BattlesModel::Lasted, Qt::AscendingOrder);
    EXPECT_EQ(column(window::BattlesModel::File),
              QStringList({"c.log", "b.log", "a.log", "bad.log"}));
    // Not a plain reversal of the rows above: the three battles turn round, but bad.log stays at
    // the bottom in both directions.
    view->sortByColumn(window::BattlesModel::Lasted, Qt::DescendingOrder);
    EXPECT_EQ(column(window::BattlesModel::File),
              QStringList({"a.log", "b.log", "c.log", "bad.log"}));
    // Texts without regard to case.
    view->sortByColumn(window::BattlesModel::Map, Qt::AscendingOrder);
    // Ignoring case gives antioch, Burgundy, Kiev. By character code the capitals would come first
    // and antioch last.
    EXPECT_EQ(column(window::BattlesModel::File),
              QStringList({"b.log", "c.log", "a.log", "bad.log"}));
    view->sortByColumn(window::BattlesModel::Date, Qt::AscendingOrder);
    EXPECT_EQ(column(window::BattlesModel::File),
              QStringList({"a.log", "b.log", "c.log", "bad.log"}));
}

TEST_F(BattlesWindowTest, TheFilterMatchesPlayersMapAndHostWithoutCaseAndTheWinningSide) {
    TestBattle other = Battle("01/01/2004", "Kiev", "DEFENDERS");
    // Mstislav takes the place of Aldric as both attacker and host, so "aldric" must match a.log
    // alone. Zaynab defends in both battles, which is why "zaynab" finds the two of them.
    other.players[0].name = "Mstislav";
    other.host = "Mstislav";
    writeLog("a.log", Battle("02/01/2004", "Toulouse", "ATTACKERS"));
    writeLog("b.log", other);
    window::BattlesWindow& window = openBattles();

    struct Case {
        QString text;
        int side;
        QStringList files;
    };
    // The side is the index in the winner box: 0 for either side, 1 for the attackers, 2 for the
    // defenders. The last case needs both conditions to hold: b.log is at Kiev but the defenders
    // won it, so "kiev" with side 1 leaves no row. Files are listed in shown order, newest first.
    const Case cases[] = {
        {"", 0, {"a.log", "b.log"}}, {"mstis", 0, {"b.log"}},
        {"TOULOUSE", 0, {"a.log"}},  {"zaynab", 0, {"a.log", "b.log"}},
        {"aldric", 0, {"a.log"}},    {"", 1, {"a.log"}},
        {"", 2, {"b.log"}},          {"kiev", 1, {}},
    };
    // Both controls are set in each round, so nothing is left over from the case before. The table
    // is read straight afterwards, which requires the filter to take effect without a wait.
    for (const Case& c : cases) {
        window.BattlesFilter->setText(c.text);
        window.BattlesWinner->setCurrentIndex(c.side);
        EXPECT_EQ(column(window::BattlesModel::File), c.files)
            << c.text.toStdString() << " " << c.side;
    }
    // Relies on the last case above, whose filter is still set and hides both logs. Reordering the
    // cases changes this text.
    EXPECT_EQ(window.BattlesCount->text(), "0 of 2 logs shown");
}

TEST_F(BattlesWindowTest, DoubleClickOrEnterShowsTheLogInTheMainWindowAlsoFromASubfolder) {
    writeLog("a.log", Battle("01/01/2004", "Kiev", "ATTACKERS"));
    ASSERT_TRUE(QDir().mkpath(logFolder() + "/old"));
    WriteFile(logFolder() + "/old/b.log", LogText(Battle("01/01/2003", "Toulouse", "ATTACKERS")));
    window::BattlesWindow& window = openBattles();
    // The log in "old" is not listed until the subfolders box is ticked, and ticking it makes the
    // window read the folder again.
    ASSERT_EQ(table()->rowCount(), 1);
    window.BattlesSubfolders->setChecked(true);
    waitForReading();
    // A subfolder's log by its path from the folder, with the system's separator.
    ASSERT_EQ(column(window::BattlesModel::File),
              QStringList({"a.log", QDir::toNativeSeparators("old/b.log")}));

    QTableView* view = window.BattlesTable;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy asked(&window, &window::BattlesWindow::showLogRequested);
    // The cell's rectangle is in viewport coordinates, so the mouse events below go to the
    // viewport and not to the view itself.
    const QRect second = view->visualRect(table()->index(1, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second.center());
    window::frmMain& form = *main_->form();
    // Exactly one request: the single click before it asks for nothing, and the double click asks
    // once.
    ASSERT_EQ(asked.count(), 1);
    // Showing a log from a subfolder moves FileList into that subfolder and selects the log there,
    // and the main form then shows its map.
    EXPECT_EQ(QFileInfo(form.FileList->path()).fileName(), "old");
    EXPECT_EQ(form.FileList->fileName(), "b.log");
    EXPECT_EQ(form.lbProv->text(), "Toulouse");

    // The main window comes to the front with the log.
    QTRY_COMPARE(QApplication::activeWindow(), main_.get());

    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    // FileList now shows "old", yet row 0 must still be a.log from the folder above. Showing a
    // row's log therefore must not make the table follow FileList into the subfolder.
    view->setCurrentIndex(table()->index(0, 1));
    QTest::keyClick(view, Qt::Key_Return);
    // FileList is brought back from "old" to the folder of the log that was asked for.
    EXPECT_EQ(form.FileList->path(), QDir::toNativeSeparators(logFolder()));
    EXPECT_EQ(form.FileList->fileName(), "a.log");
    EXPECT_EQ(form.lbProv->text(), "Kiev");
    QTRY_COMPARE(QApplication::activeWindow(), main_.get());
}

TEST_F(BattlesWindowTest, ALogThatAppearsChangesOrVanishesShowsHereAndInFileListByItself) {
    // The numbers are padded to two digits, log00 to log29, so that sorting by name equals sorting
    // by number and list index 20 is log20.log.
    for (int i = 0; i < 30; ++i) {
        writeLog(QStringLiteral("log%1.log").arg(i, 2, 10, QLatin1Char('0')),
                 Battle("01/01/2003", "Kiev", "ATTACKERS"));
    }
    window::BattlesWindow& window = openBattles();
    window::FileListBox* list = main_->form()->FileList;
    list->setListIndex(20);
    ASSERT_EQ(table()->rowCount(), 30);

    // A new battle, written in pieces as the game might.
    const std::string text = LogText(Battle("05/05/2005", "Antioch", "DEFENDERS"));
    // Each piece is flushed to disk and followed by a wait that runs the event loop, so the window
    // has the chance to see the log while it is still incomplete. Without the flush, QFile could
    // hold the pieces back in its buffer.
    QFile log(logFolder() + "/new.log");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    for (std::size_t at = 0; at < text.size(); at += 200) {
        log.write(text.data() + at,
                  static_cast<qint64>(std::min<std::size_t>(200, text.size() - at)));
        log.flush();
        QTest::qWait(20);
    }
    log.close();
    // The new battle is from 2005 and the others from 2003, so it must arrive in row 0. Waiting
    // for the map name waits for the complete log, not merely for a row.
    QTRY_COMPARE_WITH_TIMEOUT(table()->index(0, window::BattlesModel::Map).data().toString(),
                              QString("Antioch"), kLiveWaitMs);
    // One row more than the 30, even though the file changed many times while it was written: the
    // partial states must not leave rows of their own.
    EXPECT_EQ(table()->rowCount(), 31);
    QTRY_COMPARE_WITH_TIMEOUT(list->listCount(), 31, kLiveWaitMs);
    EXPECT_EQ(list->fileName(), "log20.log");

    // Changed in place: the row follows.
    WriteFile(logFolder() + "/new.log", LogText(Battle("05/05/2005", "Burgundy", "DEFENDERS")));
    QTRY_COMPARE_WITH_TIMEOUT(table()->index(0, window::BattlesModel::Map).data().toString(),
                              QString("Burgundy"), kLiveWaitMs);
    EXPECT_EQ(table()->rowCount(), 31);

    // Two files vanish, so 31 rows become 29. One of them, log00.log, stands before the selected
    // log in the list.
    QFile::remove(logFolder() + "/new.log");
    QFile::remove(logFolder() + "/log00.log");
    QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), 29, kLiveWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(list->listCount(), 29, kLiveWaitMs);
    // Once log00.log is gone, log20.log has moved from index 20 to 19. The selection must
    // therefore be kept by name; kept by index it would now be on log21.log.
    EXPECT_EQ(list->fileName(), "log20.log");
    waitForReading();
    EXPECT_EQ(window.BattlesCount->text(), "29 logs");
}

TEST_F(BattlesWindowTest, TheStatisticsCountTheRowsTheFilterShows) {
    TestBattle kiev = Battle("01/01/2004", "Kiev", "DEFENDERS");
    writeLog("a.log", Battle("02/01/2004", "Toulouse", "ATTACKERS"));
    writeLog("b.log", Battle("03/01/2004", "Toulouse", "ATTACKERS"));
    writeLog("c.log", kiev);
    window::BattlesWindow& window = openBattles();
    window.BattlesPages->setCurrentIndex(1);
    ASSERT_TRUE(window.showingStatistics());

    // player, battles, wins, losses, ...
    const auto row = [](QTableView* view, int r) {
        QStringList cells;
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            cells << view->model()->index(r, c).data().toString();
        }
        return cells;
    };
    // Waits for the figures to be filled in after the page is shown. The later changes of the
    // filter call updateStatistics() instead, so that the tables can be read at once.
    QTRY_COMPARE(window.StatsByPlayer->model()->rowCount(), 2);
    // Aldric attacks in all three battles and wins the two at Toulouse. Each battle gives him 30
    // kills, 5 captures and 12 deaths, hence 90, 15 and 36. Zaynab's figures mirror them: his
    // kills are her deaths.
    EXPECT_EQ(row(window.StatsByPlayer, 0),
              QStringList({"Aldric", "3", "2", "1", "90", "15", "36"}));
    EXPECT_EQ(row(window.StatsByPlayer, 1),
              QStringList({"Zaynab", "3", "1", "2", "36", "12", "90"}));
    ASSERT_EQ(window.StatsByMap->model()->rowCount(), 2);
    // The columns are the map, its battles, the attackers' wins and the defenders' wins.
    EXPECT_EQ(row(window.StatsByMap, 0), QStringList({"Toulouse", "2", "2", "0"}));
    EXPECT_EQ(row(window.StatsByMap, 1), QStringList({"Kiev", "1", "0", "1"}));
    EXPECT_EQ(row(window.StatsByUnit, 0).first(), "Unit 1");
    // Three battles with two players each make 6.
    EXPECT_EQ(row(window.StatsByUnit, 0)[1], "6"); // both players field a "Unit 1" each time

    // Only the battle at Kiev, which Zaynab won.
    window.BattlesFilter->setText("kiev");
    window.updateStatistics();
    // With one battle each, the two players may stand in either order, so the row is looked up by
    // name.
    const int zaynab = row(window.StatsByPlayer, 0).first() == "Zaynab" ? 0 : 1;
    EXPECT_EQ(row(window.StatsByPlayer, zaynab),
              QStringList({"Zaynab", "1", "1", "0", "12", "4", "30"}));
    ASSERT_EQ(window.StatsByMap->model()->rowCount(), 1);

    // A header click sorts a table of figures by number.
    window.BattlesFilter->clear();
    window.updateStatistics();
    // Column 2 holds the wins: Zaynab's 1 comes before Aldric's 2.
    window.StatsByPlayer->sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(row(window.StatsByPlayer, 0).first(), "Zaynab");

    auto* wins = window.findChild<window::BarChart*>("ChartWins");
    auto* units = window.findChild<window::BarChart*>("ChartUnits");
    ASSERT_NE(wins, nullptr);
    ASSERT_NE(units, nullptr);
    ASSERT_EQ(wins->sets().size(), 2U);
    EXPECT_EQ(wins->sets()[0].label, "Wins");
    EXPECT_EQ(wins->sets()[1].label, "Losses");
    // A player's position in names() is also the position of that player's figure in the counts of
    // each set. indexOf gives -1 for a missing name, which would become a huge index when cast, so
    // it is checked first.
    const int aldric = wins->names().indexOf("Aldric");
    ASSERT_GE(aldric, 0);
    EXPECT_EQ(wins->sets()[0].counts.at(static_cast<std::size_t>(aldric)), 2);
    EXPECT_EQ(wins->sets()[1].counts.at(static_cast<std::size_t>(aldric)), 1);
    ASSERT_EQ(units->sets().size(), 2U);
    EXPECT_EQ(units->sets()[0].label, "Kills");
    // Wins and kills, losses and deaths: one colour each across the charts.
    EXPECT_EQ(wins->bars(0)->brush().color(), units->bars(0)->brush().color());
    EXPECT_EQ(wins->bars(1)->brush().color(), units->bars(1)->brush().color());
    // Without this line the two comparisons above would also pass if all the bars had the same
    // colour.
    EXPECT_NE(wins->bars(0)->brush().color(), wins->bars(1)->brush().color());
}

TEST_F(BattlesWindowTest, TheChartsShowTheFifteenPlayersWithMostBattles) {
    // Each battle has a different attacker but the same defender. That makes 21 players: twenty
    // with one battle each and Zaynab with 20, so six of them must be left out of the chart.
    for (int i = 0; i < 20; ++i) {
        TestBattle battle = Battle("01/01/2004", "Kiev", "ATTACKERS");
        battle.players[0].name = "Player" + std::to_string(i);
        battle.host = battle.players[0].name;
        writeLog(QStringLiteral("b%1.log").arg(i), battle);
    }
    window::BattlesWindow& window = openBattles();
    window.BattlesPages->setCurrentIndex(1);
    auto* wins = window.findChild<window::BarChart*>("ChartWins");
    ASSERT_NE(wins, nullptr);
    QTRY_COMPARE(wins->names().size(), 15);
    EXPECT_EQ(wins->names().first(), "Zaynab"); // in every battle
}

// Names beyond ASCII in the folder, the logs, the cache's folder and the
// export's: every log is listed, the cache opens where it is asked, the
// export lands in the folder named, and nothing is made under a name of
// another code page. On Windows every path has "\" only.
TEST_F(BattlesWindowTest, NamesBeyondAsciiAreListedCachedAndExportedWhole) {
    // Windows-1252 has Þ, ó and ë but not Ł, ź or 日本, so a path that passed through that code page
    // would lose letters. The same name serves for the log folder and for the cache's folder.
    const QString name = QStringLiteral("Þórir Zoë Łódź 日本");
    const QDir base(logFolder());
    ASSERT_TRUE(base.mkpath(name));
    const QString folder = base.filePath(name);
    const QStringList logs = {"Łódź 2v2.log", "Zoë 1v1.log", "日本 4v4.log", "Þórir.log"};
    for (const QString& log : logs) {
        WriteFile(folder + "/" + log, LogText(Battle("01/01/2004", "Kiev", "ATTACKERS")));
    }
    // The folders of this cache path do not exist yet, so opening the cache has to create them
    // under exactly this name. The window is built without a main window and is given its folder
    // directly.
    battles::IndexOptions index;
    index.cacheFile =
        window::EncodeFileName(cache_.filePath(name + "/AppData/Local/battlelog/battles.sqlite"))
            .toStdString();
    index.threads = 2;
    window::BattlesWindow window(index);
    window.setFolder(window::EncodeFileName(folder));
    QTRY_VERIFY_WITH_TIMEOUT(!window.reading(), 10000);

    ASSERT_EQ(window.model()->rowCount(), logs.size());
    QStringList files;
    for (int r = 0; r < window.model()->rowCount(); ++r) {
        // The summary holds the file's path as bytes, which must be decoded with the counterpart
        // of EncodeFileName before it can be compared as text.
        const QString file =
            window::DecodeFileName(QByteArray::fromStdString(window.model()->summary(r).file));
        EXPECT_TRUE(file.startsWith(QDir::toNativeSeparators(folder))) << file.toStdString();
#ifdef _WIN32
        EXPECT_FALSE(file.contains('/')) << file.toStdString();
#endif
        files << QFileInfo(file).fileName();
    }
    // All the logs have the same date, and their order is not the point here, so both lists are
    // sorted before they are compared.
    files.sort();
    QStringList sorted = logs;
    sorted.sort();
    EXPECT_EQ(files, sorted);
    EXPECT_TRUE(
        QFileInfo::exists(cache_.filePath(name + "/AppData/Local/battlelog/battles.sqlite")));
    // A path in the wrong encoding would leave a second, garbled folder beside the right one.
    // Comparing the whole listing catches that, which an exists() check cannot.
    EXPECT_EQ(QDir(cache_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{name});

    // The export folder does not exist yet and is made by exportRows. The listing below must then
    // hold this folder and the log folder, and no misspelt twin of either.
    const QString out = base.filePath("Zoë out");
    QString error;
    ASSERT_TRUE(window.exportRows(window::EncodeFileName(out), error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out + "/battles.csv"));
    QStringList made = base.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QStringList expected = {name, "Zoë out"};
    made.sort();
    expected.sort();
    EXPECT_EQ(made, expected);
}

TEST_F(BattlesWindowTest, CopyPutsTheSelectedRowsWithTheirHeadingsOnTheClipboard) {
    writeLog("a.log", Battle("01/01/2004", "Kiev", "ATTACKERS"));
    writeLog("b.log", Battle("02/01/2004", "Toulouse", "DEFENDERS"));
    writeLog("c.log", Battle("03/01/2004", "Antioch", "ATTACKERS"));
    window::BattlesWindow& window = openBattles();
    QTableView* view = window.BattlesTable;
    // Select without Clear adds to the selection, so rows 0 and 2 are selected and row 1, b.log,
    // is left between them. The copy must skip it and not take the whole range.
    view->selectionModel()->select(table()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(table()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The copy action belongs to the main window, so the Battles window is made active first and
    // the copy is meant for its table.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    main_->findChild<QAction*>("actCopy")->trigger();

    // Cells are separated by tabs and each line, the last included, ends with a newline. The rows
    // come in shown order, newest first.
    const QString expected =
        "Date\tMap\tType\tStyle\tHost\tAttackers\tDefenders\tWinner\tLasted\tFile\n"
        "2004-01-03 20:00:00\tAntioch\tMultiplayer Battle\tHistorical\tAldric\tAldric\tZaynab\t"
        "ATTACKERS\t0:20:00\tc.log\n"
        "2004-01-01 20:00:00\tKiev\tMultiplayer Battle\tHistorical\tAldric\tAldric\tZaynab\t"
        "ATTACKERS\t0:20:00\ta.log\n";
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected.toStdString());
}

TEST_F(BattlesWindowTest, ExportWritesTheShownRowsOrTheStatisticsAsCsv) {
    writeLog("a.log", Battle("01/01/2004", "Kiev", "DEFENDERS"));
    writeLog("b.log", Battle("02/01/2004", "Toulouse", "ATTACKERS"));
    window::BattlesWindow& window = openBattles();
    // Hides the battle at Kiev. Both exports below must leave it out.
    window.BattlesFilter->setText("toulouse");
    QTemporaryDir out;
    QString error;

    ASSERT_TRUE(window.exportRows(window::EncodeFileName(out.path()), error))
        << error.toStdString();
    QFile rows(out.filePath("battles.csv"));
    ASSERT_TRUE(rows.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = rows.readAll().split('\n');
    // The last line ends with a newline too, so the split gives an empty third part.
    ASSERT_EQ(lines.size(), 3); // the heading, one battle, the end
    EXPECT_TRUE(lines[1].contains("Toulouse"));
    EXPECT_TRUE(QFile::exists(out.filePath("players.csv")));
    EXPECT_TRUE(QFile::exists(out.filePath("units.csv")));

    // The statistics page has not been opened in this test, so the export has to work out its
    // figures by itself. Its files have names of their own and can share the folder with the
    // exported rows.
    ASSERT_TRUE(window.exportStatistics(QFile::encodeName(out.path()), error))
        << error.toStdString();
    QFile maps(out.filePath("stats-map.csv"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_EQ(maps.readAll().toStdString(),
              "map,battles,attacker_wins,defender_wins\r\nToulouse,1,1,0\r\n");
    QFile players(out.filePath("stats-player.csv"));
    ASSERT_TRUE(players.open(QIODevice::ReadOnly));
    // These are the figures of a single battle. The statistics test expects three times these
    // kills, captures and deaths for its three battles.
    EXPECT_EQ(players.readAll().toStdString(),
              "player,battles,wins,losses,kills,captures,deaths\r\n"
              "Aldric,1,1,0,30,5,12\r\nZaynab,1,0,1,12,4,30\r\n");

    // A folder that cannot be made says why.
    WriteFile(out.filePath("file"), "x");
    // An ordinary file already has this name, so no folder can be made there. The call must return
    // false and fill in the error text.
    EXPECT_FALSE(window.exportRows(window::EncodeFileName(out.filePath("file")), error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(BattlesWindowTest, TheTableFollowsTheFolderFileListShows) {
    writeLog("a.log", Battle("01/01/2004", "Kiev", "ATTACKERS"));
    const QString other = logFolder() + "/other";
    ASSERT_TRUE(QDir().mkpath(other));
    WriteFile(other + "/x.log", LogText(Battle("01/01/2004", "Antioch", "ATTACKERS")));
    WriteFile(other + "/y.log", LogText(Battle("01/01/2004", "Antioch", "ATTACKERS")));
    openBattles();
    ASSERT_EQ(table()->rowCount(), 1);

    // The folder is changed through the main window alone; the Battles window is told nothing by
    // the test and must follow.
    ASSERT_TRUE(main_->openFolder(QFile::encodeName(other)));
    waitForReading();

    // The two logs tie on date and time and come in the order of their names.
    EXPECT_EQ(column(window::BattlesModel::File), QStringList({"x.log", "y.log"}));
}

TEST_F(BattlesWindowTest, CopyOnTheStatisticsPageCopiesTheFocusedTablesSelection) {
    writeLog("a.log", Battle("01/01/2004", "Kiev", "ATTACKERS"));
    window::BattlesWindow& window = openBattles();
    // A row is selected in the battles table before the page is changed. It stays selected out of
    // sight and must not be what gets copied from the statistics page.
    window.BattlesTable->selectRow(0);
    window.BattlesPages->setCurrentIndex(1);
    window.updateStatistics();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A known text to begin with, so that a copy which wrongly empties or replaces the clipboard
    // shows up.
    QApplication::clipboard()->setText("before");

    // Nothing selected there: the clipboard keeps what it had.
    window.StatsByMap->setFocus();
    main_->findChild<QAction*>("actCopy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");

    window.StatsByMap->selectRow(0);
    main_->findChild<QAction*>("actCopy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(),
              "Map\tBattles\tAttacker wins\tDefender wins\nKiev\t1\t1\t0\n");
}

TEST_F(BattlesWindowTest, ExportAsksBeforeReplacingSaysWhatItWroteAndOffersCsvForExcel) {
    TestBattle battle = Battle("01/01/2004", "Kiev", "ATTACKERS");
    // The name is given as Windows-1252 bytes, as a log would hold it. The export must turn them
    // into UTF-8.
    battle.players[0].name = "\xDE\xF3rir"; // Þórir in Windows-1252
    battle.host = battle.players[0].name;
    writeLog("a.log", battle);
    window::BattlesWindow& window = openBattles();
    QTemporaryDir out;
    const QString old = "old,file\r\n";
    // Of the three files the export writes, this one already exists, so the question must name
    // players.csv and not battles.csv.
    WriteFile(out.filePath("players.csv"), old.toStdString());

    // The second argument asks for the CSV for Excel. The call returns while the question is still
    // open, which is why the test can find the box and press its buttons.
    window.exportInto(out.path(), true);
    auto* ask = window.findChild<QMessageBox*>("ExportReplace");
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->text().contains("players.csv"));
    EXPECT_FALSE(ask->text().contains("battles.csv"));
    ask->button(QMessageBox::No)->click();
    QFile kept(out.filePath("players.csv"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old.toUtf8());
    // Closed before the next export, because on Windows an open handle can keep a file from being
    // replaced.
    kept.close();
    // "No" stops the whole export: battles.csv is not written either, although nothing stood in
    // its way.
    EXPECT_FALSE(QFile::exists(out.filePath("battles.csv")));
    // The old box must be gone before the next export. Otherwise the search by name below could
    // find it instead of the new one.
    QTRY_VERIFY(window.findChild<QMessageBox*>("ExportReplace") == nullptr);

    window.exportInto(out.path(), true);
    ask = window.findChild<QMessageBox*>("ExportReplace");
    ASSERT_NE(ask, nullptr);
    ask->button(QMessageBox::Yes)->click();
    QFile players(out.filePath("players.csv"));
    ASSERT_TRUE(players.open(QIODevice::ReadOnly));
    const QByteArray written = players.readAll();
    // The three bytes are the UTF-8 byte order mark, by which Excel recognises the encoding. The
    // literal is split because the "f" of "file" is a hex digit and would otherwise be read as
    // part of the escape before it.
    EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF"
                                   "file,"));
    // Þ and ó, the single bytes DE and F3 in the log, become C3 9E and C3 B3.
    EXPECT_TRUE(written.contains("\xC3\x9E\xC3\xB3rir")); // UTF-8
    const QString said = window.BattlesStatus->currentMessage();
    EXPECT_EQ(said, "Wrote battles.csv, players.csv and units.csv to " +
                        QDir::toNativeSeparators(out.path()));

    // The plain export has no mark.
    window.BattlesPages->setCurrentIndex(1);
    // With the statistics page in front, the same call exports the statistics. None of those files
    // exists yet, so no question is asked and the files can be read straight away.
    window.exportInto(out.path(), false);
    QFile maps(out.filePath("stats-map.csv"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(maps.readAll().startsWith("map,"));
    EXPECT_TRUE(window.BattlesStatus->currentMessage().startsWith("Wrote stats-player.csv"));
}

TEST_F(BattlesWindowTest, SpareWidthGoesToThePlayersAndACutCellShowsItsWholeText) {
    TestBattle battle = Battle("01/01/2004", "Kiev", "ATTACKERS");
    // Far wider than the Map column, so the cell has to cut it.
    battle.mapName = "The Long Plains Of The Far Southern Steppe Beyond The River";
    writeLog("a.log", battle);
    window::BattlesWindow& window = openBattles();
    window.resize(1400, 500);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTableView* view = window.BattlesTable;
    const QHeaderView* header = view->horizontalHeader();
    // The two player columns share whatever width the others leave, while the File column keeps a
    // width that the user can drag.
    EXPECT_EQ(header->sectionResizeMode(window::BattlesModel::Attackers), QHeaderView::Stretch);
    EXPECT_EQ(header->sectionResizeMode(window::BattlesModel::Defenders), QHeaderView::Stretch);
    EXPECT_EQ(header->sectionResizeMode(window::BattlesModel::File), QHeaderView::Interactive);
    EXPECT_GT(header->sectionSize(window::BattlesModel::Attackers), 150);

    // A tooltip asked for over a cell: shown by the table's delegate or not.
    const auto tipShown = [view](int column) {
        // Hands a tooltip event directly to the delegate, as the view would for a mouse resting on
        // the cell, and returns whether the delegate showed a tip. The cell's rectangle is fetched
        // on each call, so a column width changed in between is taken into account.
        const QModelIndex index = view->model()->index(0, column);
        const QRect cell = view->visualRect(index);
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        view->viewport()->mapToGlobal(cell.center()));
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.rect = cell;
        option.widget = view;
        return view->itemDelegate()->helpEvent(&help, view, option, index);
    };
    EXPECT_TRUE(tipShown(window::BattlesModel::Map));
    EXPECT_EQ(QToolTip::text(), QString::fromStdString(battle.mapName));
    // At 400 pixels "ATTACKERS" fits in its cell, so there is nothing to reveal and the delegate
    // must decline.
    view->setColumnWidth(window::BattlesModel::Winner, 400);
    EXPECT_FALSE(tipShown(window::BattlesModel::Winner)); // fits
}

TEST_F(BattlesWindowTest, ALogThatArrivesIsHighlightedAndTheStatusBarSaysSoWhateverTheSort) {
    writeLog("a.log", Battle("01/01/2004", "Kiev", "ATTACKERS"));
    writeLog("b.log", Battle("02/01/2004", "Kiev", "ATTACKERS"));
    window::BattlesWindow& window = openBattles();
    // The new log sorts last, out of sight in a long table.
    window.BattlesTable->sortByColumn(window::BattlesModel::Date, Qt::DescendingOrder);
    // Logs found when the folder is first read are not new and get no highlight.
    EXPECT_FALSE(table()->index(0, 0).data(Qt::BackgroundRole).isValid());

    // Its date in 1999 puts it in the last row, row 2, under the descending sort. The highlight
    // must follow the log, not the top of the table.
    writeLog("new.log", Battle("01/01/1999", "Antioch", "DEFENDERS"));
    QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), 3, kLiveWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(window.BattlesStatus->currentMessage(), QString("New log: new.log"),
                              kLiveWaitMs);
    EXPECT_TRUE(table()->index(2, 0).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(table()->index(0, 0).data(Qt::BackgroundRole).isValid());
    // For a few seconds only.
    QTRY_VERIFY_WITH_TIMEOUT(!table()->index(2, 0).data(Qt::BackgroundRole).isValid(), 10000);
}

TEST_F(BattlesWindowTest, TheWindowRemembersItsSizePageSortAndSubfolders) {
    writeLog("a.log", Battle("01/01/2004", "Kiev", "ATTACKERS"));
    window::BattlesWindow& first = openBattles();
    // The size, sort, page and subfolders box are all changed here and must come back in a newly
    // built window.
    first.resize(1020, 640);
    // As large at least as the window's own smallest size on this system.
    const QSize kept = first.size();
    first.BattlesTable->sortByColumn(window::BattlesModel::Map, Qt::AscendingOrder);
    first.BattlesSubfolders->setChecked(true);
    waitForReading();
    first.BattlesPages->setCurrentIndex(1);
    first.close();
    // The old window must be gone before openBattles runs again, because the assignment there
    // would build the new one first and destroy the old one afterwards. The reference "first" is
    // dead from here on, while "kept" is a copy.
    main_.reset();

    window::BattlesWindow& again = openBattles();
    EXPECT_EQ(again.size(), kept);
    EXPECT_EQ(again.BattlesPages->currentIndex(), 1);
    EXPECT_EQ(again.BattlesTable->horizontalHeader()->sortIndicatorSection(),
              window::BattlesModel::Map);
    EXPECT_EQ(again.BattlesTable->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_TRUE(again.BattlesSubfolders->isChecked());
}

TEST_F(BattlesWindowTest, AFolderThatCannotBeReadSaysSo) {
    const QString locked = logFolder() + "/locked";
    ASSERT_TRUE(QDir().mkpath(locked));
    WriteFile(locked + "/a.log", LogText(Battle("01/01/2004", "Kiev", "ATTACKERS")));
    // Write and execute without read: the folder can be entered but its files cannot be listed.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // For some users, such as root, the permissions do not stop the listing, and the case cannot
    // be set up. Reading is allowed again before the skip so that the folder can be cleaned away.
    if (QDir(locked).entryList(QDir::Files).size() > 0) {
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        GTEST_SKIP() << "this user reads every folder";
    }
    window::BattlesWindow& window = openBattles();
    window.setFolder(QFile::encodeName(locked));
    waitForReading();
    // The message is taken first, then the permissions are restored, and the check comes last, so
    // a failing check cannot leave a locked folder behind.
    const QString said = window.BattlesStatus->currentMessage();
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(said.startsWith(locked + ": cannot read the folder")) << said.toStdString();
}

#ifndef _WIN32
// Linux names are bytes: a folder whose name is not UTF-8 has no text name
// that a watch could be given, and is watched all the same.
TEST_F(BattlesWindowTest, LiveUpdatesWorkInAFolderWhoseNameIsNotText) {
    // E9 is é in Latin-1. In UTF-8 it begins a longer sequence, and here nothing follows it, so
    // the name is not valid UTF-8 and would not survive a trip through QString. For that reason
    // the folder and its logs are handled as plain bytes with the standard library.
    const std::string folder = QFile::encodeName(logFolder()).toStdString() + "/caf\xE9";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const auto write = [&](const std::string& name, const TestBattle& battle) {
        std::ofstream(folder + "/" + name, std::ios::binary) << LogText(battle);
    };
    write("a.log", Battle("01/01/2004", "Kiev", "ATTACKERS"));
    window::BattlesWindow& window = openBattles();
    // setFolder takes bytes and not a QString, which is what lets this name arrive unchanged.
    window.setFolder(QByteArray::fromStdString(folder));
    waitForReading();
    ASSERT_EQ(table()->rowCount(), 1);

    // Both directions are tried: a log that appears and then one that vanishes, each noticed
    // without any call to the window.
    write("b.log", Battle("02/01/2004", "Antioch", "ATTACKERS"));
    QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), 2, kLiveWaitMs);
    std::filesystem::remove(folder + "/a.log");
    QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), 1, kLiveWaitMs);
}
#endif

} // namespace
} // namespace windowtest
