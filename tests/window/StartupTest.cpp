// The window's start and end: the folder it opens, the message when there
// is none, and the folder it saves however it goes.
#include "WindowFixture.h"
#include "logreading/modFileExist.h"
#include "logreading/modLogFile.h"
#include "window/DirList.h"
#include "window/FileListBox.h"
#include "window/FlexGrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QTest>

namespace windowtest {
namespace {

class StartupTest : public ::testing::Test {
protected:
    // Installs the game in the Wine prefix: its registry entry, and its
    // "logfiles" folder holding one log. Returns that folder.
    QString installGame() {
        const QString prefix = QFile::decodeName(qgetenv("WINEPREFIX"));
        EXPECT_TRUE(QDir().mkpath(prefix + "/drive_c/Games/MTW/logfiles"));
        EXPECT_TRUE(QDir().mkpath(prefix + "/dosdevices"));
        EXPECT_TRUE(QFile::link("../drive_c", prefix + "/dosdevices/c:"));
        WriteFile(prefix + "/system.reg",
                  "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n"
                  "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
                  "Paths\\\\Medieval_TW.exe] 1797907496\n"
                  "\"Path\"=\"C:\\\\Games\\\\MTW\"\n\n");
        const QString logfiles = prefix + "/drive_c/Games/MTW/logfiles";
        WriteFile(logfiles + "/game.log", LogText(TwoPlayerBattle()));
        return logfiles;
    }

    // Records, for each message, whether a window was on screen then.
    struct Shown {
        std::string text;
        bool windowVisible;
    };
    std::vector<Shown> shown_;
    platform::MessageHandler previous_ = platform::SetMessageHandler([this](const auto& m) {
        bool visible = false;
        for (const QWidget* w : QApplication::topLevelWidgets()) {
            visible = visible || w->isVisible();
        }
        shown_.push_back({m.text, visible});
    });
    IsolatedEnvironment env_;
    QTemporaryDir logs_;

    ~StartupTest() override { platform::SetMessageHandler(std::move(previous_)); }
};

TEST_F(StartupTest, WithASettingsFileTheWindowOpensOnTheSavedFolder) {
    WriteFile(logs_.filePath("b.log"), LogText(TwoPlayerBattle()));
    WriteFile(logs_.filePath("a.log"), LogText(TwoPlayerBattle()));
    env_.writeSettings(logs_.path());

    window::frmMain form;

    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(form.FileList->path(), logs_.path());
    ASSERT_EQ(form.FileList->listCount(), 2);
    EXPECT_EQ(form.FileList->listText(0), "a.log");
    EXPECT_EQ(form.FileList->listIndex(), -1);
    EXPECT_EQ(form.grdUnits->textMatrix(13, 0), "Men Remaining");
    EXPECT_FALSE(form.CurrentBattle.Valid);
}

TEST_F(StartupTest, WithoutSettingsOrGameTheMessageComesOnceBeforeTheWindowAndTheListIsEmpty) {
    window::frmMain form;
    form.show();

    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, "Cannot find MTW folder");
    EXPECT_FALSE(shown_[0].windowVisible);
    EXPECT_EQ(form.FileList->path(), "");
    EXPECT_EQ(form.FileList->listCount(), 0);
    EXPECT_EQ(form.grdUnits->textMatrix(0, 0), "Unit");
}

TEST_F(StartupTest, WithoutSettingsTheGamesLogFolderIsShownAndSavedAtExit) {
#ifdef _WIN32
    GTEST_SKIP() << "the game is installed in a Wine prefix's registry here; the Windows registry "
                    "is covered by scripts/windows.sh";
#else
    const QString logfiles = installGame();
    {
        window::frmMain form;
        EXPECT_TRUE(shown_.empty());
        EXPECT_EQ(QDir(form.FileList->path()).canonicalPath(), QDir(logfiles).canonicalPath());
        EXPECT_EQ(form.FileList->listCount(), 1);
        form.close();
    }
    const std::optional<QString> saved = env_.savedFolder();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(QDir(*saved).canonicalPath(), QDir(logfiles).canonicalPath());
#endif
}

TEST_F(StartupTest, ASavedFolderThatWasDeletedFallsBackToTheGame) {
#ifdef _WIN32
    GTEST_SKIP() << "the game is installed in a Wine prefix's registry here; the Windows registry "
                    "is covered by scripts/windows.sh";
#else
    const QString logfiles = installGame();
    env_.writeSettings(logs_.path() + "/gone");

    window::frmMain form;

    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(QDir(form.FileList->path()).canonicalPath(), QDir(logfiles).canonicalPath());
#endif
}

TEST_F(StartupTest, ClosingSavesTheFolderOnShowAlsoOneReachedThroughDirData) {
    env_.writeSettings(logs_.path());
    const QString other = logs_.path() + "/other";
    ASSERT_TRUE(QDir().mkpath(other));
    window::frmMain form;
    form.show();
    form.DirData->setPath(other);

    form.close();

    EXPECT_EQ(env_.savedFolder(), other);
}

TEST_F(StartupTest, TheFolderIsSavedWhenTheWindowGoesWithoutBeingClosed) {
    env_.writeSettings(logs_.path());
    const QString other = logs_.path() + "/other";
    ASSERT_TRUE(QDir().mkpath(other));
    {
        window::frmMain form;
        form.FileList->setPath(other);
    }
    EXPECT_EQ(env_.savedFolder(), other);
}

TEST_F(StartupTest, UnloadClosesTheOpenLogAndRunsOnce) {
    WriteFile(logs_.filePath("a.log"), LogText(TwoPlayerBattle()));
    env_.writeSettings(logs_.path());
    auto form = std::make_unique<window::frmMain>();
    form->show();
    ASSERT_TRUE(logreading::OpenLogFile(QFile::encodeName(logs_.filePath("a.log")).toStdString()));
    ASSERT_NE(logreading::LogFileNumber(), 0);

    form->close();
    EXPECT_EQ(logreading::LogFileNumber(), 0);
    EXPECT_EQ(env_.savedFolder(), logs_.path());

    // Going after the close saves nothing more.
    env_.writeSettings("/elsewhere");
    form.reset();
    EXPECT_EQ(env_.savedFolder(), "/elsewhere");
}

} // namespace
} // namespace windowtest
