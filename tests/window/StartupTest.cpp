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
#include <memory>
#ifdef _WIN32
#include <optional>
#include <windows.h>
#endif

namespace windowtest {
namespace {

#ifdef _WIN32
// The game's entry in Windows' registry, in the 32-bit view where its
// installer writes, set for a test's lifetime; what stood there comes back.
class GameEntry {
public:
    // Needs the right to write under HKEY_LOCAL_MACHINE. If the key cannot be opened, key_ stays
    // null, set() returns false and the destructor leaves the registry alone.
    explicit GameEntry(const std::wstring& path) {
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key_,
                              nullptr) != ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        std::wstring old(1024, L'\0');
        // The registry counts in bytes, not characters: the buffer of 1024 two-byte characters is
        // passed as 2048, and the call replaces that with the size of the value read.
        DWORD size = static_cast<DWORD>(old.size() * sizeof(wchar_t));
        DWORD type = 0;
        if (::RegQueryValueExW(key_, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(old.data()),
                               &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            // A terminating null stored with the value is counted in size and so stays in old_.
            // "C:\MTW" comes back as 14 bytes, hence 7 characters, and the destructor writes those
            // 14 bytes without adding one for the null.
            old.resize(size / sizeof(wchar_t));
            old_ = old;
        }
        ::RegSetValueExW(key_, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                         static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    }
    ~GameEntry() {
        if (key_ == nullptr) {
            return;
        }
        // An empty old_ means that no string value was read before, so the test's value is deleted
        // rather than replaced.
        if (old_) {
            ::RegSetValueExW(key_, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(old_->data()),
                             static_cast<DWORD>(old_->size() * sizeof(wchar_t)));
        } else {
            ::RegDeleteValueW(key_, L"Path");
        }
        ::RegCloseKey(key_);
    }
    // A copy would restore the value and close the same key a second time.
    GameEntry(const GameEntry&) = delete;
    GameEntry& operator=(const GameEntry&) = delete;

    bool set() const { return key_ != nullptr; }

private:
    static constexpr const wchar_t* kKey =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Medieval_TW.exe";
    HKEY key_ = nullptr;
    std::optional<std::wstring> old_;
};
#endif

// The message recorder is installed while the fixture is constructed, so it already catches what
// frmMain's constructor reports in a test body.
class StartupTest : public ::testing::Test {
protected:
#ifdef _WIN32
    // Installs the game in the registry as its installer does, its "Path"
    // ending in "\", in a folder named beyond ASCII whose "logfiles" folder
    // holds one log. Returns that folder, as the game's own "Path" and
    // "\logfiles" make it.
    QString installGame() {
        const QString game = QDir::toNativeSeparators(logs_.filePath("Þórir Zoë Łódź 日本/MTW"));
        EXPECT_TRUE(QDir().mkpath(game + "/logfiles"));
        WriteFile(game + "/logfiles/game.log", LogText(TwoPlayerBattle()));
        entry_ = std::make_unique<GameEntry>((game + "\\").toStdWString());
        EXPECT_TRUE(entry_->set());
        // The literal holds two backslashes: a game in C:\MTW gives C:\MTW\\logfiles.
        return game + "\\\\logfiles";
    }
    // Holds the registry value from installGame until the fixture goes, which puts the old state
    // back.
    std::unique_ptr<GameEntry> entry_;
#else
    // Installs the game in the Wine prefix: its registry entry, and its
    // "logfiles" folder holding one log. Returns that folder.
    QString installGame() {
        // WINEPREFIX has to be set by now, since all the folders below are made under it.
        const QString prefix = QFile::decodeName(qgetenv("WINEPREFIX"));
        EXPECT_TRUE(QDir().mkpath(prefix + "/drive_c/Games/MTW/logfiles"));
        EXPECT_TRUE(QDir().mkpath(prefix + "/dosdevices"));
        // The relative target is resolved from dosdevices, so "c:" leads to the prefix's drive_c.
        // Wine maps drive letters through such links, and the "Path" written below starts with C:.
        EXPECT_TRUE(QFile::link("../drive_c", prefix + "/dosdevices/c:"));
        // Backslashes are doubled once for C++ and once for the registry file. The file holds
        // C:\\Games\\MTW, which stands for C:\Games\MTW, here without a backslash at the end.
        WriteFile(prefix + "/system.reg",
                  "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n"
                  "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
                  "Paths\\\\Medieval_TW.exe] 1797907496\n"
                  "\"Path\"=\"C:\\\\Games\\\\MTW\"\n\n");
        const QString logfiles = prefix + "/drive_c/Games/MTW/logfiles";
        WriteFile(logfiles + "/game.log", LogText(TwoPlayerBattle()));
        return logfiles;
    }
#endif

    // Records, for each message, whether a window was on screen then.
    struct Shown {
        std::string text;
        bool windowVisible;
    };
    std::vector<Shown> shown_;
    // SetMessageHandler returns the handler it replaces, which is kept for the destructor. The
    // lambda writes to shown_ through this, so shown_ is declared first and already exists when
    // the handler is installed.
    platform::MessageHandler previous_ = platform::SetMessageHandler([this](const auto& m) {
        bool visible = false;
        for (const QWidget* w : QApplication::topLevelWidgets()) {
            visible = visible || w->isVisible();
        }
        shown_.push_back({m.text, visible});
    });
    IsolatedEnvironment env_;
    QTemporaryDir logs_;

    ~StartupTest() override {
        // The destructor's body runs before the members are destroyed, so the lambda is replaced
        // while shown_ still exists.
        platform::SetMessageHandler(std::move(previous_));
    }
};

TEST_F(StartupTest, WithASettingsFileTheWindowOpensOnTheSavedFolder) {
    WriteFile(logs_.filePath("b.log"), LogText(TwoPlayerBattle()));
    WriteFile(logs_.filePath("a.log"), LogText(TwoPlayerBattle()));
    env_.writeSettings(logs_.path());

    window::frmMain form;

    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(form.FileList->path(), QDir::toNativeSeparators(logs_.path()));
    ASSERT_EQ(form.FileList->listCount(), 2);
    // b.log was written first, so a.log in front shows that the list is sorted by name.
    EXPECT_EQ(form.FileList->listText(0), "a.log");
    // No file is selected at the start: the logs are listed but none is read, which is why
    // CurrentBattle is not valid below although the grid has its labels.
    EXPECT_EQ(form.FileList->listIndex(), -1);
    EXPECT_EQ(form.grdUnits->textMatrix(13, 0), "Men Remaining");
    EXPECT_FALSE(form.CurrentBattle.Valid);
}

TEST_F(StartupTest, WithoutSettingsOrGameTheMessageComesOnceBeforeTheWindowAndTheListIsEmpty) {
    window::frmMain form;
    form.show();

    // One message is allowed for construction and show() together. The assert also guards the
    // access to shown_[0].
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, "Cannot find MTW folder");
    EXPECT_FALSE(shown_[0].windowVisible);
    EXPECT_EQ(form.FileList->path(), "");
    EXPECT_EQ(form.FileList->listCount(), 0);
    EXPECT_EQ(form.grdUnits->textMatrix(0, 0), "Unit");
}

TEST_F(StartupTest, WithoutSettingsTheGamesLogFolderIsShownAndSavedAtExit) {
    const QString logfiles = installGame();
    {
        window::frmMain form;
        EXPECT_TRUE(shown_.empty());
        // Canonical paths are compared because the same folder can be spelled in several ways,
        // through the "c:" link or with doubled separators.
        EXPECT_EQ(QDir(form.FileList->path()).canonicalPath(), QDir(logfiles).canonicalPath());
        EXPECT_EQ(form.FileList->listCount(), 1);
#ifdef _WIN32
        EXPECT_FALSE(form.FileList->path().contains('/')) << form.FileList->path().toStdString();
#endif
        form.close();
    }
    const std::optional<QString> saved = env_.savedFolder();
    // Stops the test before an empty optional is dereferenced.
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(QDir(*saved).canonicalPath(), QDir(logfiles).canonicalPath());
#ifdef _WIN32
    EXPECT_FALSE(saved->contains('/')) << saved->toStdString();
#endif
}

TEST_F(StartupTest, ASavedFolderThatWasDeletedFallsBackToTheGame) {
#ifdef _WIN32
    GTEST_SKIP() << "the game is installed in a Wine prefix's registry here; the Windows registry "
                    "is covered by scripts/windows.sh";
#else
    const QString logfiles = installGame();
    // The settings file exists but names a folder that is never created, so the start has to go on
    // to the installed game without a message.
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
    // Only DirData is moved. The settings still name the parent folder, so finding the other one
    // saved shows that the change reached what close() writes.
    form.DirData->setPath(other);

    form.close();

    EXPECT_EQ(env_.savedFolder(), QDir::toNativeSeparators(other)); // with "\" only on Windows
}

TEST_F(StartupTest, TheFolderIsSavedWhenTheWindowGoesWithoutBeingClosed) {
    env_.writeSettings(logs_.path());
    const QString other = logs_.path() + "/other";
    ASSERT_TRUE(QDir().mkpath(other));
    {
        window::frmMain form;
        // The form is neither shown nor closed, so the save is left to its destructor at the end
        // of this block.
        form.FileList->setPath(other);
    }
    EXPECT_EQ(env_.savedFolder(), QDir::toNativeSeparators(other)); // with "\" only on Windows
}

TEST_F(StartupTest, UnloadClosesTheOpenLogAndRunsOnce) {
    WriteFile(logs_.filePath("a.log"), LogText(TwoPlayerBattle()));
    env_.writeSettings(logs_.path());
    auto form = std::make_unique<window::frmMain>();
    form->show();
    // The log is opened through the free function, not by the form. LogFileNumber tells of it
    // outside the form too: it is not 0 while the log is open, and close() has to bring it back to
    // 0.
    ASSERT_TRUE(logreading::OpenLogFile(QFile::encodeName(logs_.filePath("a.log")).toStdString()));
    ASSERT_NE(logreading::LogFileNumber(), 0);

    form->close();
    EXPECT_EQ(logreading::LogFileNumber(), 0);
    EXPECT_EQ(env_.savedFolder(), QDir::toNativeSeparators(logs_.path()));

    // Going after the close saves nothing more.
    env_.writeSettings("/elsewhere");
    // The settings now hold a marker folder. A second save from the destructor would write the
    // form's own folder over "/elsewhere".
    form.reset();
    EXPECT_EQ(env_.savedFolder(), QDir::toNativeSeparators("/elsewhere"));
}

} // namespace
} // namespace windowtest
