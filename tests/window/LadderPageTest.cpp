// The ladder in the viewer: the Ladder page and the filter it follows (the
// date range and the sides' size among it), a player's window, the fair
// sides dialog, and the ladder's CSV.
#include "WindowFixture.h"
#include "window/BalanceDialog.h"
#include "window/BattlesFilterModel.h"
#include "window/BattlesWindow.h"
#include "window/FileListBox.h"
#include "window/LadderModels.h"
#include "window/ListBox.h"
#include "window/MainWindow.h"
#include "window/PlayerWindow.h"
#include "window/RatingChart.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace windowtest {
namespace {

// Makes a player with fixed figures, so that the totals in the tests can be worked out by hand.
// Each battle adds 10 enemies killed and 5 men lost, so three battles give the "30 kills" and "15
// deaths" that Aldric's window is checked for. A change here changes those texts.
TestPlayer Player(const std::string& name, const std::string& stance) {
    TestPlayer p;
    p.name = name;
    p.stance = stance;
    p.enemyKilled = "10";
    p.menKilled = "5";
    p.units = NumberedUnits(2);
    return p;
}

// A battle on `date` (DD/MM/YYYY) of `attackers` against `defenders`.
TestBattle Battle(const std::string& date, const std::vector<std::string>& attackers,
                  const std::vector<std::string>& defenders, const std::string& winner) {
    TestBattle b;
    b.date = date;
    // One time for all battles leaves the date alone to order them. It is also the "20:00" in the
    // first column of a player's history.
    b.time = "20:00:00";
    b.victoryFor = winner;
    for (const std::string& name : attackers) {
        b.players.push_back(Player(name, "Attacker"));
    }
    for (const std::string& name : defenders) {
        b.players.push_back(Player(name, "Defender"));
    }
    // The first attacker hosts, so `attackers` must not be empty: front() on an empty vector is
    // undefined.
    b.host = attackers.front();
    return b;
}

// Every test starts from the same four logs, and the expected counts are worked out from them.
// Aldric beats Zaynab twice in January 2004 (a.log, b.log), loses beside Mstislav to Zaynab and
// Ottokar on 3 February (c.log), and Ottokar beats Mstislav on 4 March (d.log). That makes four
// players, three battles of 1 v 1 and one of 2 v 2. A new log here would shift the numbers in most
// tests.
class LadderPageTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        writeLog("a.log", Battle("01/01/2004", {"Aldric"}, {"Zaynab"}, "ATTACKERS"));
        writeLog("b.log", Battle("02/01/2004", {"Aldric"}, {"Zaynab"}, "ATTACKERS"));
        writeLog("c.log",
                 Battle("03/02/2004", {"Aldric", "Mstislav"}, {"Zaynab", "Ottokar"}, "DEFENDERS"));
        writeLog("d.log", Battle("04/03/2004", {"Ottokar"}, {"Mstislav"}, "ATTACKERS"));
    }

    void TearDown() override {
        // The window goes first, while what WindowTest set up for it is still there.
        main_.reset();
        WindowTest::TearDown();
    }

    // Starts the main window, opens its battles window and returns that once the logs are read, so
    // a test can count battles at once. The reference goes through main_ and must not be used
    // after main_ is reset.
    window::BattlesWindow& openBattles() {
        battles::IndexOptions index;
        // The index lives in this test's own temporary folder, so no battle read by another test
        // can turn up in the counts.
        index.cacheFile = QFile::encodeName(cache_.filePath("battles.sqlite")).toStdString();
        index.threads = 2;
        main_ = std::make_unique<window::MainWindow>(window::frmMain::StartOptions{}, index);
        main_->show();
        // EXPECT and not ASSERT: an ASSERT returns without a value, which a method returning a
        // reference cannot do.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
        main_->showBattles();
        waitForReading();
        return *main_->battles();
    }

    // Runs the event loop while it waits, for 10 seconds at most, so that the reading can report
    // its end to this thread.
    void waitForReading() const { QTRY_VERIFY_WITH_TIMEOUT(!main_->battles()->reading(), 10000); }

    // Takes the texts from the view's model row by row, so they come in the order the table shows
    // and can be searched by name. An empty model gives an empty list.
    static QStringList column(const QTableView* view, int c) {
        QStringList texts;
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            texts << view->model()->index(r, c).data().toString();
        }
        return texts;
    }

    // Declared before main_ and so destroyed after it: the folder outlasts a window that still
    // uses the file in it.
    QTemporaryDir cache_;
    std::unique_ptr<window::MainWindow> main_;
};

// Changes the filter step by step and counts battles and players after each step. The first fill
// is waited for; later ones call updateLadder(), after which the rows are read without waiting.
TEST_F(LadderPageTest, TheLadderRanksThePlayersAndFollowsTheFilter) {
    window::BattlesWindow& window = openBattles();
    window.BattlesPages->setCurrentIndex(2);
    ASSERT_TRUE(window.showingLadder());
    QTableView* ladder = window.LadderTable;
    const QStringList headings = {"Rank", "Player", "Rating", "Battles",
                                  "Wins", "Losses", "Win %",  "Last battle"};
    for (int c = 0; c < headings.size(); ++c) {
        EXPECT_EQ(ladder->model()->headerData(c, Qt::Horizontal).toString(), headings[c]);
    }
    // Built on a worker, shown when done.
    QTRY_COMPARE(ladder->model()->rowCount(), 4);
    EXPECT_EQ(column(ladder, 0), QStringList({"1", "2", "3", "4"}));
    // Aldric's row is looked up by name, because his place depends on the rating, which this test
    // does not fix. A missing name gives -1, which the next line catches.
    const int aldric = static_cast<int>(column(ladder, 1).indexOf("Aldric"));
    ASSERT_GE(aldric, 0);
    EXPECT_EQ(ladder->model()->index(aldric, 3).data().toString(), "3");
    EXPECT_EQ(ladder->model()->index(aldric, 4).data().toString(), "2");
    // Two wins in three battles are 66.7%, shown rounded as 67%.
    EXPECT_EQ(ladder->model()->index(aldric, 6).data().toString(), "67%");
    EXPECT_EQ(ladder->model()->index(aldric, 7).data().toString(), "2004-02-03");

    // Only the 1 v 1 battles.
    window.BattlesFormat->setCurrentIndex(1);
    // Still four: a.log and b.log name Aldric and Zaynab, d.log names Ottokar and Mstislav. The
    // count is the same before and after the change, so it cannot tell that the filter was
    // applied; the battle count below does.
    QTRY_COMPARE(ladder->model()->rowCount(), 4);
    window.updateLadder();
    EXPECT_EQ(window.rows()->rowCount(), 3);
    // Only February on: the 2 v 2 battle is not 1 v 1, so only d.log.
    window.BattlesSince->setDate(QDate(2004, 2, 1));
    window.updateLadder();
    EXPECT_EQ(window.rows()->rowCount(), 1);
    EXPECT_EQ(column(ladder, 1).size(), 2);
    EXPECT_TRUE(column(ladder, 1).contains("Ottokar"));
    // All formats again, but from 1 to 28 February: only c.log lies in between, and it names all
    // four players.
    window.BattlesFormat->setCurrentIndex(0);
    window.BattlesUntil->setDate(QDate(2004, 2, 28));
    window.updateLadder();
    EXPECT_EQ(window.rows()->rowCount(), 1); // c.log
    EXPECT_EQ(column(ladder, 1).size(), 4);
    // Find narrows it too.
    window.BattlesSince->setDate(window.BattlesSince->minimumDate());
    // A date at its minimum sets no limit. Taken as a real last day it would shut out all four
    // logs, yet two are left below.
    window.BattlesUntil->setDate(window.BattlesUntil->minimumDate());
    window.BattlesFilter->setText("ottokar");
    window.updateLadder();
    // Ottokar fought in c.log and d.log only.
    EXPECT_EQ(window.rows()->rowCount(), 2);
}

TEST_F(LadderPageTest, APlayersWindowShowsHisRecordAndHisBattlesLeadToTheirLogs) {
    window::BattlesWindow& window = openBattles();
    window.BattlesPages->setCurrentIndex(2);
    QTableView* ladder = window.LadderTable;
    QTRY_COMPARE(ladder->model()->rowCount(), 4);
    const int row = static_cast<int>(column(ladder, 1).indexOf("Aldric"));
    ASSERT_GE(row, 0);
    // The key acts on the current row, so the row is made current first.
    ladder->setCurrentIndex(ladder->model()->index(row, 1));
    QTest::keyClick(ladder, Qt::Key_Return);
    auto* player = window.findChild<window::PlayerWindow*>("PlayerWindow");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->player(), "Aldric");
    const QString summary = player->PlayerSummary->text();
    EXPECT_TRUE(summary.contains("3 battles")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("2 won and 1 lost (67%)")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("30 kills")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("15 deaths")) << summary.toStdString();

    QTableView* history = player->PlayerHistory;
    ASSERT_EQ(history->model()->rowCount(), 3);
    // Newest first.
    EXPECT_EQ(history->model()->index(0, 0).data().toString(), "2004-02-03 20:00");
    EXPECT_EQ(history->model()->index(0, 3).data().toString(), "lost");
    // Columns 4 and 5 are seen from Aldric's side: first who fought beside him in c.log, then who
    // fought against him.
    EXPECT_EQ(history->model()->index(0, 4).data().toString(), "Mstislav");
    EXPECT_EQ(history->model()->index(0, 5).data().toString(), "Zaynab, Ottokar");
    // Zaynab stood against Aldric in all three battles and Ottokar in one, so Zaynab comes first
    // with a count of 3.
    EXPECT_EQ(column(player->PlayerOpponents, 0).first(), "Zaynab");
    EXPECT_EQ(player->PlayerOpponents->model()->index(0, 1).data().toString(), "3");
    EXPECT_EQ(column(player->PlayerPartners, 0), QStringList({"Mstislav"}));
    ASSERT_GT(player->PlayerUnits->model()->rowCount(), 0);
    EXPECT_EQ(player->PlayerUnits->model()->headerData(5, Qt::Horizontal).toString(),
              "Kills per 1,000 florins");
    // One point for each of his three battles.
    EXPECT_EQ(player->PlayerRatingChart->points().size(), 3U);
    EXPECT_EQ(player->PlayerRatingChart->objectName(), "PlayerRatingChart");
    EXPECT_TRUE(player->PlayerRatingChart->csv().starts_with("date,mu,sigma,rating\r\n"));

    // The same player again: the same window.
    EXPECT_EQ(window.openPlayer("Aldric"), player);
    EXPECT_EQ(window.openPlayer("Nobody"), nullptr);

    history->setCurrentIndex(history->model()->index(2, 0)); // the oldest: a.log
    QTest::keyClick(history, Qt::Key_Return);
    EXPECT_EQ(main_->form()->FileList->fileName(), "a.log");
}

TEST_F(LadderPageTest, ShowPlayerOnPlayerListAndAStatisticsRowOpenThePlayersWindow) {
    openBattles();
    ASSERT_TRUE(main_->openLog(QFile::encodeName(logFolder() + "/d.log")));
    window::ListBox* list = main_->form()->PlayerList;
    // d.log lists its attacker Ottokar at 0 and its defender Mstislav at 1.
    list->setListIndex(1);
    ASSERT_TRUE(list->actions().contains(main_->actShowPlayer));
    main_->actShowPlayer->trigger();
    window::BattlesWindow& window = *main_->battles();
    auto* player = window.findChild<window::PlayerWindow*>("PlayerWindow");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->player(), "Mstislav");
    player->close();
    // The closed window is destroyed only once events run. Without this wait the search further
    // down could find the old window and pass for the wrong reason.
    QTRY_VERIFY(window.findChild<window::PlayerWindow*>("PlayerWindow") == nullptr);

    window.BattlesPages->setCurrentIndex(1);
    window.updateStatistics();
    QTableView* stats = window.StatsByPlayer;
    ASSERT_GT(stats->model()->rowCount(), 0);
    stats->setCurrentIndex(stats->model()->index(0, 0));
    QTest::keyClick(stats, Qt::Key_Return);
    player = window.findChild<window::PlayerWindow*>("PlayerWindow");
    ASSERT_NE(player, nullptr) << window.BattlesStatus->currentMessage().toStdString();
    // Which player stands in the first row is not fixed here, so the window is compared with the
    // row that opened it.
    EXPECT_EQ(player->player(), stats->model()->index(0, 0).data().toString());
}

TEST_F(LadderPageTest, FairSidesSplitsTheTickedPlayersAndCopiesTheResult) {
    openBattles();
    main_->actFairSides->trigger();
    auto* dialog = main_->battles()->findChild<window::BalanceDialog*>("BalanceDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isModal());
    ASSERT_EQ(dialog->BalancePlayers->count(), 4);
    EXPECT_FALSE(dialog->BalanceCopy->isEnabled()); // none ticked

    // The result is read straight after this call, so choose() must have worked it out before it
    // returns.
    dialog->choose({"Aldric", "Zaynab", "Mstislav", "Ottokar"});
    const QString result = dialog->BalanceResult->toPlainText();
    const QStringList lines = result.split(u'\n');
    ASSERT_GE(lines.size(), 3);
    // Two a side, with their chances.
    EXPECT_EQ(lines[0].count(", "), 2) << result.toStdString();
    EXPECT_TRUE(lines[0].contains("%) against ")) << result.toStdString();
    EXPECT_TRUE(result.contains("Next best:"));
    // Emptied first, so that the text compared below can only come from the button.
    QApplication::clipboard()->clear();
    dialog->BalanceCopy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), result);
}

TEST_F(LadderPageTest, TheLadderExportsAsTheCommandLinesCsv) {
    window::BattlesWindow& window = openBattles();
    QTemporaryDir out;
    QString error;
    ASSERT_TRUE(window.exportLadder(QFile::encodeName(out.path()), error)) << error.toStdString();
    QFile csv(out.filePath("ladder.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The lines end in "\r\n". Splitting at "\n" leaves the "\r" on each line and an empty sixth
    // piece after the last break.
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_EQ(lines.size(), 6); // the heading, four players, the end
    EXPECT_EQ(lines[0], "rank,player,rating,mu,sigma,battles,wins,losses,last\r");
    EXPECT_TRUE(lines[1].startsWith("1,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("\r"));
}

} // namespace
} // namespace windowtest
