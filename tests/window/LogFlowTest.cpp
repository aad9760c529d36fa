// The road of a log through the window: a click on a file, the game detail
// panel, the player list, and what a failed or vanished log leaves.
#include "WindowFixture.h"
#include "logreading/modLogFile.h"
#include "window/DirList.h"
#include "window/FileListBox.h"
#include "window/FlexGrid.h"
#include "window/ListBox.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace windowtest {
namespace {

// Removes `path` and all it holds when it goes: QTemporaryDir cannot remove
// a name that is not UTF-8.
struct RemovedAtEnd {
    std::string path;
    // remove_all() takes a single file as well as a folder; here it removes one log. With an error
    // code it does not throw, so a file already gone does no harm.
    ~RemovedAtEnd() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

using window::frmMain;

// Adds nothing to WindowTest and only names the group. form_, messages_, clickFile() and
// clickPlayer() come from there.
class LogFlowTest : public WindowTest {};

// Follows one log from the click to each label of the game detail panel, then to the player list
// and the unit table. The logs are written before openWindow(), so the list holds them from the
// start.
TEST_F(LogFlowTest, AClickOnALogShowsItsHeaderItsPlayersAndTheFirstPlayer) {
    TestBattle battle = TwoPlayerBattle();
    battle.battleType = "Historical Battle";
    battle.mapName = "Antioch";
    // The copy of Aldric is an attacker too, which gives the attackers' label two names to join.
    battle.players.push_back(battle.players[0]);
    battle.players[2].name = "Brother Cadfael";
    writeLog("battle.log", battle);
    openWindow();

    clickFile("battle.log");

    EXPECT_EQ(form_->frGameDetail->title(), "Historical Battle");
    EXPECT_EQ(form_->lbProv->text(), "Antioch");
    EXPECT_EQ(form_->lbStyle->text(), "Historical");
    EXPECT_EQ(form_->lbHost->text(), "Aldric");
    // The attackers come from the player sections, two spaces after each;
    // the defenders from the header, commas turned into spaces.
    EXPECT_EQ(form_->lbAtt->text(), "Aldric  Brother Cadfael  ");
    EXPECT_EQ(form_->lbDef->text(), "Zaynab");
    EXPECT_EQ(form_->lbWinner->text(), "ATTACKERS");
    EXPECT_EQ(form_->lbSeason->text(), "Summer");
    EXPECT_EQ(form_->lbDate->text(), "14 March 2003");
    EXPECT_EQ(form_->lbTime->text(), "21:37");
    EXPECT_EQ(form_->lbLasted->text(), "23 minutes");
    EXPECT_EQ(form_->lbAttkoku->text(), "10000");
    EXPECT_EQ(form_->lbDefkoku->text(), "9000");
    EXPECT_EQ(form_->lbDiff->text(), "Expert");
    EXPECT_EQ(form_->lbSize->text(), "Large");
    EXPECT_EQ(form_->lbTimelmt->text(), "60 minutes");
    EXPECT_EQ(form_->lbFati->text(), "YES");
    EXPECT_EQ(form_->lbMoral->text(), "NO");
    EXPECT_EQ(form_->lbLmtammo->text(), "YES");
    EXPECT_EQ(form_->lbRstcam->text(), "NO");
    EXPECT_EQ(form_->lbEnded->text(), "All enemy units routed");

    ASSERT_EQ(form_->PlayerList->count(), 3);
    EXPECT_EQ(form_->PlayerList->item(0)->text(), "Aldric");
    EXPECT_EQ(form_->PlayerList->item(1)->text(), "Zaynab");
    EXPECT_EQ(form_->PlayerList->item(2)->text(), "Brother Cadfael");
    // The click on the file also selected the first player, so his frame and units show without a
    // second click.
    EXPECT_EQ(form_->PlayerList->listIndex(), 0);
    EXPECT_TRUE(form_->frPlayer->title().startsWith("Attacker Aldric (Rank 3)"));
    EXPECT_EQ(form_->grdUnits->textMatrix(1, 1), "Unit 1");
    EXPECT_TRUE(form_->CurrentBattle.Valid);
    // Zero is also expected after the log that fails further down: a read leaves no file number
    // behind, however it ends.
    EXPECT_EQ(logreading::LogFileNumber(), 0);
    EXPECT_TRUE(messages_.messages().empty());
}

// The players have 3 and 5 units. "Total" stands in the column after the last unit, at 4 for
// Aldric and at 6 for Zaynab, so its place tells whose units the table shows.
TEST_F(LogFlowTest, AClickOnAnotherPlayerShowsThatPlayer) {
    writeLog("battle.log", TwoPlayerBattle(3, 5));
    openWindow();
    clickFile("battle.log");

    clickPlayer(1);

    EXPECT_EQ(form_->PlayerList->listIndex(), 1);
    EXPECT_TRUE(form_->frPlayer->title().startsWith("Defender Zaynab (Rank 2)"));
    EXPECT_EQ(form_->grdUnits->textMatrix(0, 6), "Total");

    // And back with the keyboard.
    QTest::keyClick(form_->PlayerList, Qt::Key_Up);
    EXPECT_TRUE(form_->frPlayer->title().startsWith("Attacker Aldric"));
    EXPECT_EQ(form_->grdUnits->textMatrix(0, 4), "Total");
}

TEST_F(LogFlowTest, TwoPlayersOfOneNameAreTwoItemsEachShowingItsOwnUnits) {
    TestBattle battle = TwoPlayerBattle(2, 4);
    // With equal names only the place in the list can tell the players apart. A lookup by name
    // would show the first one's 2 units, with "Total" at 3, for both.
    battle.players[1].name = battle.players[0].name;
    writeLog("twins.log", battle);
    openWindow();
    clickFile("twins.log");

    ASSERT_EQ(form_->PlayerList->count(), 2);
    EXPECT_EQ(form_->grdUnits->textMatrix(0, 3), "Total");
    clickPlayer(1);
    EXPECT_EQ(form_->grdUnits->textMatrix(0, 5), "Total");
}

TEST_F(LogFlowTest, AFailedLogAfterAValidOneChangesNothing) {
    writeLog("good.log", TwoPlayerBattle(3, 2));
    std::string broken = LogText(TwoPlayerBattle(3, 2));
    // Half of a valid text begins as a good log and breaks off, so the reading fails only after
    // some of it was taken in. None of that may reach the window.
    broken.resize(broken.size() / 2);
    writeLog("bad.log", broken);
    openWindow();
    clickFile("good.log");
    // The second player is chosen so that a silent return to the first would show.
    clickPlayer(1);
    const QString caption = form_->frPlayer->title();

    clickFile("bad.log");

    ASSERT_EQ(messages_.texts(), std::vector<std::string>{"Invalid logfile format"});
    EXPECT_EQ(messages_.messages()[0].title, "Battle Log Viewer");
    EXPECT_EQ(form_->lbProv->text(), "Toulouse");
    EXPECT_EQ(form_->PlayerList->count(), 2);
    EXPECT_EQ(form_->PlayerList->listIndex(), 1);
    EXPECT_EQ(form_->frPlayer->title(), caption);
    // Still Zaynab's table: 2 units put "Total" at 3.
    EXPECT_EQ(form_->grdUnits->textMatrix(0, 3), "Total");
    EXPECT_EQ(form_->CurrentBattle.PlayerCount, 2);
    EXPECT_EQ(logreading::LogFileNumber(), 0);

    // The players of the valid log still show.
    clickPlayer(0);
    // Aldric's 3 units put "Total" at 4, so the battle in memory is the valid one as well, not
    // just the labels.
    EXPECT_EQ(form_->grdUnits->textMatrix(0, 4), "Total");
}

TEST_F(LogFlowTest, AFileThatVanishedLeavesTheListUnreported) {
    writeLog("first.log", TwoPlayerBattle());
    const QString gone = writeLog("second.log", TwoPlayerBattle());
    openWindow();
    ASSERT_EQ(form_->FileList->listCount(), 2);
    // Removed behind the list's back: the list still holds the item, and the click is what finds
    // the file gone.
    ASSERT_TRUE(QFile::remove(gone));

    QListWidgetItem* item = form_->FileList->item(1);
    QTest::mouseClick(form_->FileList->viewport(), Qt::LeftButton, {},
                      form_->FileList->visualItemRect(item).center());

    // The click took the row out of the list, so `item` must not be used from here on.
    ASSERT_EQ(form_->FileList->listCount(), 1);
    EXPECT_EQ(form_->FileList->listText(0), "first.log");
    EXPECT_TRUE(messages_.messages().empty());
    // No log was shown before, so there is still no valid battle and no player.
    EXPECT_FALSE(form_->CurrentBattle.Valid);
    EXPECT_TRUE(form_->PlayerList->count() == 0);
}

// Counts the clicks of the list, as each one stands for a reading: one for the mouse, one for the
// Down key, one for a click on the file already selected.
TEST_F(LogFlowTest, OneUserActionReadsTheFileOnceAndAClickOnTheSelectedFileReadsItAnew) {
    TestBattle battle = TwoPlayerBattle();
    writeLog("a.log", battle);
    writeLog("b.log", battle);
    openWindow();
    QSignalSpy clicks(form_->FileList, &window::ListBox::click);

    clickFile("a.log");
    EXPECT_EQ(clicks.count(), 1);
    QTest::keyClick(form_->FileList, Qt::Key_Down);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(form_->FileList->fileName(), "b.log");

    // Nothing is kept between clicks: the same file, changed, shows its
    // new contents.
    battle.mapName = "Jerusalem";
    // Written over the listed file without a refresh, so the new map name can only come from
    // reading the file again.
    writeLog("b.log", battle);
    QListWidgetItem* selected = form_->FileList->item(1);
    QTest::mouseClick(form_->FileList->viewport(), Qt::LeftButton, {},
                      form_->FileList->visualItemRect(selected).center());
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_EQ(form_->lbProv->text(), "Jerusalem");
}

TEST_F(LogFlowTest, AFolderEndingInASlashGivesOnePathSeparator) {
    writeLog("battle.log", TwoPlayerBattle());
    openWindow();
    // The file's path is joined from this folder and the name. The slash at the end must not spoil
    // it, which the valid battle below shows.
    form_->FileList->setPath(logFolder() + "/");
    ASSERT_EQ(form_->FileList->listCount(), 1);

    form_->FileList->setListIndex(0);

    EXPECT_TRUE(form_->CurrentBattle.Valid);
}

TEST_F(LogFlowTest, TextsAreDecodedFromWindows1252AndNeverTakenAsMarkupOrShortcuts) {
    TestBattle battle = TwoPlayerBattle();
    // The escapes are Windows-1252 bytes: F6 is "ö", E9 is "é" and 80 is the euro sign. A hex
    // escape takes in every hex digit that follows, so the next character must not be one; "n",
    // the space and "u" are not.
    battle.players[0].name = "J\xF6ns & <b>Bengtsson</b>";
    battle.battleType = "Caf\xE9 & Co";
    battle.mapName = "\x80uro <i>land</i>";
    writeLog("battle.log", battle);
    openWindow();

    clickFile("battle.log");

    EXPECT_EQ(form_->PlayerList->item(0)->text(), QString::fromUtf8("Jöns & <b>Bengtsson</b>"));
    EXPECT_EQ(form_->lbProv->text(), QString::fromUtf8("€uro <i>land</i>"));
    // Plain text keeps the label from guessing the format and showing "<i>" as italics.
    EXPECT_EQ(form_->lbProv->textFormat(), Qt::PlainText);
    // A frame shows "&&" as one "&".
    EXPECT_EQ(form_->frGameDetail->title(), QString::fromUtf8("Café && Co"));
    EXPECT_TRUE(form_->frPlayer->title().startsWith(QString::fromUtf8("Attacker Jöns && <b>")));
}

TEST_F(LogFlowTest, ALogWhoseNameIsNotUtf8Opens) {
#ifdef _WIN32
    GTEST_SKIP() << "names on Windows are UTF-16: they cannot hold bytes that are not UTF-8";
#else
    const QByteArray path = QFile::encodeName(logFolder()) + "/caf\xE9.log"; // Windows-1252
    // Written by its bytes, since a QString cannot hold this name.
    std::ofstream(path.constData(), std::ios::binary) << LogText(TwoPlayerBattle());
    const RemovedAtEnd cleanup{path.toStdString()};
    openWindow();

    // The list shows U+FFFD for the byte, so the item is found by that text. The file itself opens
    // only if the list passes on the name's real bytes.
    clickFile(QString::fromUtf8("caf\uFFFD.log"));

    EXPECT_TRUE(form_->CurrentBattle.Valid);
    EXPECT_EQ(form_->PlayerList->listCount(), 2);
    EXPECT_TRUE(messages_.messages().empty());
#endif
}

TEST_F(LogFlowTest, DirDataChangeShowsItsFolderInFileList) {
    const QString other = logFolder() + "/other";
    ASSERT_TRUE(QDir().mkpath(other));
    WriteFile(other + "/x.log", LogText(TwoPlayerBattle()));
    openWindow();

    // Only DirData is set; FileList must follow by itself.
    form_->DirData->setPath(other);

    // The path comes back with the system's own separators, so the expected one is converted too.
    EXPECT_EQ(form_->FileList->path(), QDir::toNativeSeparators(other));
    ASSERT_EQ(form_->FileList->listCount(), 1);
    EXPECT_EQ(form_->FileList->listText(0), "x.log");
}

} // namespace
} // namespace windowtest
