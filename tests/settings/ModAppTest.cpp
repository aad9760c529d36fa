/*
 * Checks how the game's log folder is found and how it is kept in LogPath.INI. FindLogFolder takes
 * the saved folder if it exists, else the game's path from the Wine registry; if both fail it
 * shows a message and gives "". SaveLogFolder writes the folder to the settings file beside the
 * program if there is one, else to the configuration folder. The fixture turns program folder,
 * home and prefix to a temporary folder and collects the messages. The settings code keeps state
 * between calls, so ResetState comes before whatever plays a new start of the program.
 */
#include "settings/modApp.h"

#include "TestSupport.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "settings/Module_INI.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::FakeWinePrefix;
using testing_support::MakeFolder;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing_support::WriteFile;

// The tests compare the whole list of messages with this, so one message too many fails as surely
// as a missing one.
const platform::Message kCannotFind{"Cannot find MTW folder", "Battle Log Viewer",
                                    platform::MessageIcon::None};

// A program folder, a home folder and a Wine prefix, all in a temporary folder.
class LogFolder : public ::testing::Test {
protected:
    // The environment is already set by the time this runs, since the members below are made with
    // the fixture. The prefix is not made here, so a test that makes none has no game to find.
    void SetUp() override {
        MakeFolder(programFolder);
        MakeFolder(temp / "home");
        SetProgramFolder(programFolder);
        ResetState();
    }
    // The program folder and the settings' state belong to the process, not to the fixture, and
    // would carry over into the next test.
    void TearDown() override {
        platform::SetProgramFolderOverride(std::nullopt);
        ResetState();
    }

    // Forgets what the settings code remembers in memory, as a new start of the program would. The
    // files on disk stay, which is what lets a test save, reset and find again.
    static void ResetState() {
        settings::ResetLogFolderState();
        settings::ResetIniRegistration();
    }
    static void SetProgramFolder(const std::string& folder) {
        platform::SetProgramFolderOverride(folder);
    }
    // The prefix named by WINEPREFIX, with the game's logfiles folder at
    // drive_c/`gameFolder`/logfiles unless `gameFolder` is empty.
    FakeWinePrefix MakePrefix(const std::string& gameFolder = "Games/MTW") {
        // Makes folders only. Until the caller writes a registry entry, for instance with
        // SetGamePath, the game is not found even though its logfiles folder is there.
        FakeWinePrefix prefix(temp / "prefix");
        if (!gameFolder.empty()) {
            MakeFolder(prefix.DriveC(gameFolder + "/logfiles"));
        }
        return prefix;
    }
    // The folder FindLogFolder gives for drive_c/`relative`.
    std::string InDriveC(const std::string& relative) const {
        // The path is resolved because FindLogFolder gives the drive's real folder. canonical
        // throws if drive_c does not exist, so the prefix has to be made first.
        return std::filesystem::canonical(temp / "prefix/drive_c").string() + "/" + relative;
    }
    // This file comes first if it exists; the one in the configuration folder is used otherwise.
    std::string SettingsBesideProgram() const { return programFolder + "/LogPath.INI"; }
    std::string SettingsInConfig() const { return temp / "home/.config/battlelog/LogPath.INI"; }

    // First, as the members after it are built from it. They are also destroyed before it, so the
    // environment is put back while the folder still exists.
    TempFolder temp;
    const std::string programFolder = temp / "bin";
    ScopedEnv home{"HOME", temp / "home"};
    // No value means that the variable is unset, whatever the environment of the test run has.
    ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv winePrefix{"WINEPREFIX", temp / "prefix"};
    platform::MessageCapture messages;
};

TEST_F(LogFolder, SavedFolderIsUsedWhenItExists) {
    const std::string saved = temp / "my logs";
    MakeFolder(saved);
    MakePrefix();
    // Both kinds of line end are read. With CR LF the CR must not become part of the folder, or
    // the folder would not be found.
    for (const char* end : {"\n", "\r\n"}) {
        ResetState();
        WriteFile(SettingsBesideProgram(),
                  std::string("[Logfile Path]") + end + "Dir=" + saved + end);
        EXPECT_EQ(settings::FindLogFolder(), saved);
        EXPECT_EQ(settings::IniFilePath(), SettingsBesideProgram());
    }
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(LogFolder, StaleEmptyOrMissingSettingFallsThroughToTheGame) {
    // Two layers of escapes: C++ makes the value "C:\\Games\\MTW", with its quotes, and the
    // registry file's own doubling makes that C:\Games\MTW.
    MakePrefix().SetGamePath("\"C:\\\\Games\\\\MTW\"");
    // In turn: a folder that is gone, an empty value, the right key in the wrong section, and an
    // empty file. The third names a folder that does exist, so only its section can rule it out.
    const std::string contents[] = {
        "[Logfile Path]\nDir=" + (temp / "deleted") + "\n",
        "[Logfile Path]\nDir=\n",
        "[Other]\nDir=" + temp.path() + "\n",
        "",
    };
    for (const std::string& content : contents) {
        ResetState();
        WriteFile(SettingsBesideProgram(), content);
        EXPECT_EQ(settings::FindLogFolder(), InDriveC("Games/MTW/logfiles")) << content;
    }
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(LogFolder, FirstStartFindsTheGameAndSavesItAtExit) {
    MakePrefix().SetGamePath("\"C:\\\\Games\\\\MTW\"");
    const std::string folder = settings::FindLogFolder();
    EXPECT_EQ(folder, InDriveC("Games/MTW/logfiles"));
    // Finding the game writes nothing; the file appears with the save below.
    EXPECT_FALSE(testing_support::PathExists(SettingsInConfig()));

    settings::SaveLogFolder(folder);
    // A new file is written with plain LF. With no file beside the program, the configuration
    // folder is where it goes.
    EXPECT_EQ(ReadFile(SettingsInConfig()), "[Logfile Path]\nDir=" + folder + "\n");
    EXPECT_FALSE(testing_support::PathExists(SettingsBesideProgram()));
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(LogFolder, NoSettingAndNoGameShowsTheMessageOnce) {
    // Neither a settings file nor a prefix has been made, so both ways fail, yet only one message
    // may come of it.
    EXPECT_EQ(settings::FindLogFolder(), "");
    EXPECT_EQ(messages.messages(), std::vector<platform::Message>{kCannotFind});
}

TEST_F(LogFolder, DefaultPrefixIsDotWineInHome) {
    // Unsets the fixture's value for the length of this test, which leaves the home folder as the
    // only lead to a prefix.
    const ScopedEnv noPrefix("WINEPREFIX", std::nullopt);
    FakeWinePrefix prefix(temp / "home/.wine");
    MakeFolder(prefix.DriveC("Games/MTW/logfiles"));
    prefix.SetGamePath("\"C:\\\\Games\\\\MTW\"");
    EXPECT_EQ(settings::FindLogFolder(),
              std::filesystem::canonical(prefix.DriveC("")).string() + "/Games/MTW/logfiles");
}

// `data` is what the registry says and `onDisk` what really exists. Where the game is to be found
// both mean the same folder, if not always in the same letters. `onDisk` is created in the other
// cases too.
struct RegistryCase {
    const char* name;
    std::string data;   // the value "Path" as Wine writes it, after "="
    bool wow64;         // below Wow6432Node
    std::string onDisk; // the game's folder in drive_c
    bool found;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RegistryCase& c, std::ostream* os) {
    *os << c.name;
}

// Built on LogFolder, so each case gets a temporary folder, environment and message list of its
// own.
class GameRegistry : public LogFolder, public ::testing::WithParamInterface<RegistryCase> {};

TEST_P(GameRegistry, FindsTheLogfilesFolderOrSaysSo) {
    const RegistryCase& c = GetParam();
    MakePrefix(c.onDisk).SetGamePath(c.data, c.wow64);
    const std::string folder = settings::FindLogFolder();
    if (c.found) {
        // The expected path has the spelling on disk, not that of the registry: for
        // OtherCaseOnDisk the value says GAMES\mtw and the result must say Games/MTW.
        EXPECT_EQ(folder, InDriveC(c.onDisk + "/logfiles"));
        EXPECT_TRUE(messages.messages().empty());
    } else {
        EXPECT_EQ(folder, "");
        EXPECT_EQ(messages.messages(), std::vector<platform::Message>{kCannotFind});
    }
}

// "C:\" and a name of `length` characters in Windows-1252, the first "é".
std::string LongName(std::size_t length) {
    // One byte longer in UTF-8 than in characters. LongName(253) is 254 bytes, still within the
    // 255 that common Linux file systems allow a name, so the folder can be made and the failure
    // comes from the value's length.
    return "\xC3\xA9" + std::string(length - 1, 'a');
}
std::string LongValue(std::size_t length) {
    // The same name as the registry file writes it, with the "é" as an escape. With "C:\" in front
    // the value has 3 + `length` characters: 255 for 252, and 256 for 253.
    return "\"C:\\\\\\x00e9" + std::string(length - 1, 'a') + "\"";
}

// TooLongValue has 256 characters, which with the zero is one more than the buffer holds. In the
// cases expected to fail the folder in the last text exists, so it is the value that leads
// nowhere. The name in ExpandStringWithEscapes is split after \xA9 because C++ would read the "d"
// that follows as another hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameRegistry,
    ::testing::Values(
        RegistryCase{"Plain", "\"C:\\\\Games\\\\Medieval - Total War\"", false,
                     "Games/Medieval - Total War", true},
        RegistryCase{"TrailingBackslash", "\"C:\\\\Games\\\\MTW\\\\\"", false, "Games/MTW", true},
        RegistryCase{"ExpandStringWithEscapes", "str(2):\"C:\\\\Games\\\\M\\x00e9di\\xe9val\\\\\"",
                     false,
                     "Games/M\xC3\xA9"
                     "di\xC3\xA9val",
                     true},
        RegistryCase{"HexForm", "hex(2):43,00,3a,00,5c,00,4d,00,00,00", false, "M", true},
        RegistryCase{"Wow6432Node", "\"C:\\\\Games\\\\MTW\"", true, "Games/MTW", true},
        RegistryCase{"OtherCaseOnDisk", "\"c:\\\\GAMES\\\\mtw\"", false, "Games/MTW", true},
        // 255 characters plus the zero fill the 256-byte buffer exactly; "é"
        // is one byte there though two in UTF-8.
        RegistryCase{"LongestValue", LongValue(252), false, LongName(252), true},
        RegistryCase{"TooLongValue", LongValue(253), false, LongName(253), false},
        RegistryCase{"EmptyValue", "\"\"", false, "Games/MTW", false},
        RegistryCase{"ZeroBytes", "hex(1):", false, "Games/MTW", false},
        RegistryCase{"NotAString", "dword:00000001", false, "Games/MTW", false},
        RegistryCase{"DriveWithoutLink", "\"D:\\\\Games\\\\MTW\"", false, "Games/MTW", false},
        RegistryCase{"RelativePath", "\"Games\\\\MTW\"", false, "Games/MTW", false},
        RegistryCase{"NoLogfilesFolder", "\"C:\\\\Games\\\\Other\"", false, "Games/MTW", false}),
    [](const ::testing::TestParamInfo<RegistryCase>& info) { return info.param.name; });

TEST_F(LogFolder, PlainKeyAnswersWhenTheWow6432NodeEntryFails) {
    const FakeWinePrefix prefix = MakePrefix();
    // The Wow6432Node entry names a folder that is not in the prefix, so only the plain key leads
    // to a logfiles folder. One entry that fails must not end the search.
    prefix.SetSystemReg(
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\Medieval_TW.exe] 1\n"
        "\"Path\"=\"C:\\\\Games\\\\MTW\"\n\n"
        "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
        "Paths\\\\Medieval_TW.exe] 2\n"
        "\"Path\"=\"C:\\\\Old\\\\Removed\"\n");
    EXPECT_EQ(settings::FindLogFolder(), InDriveC("Games/MTW/logfiles"));
}

TEST_F(LogFolder, NoRegistryFileOrNoPrefixSaysSo) {
    // The game's folder is there but no registry entry leads to it. After that the prefix itself
    // is missing.
    MakePrefix();
    EXPECT_EQ(settings::FindLogFolder(), "");
    const ScopedEnv elsewhere("WINEPREFIX", temp / "no such prefix");
    EXPECT_EQ(settings::FindLogFolder(), "");
    // Two searches, two messages: a failed one does not silence the next.
    EXPECT_EQ(messages.messages(), (std::vector<platform::Message>{kCannotFind, kCannotFind}));
}

TEST_F(LogFolder, SaveKeepsTheRestOfTheFile) {
    // A remark, another section and a second key around Dir, all with CR LF. The save must change
    // the one value and leave every other byte, line ends included.
    const std::string before = "; Battle Log Viewer\r\n[Window]\r\nLeft=10\r\n\r\n"
                               "[Logfile Path]\r\nDir=/old\r\nNote=kept\r\n";
    WriteFile(SettingsBesideProgram(), before);
    settings::FindLogFolder();
    // Drops what the search above may have shown, so that the check at the end is about the save
    // alone.
    messages.clear();
    // This folder is not created: saving does not ask whether it exists.
    const std::string shown = temp / "shown";
    settings::SaveLogFolder(shown);
    EXPECT_EQ(ReadFile(SettingsBesideProgram()),
              "; Battle Log Viewer\r\n[Window]\r\nLeft=10\r\n\r\n"
              "[Logfile Path]\r\nDir=" +
                  shown + "\r\nNote=kept\r\n");
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(LogFolder, SaveAlwaysWritesTheFolderOnShow) {
    const std::string first = temp / "first";
    const std::string second = temp / "second";
    MakeFolder(first);
    MakeFolder(second);
    WriteFile(SettingsBesideProgram(), "[Logfile Path]\nDir=" + first + "\n");
    // The settings code has now read `first`. The save has to write the folder it is given, not
    // the one it found.
    ASSERT_EQ(settings::FindLogFolder(), first);
    settings::SaveLogFolder(second);
    ResetState();
    EXPECT_EQ(settings::FindLogFolder(), second);
}

TEST_F(LogFolder, SaveOfNoFolderKeepsTheSavedOne) {
    // A folder that is not there at the moment, such as one on a drive not plugged in. The program
    // then has no folder to save, and "" must not wipe out the setting, which may be good again
    // next time.
    const std::string before = "[Logfile Path]\nDir=/media/usb/logs\n";
    WriteFile(SettingsBesideProgram(), before);
    settings::FindLogFolder();
    settings::SaveLogFolder("");
    EXPECT_EQ(ReadFile(SettingsBesideProgram()), before);
}

TEST_F(LogFolder, SaveWithoutFindStillFindsTheFile) {
    // No FindLogFolder before it, so the save has to settle on the settings file by itself.
    settings::SaveLogFolder("/x");
    EXPECT_EQ(settings::IniFilePath(), SettingsInConfig());
    EXPECT_EQ(ReadFile(SettingsInConfig()), "[Logfile Path]\nDir=/x\n");
    ResetState();
    // An empty file beside the program is enough to draw the settings there, even though the one
    // in the configuration folder exists by now. The section is added to it.
    WriteFile(SettingsBesideProgram(), "");
    settings::SaveLogFolder("/y");
    EXPECT_EQ(ReadFile(SettingsBesideProgram()), "[Logfile Path]\nDir=/y\n");
}

TEST_F(LogFolder, WithoutAFileBesideTheProgramSettingsGoToTheConfigFolderMadeOnFirstSave) {
    EXPECT_EQ(settings::FindLogFolder(), "");
    EXPECT_EQ(settings::IniFilePath(), SettingsInConfig());
    // Looking for a folder must not create the configuration folder; the first save does that.
    EXPECT_FALSE(testing_support::PathExists(temp / "home/.config"));

    const std::string shown = temp / "picked in the tree";
    MakeFolder(shown);
    settings::SaveLogFolder(shown);
    EXPECT_EQ(ReadFile(SettingsInConfig()), "[Logfile Path]\nDir=" + shown + "\n");
    for (const char* made : {"home/.config", "home/.config/battlelog"}) {
        struct stat st {};
        ASSERT_EQ(::stat((temp / made).c_str(), &st), 0) << made;
        // The mask leaves only the permission bits of the mode. Both folders made on the way are
        // to be open to their owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }

    // From here on it is a second start, which must find the saved folder without a message.
    ResetState();
    messages.clear();
    EXPECT_EQ(settings::FindLogFolder(), shown);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(LogFolder, XdgConfigHomeIsUsedWhenAbsolute) {
    {
        const ScopedEnv xdg("XDG_CONFIG_HOME", temp / "xdg");
        // The state is not reset between the two searches, so this also shows that the environment
        // is read anew each time.
        settings::FindLogFolder();
        EXPECT_EQ(settings::IniFilePath(), temp / "xdg/battlelog/LogPath.INI");
    }
    // The XDG rules have a relative path ignored, so the settings go to .config in the home
    // folder, as if the variable were not set.
    const ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    settings::FindLogFolder();
    EXPECT_EQ(settings::IniFilePath(), SettingsInConfig());
}

struct BesideCase {
    const char* name;
    std::function<void(const std::string& path)> make; // makes LogPath.INI beside the program
    bool usedThere;
};

void PrintTo(const BesideCase& c, std::ostream* os) {
    *os << c.name;
}

class WhatIsBesideTheProgram : public LogFolder,
                               public ::testing::WithParamInterface<BesideCase> {};

// A settings file beside the program keeps the settings there; anything
// else of that name is passed over, and is never read or written, nor
// waited for: the save goes to the configuration folder instead.
TEST_P(WhatIsBesideTheProgram, DecidesWhereTheSettingsAreKept) {
    const BesideCase& c = GetParam();
    c.make(SettingsBesideProgram());
    const std::string shown = temp / "shown";
    // Opening a fifo can wait for its other end without limit, so this runs in a child process.
    // What the child keeps in memory is lost to us, messages included; the checks below therefore
    // look at files only.
    EXPECT_EQ(testing_support::RunInChild([&shown] {
                  settings::FindLogFolder();
                  settings::SaveLogFolder(shown);
                  return true;
              }),
              testing_support::ChildEnd::True);
    const std::string expected = "[Logfile Path]\nDir=" + shown + "\n";
    if (c.usedThere) {
        EXPECT_EQ(ReadFile(SettingsBesideProgram()), expected);
        EXPECT_FALSE(testing_support::PathExists(SettingsInConfig()));
    } else {
        EXPECT_EQ(ReadFile(SettingsInConfig()), expected);
        // Where the dangling link points. Opening the link for writing would create this file, so
        // its absence shows that the link was not followed. For the other cases this holds anyway.
        EXPECT_FALSE(testing_support::PathExists(temp / "elsewhere.ini"));
    }
}

// The first two are regular files, directly or through a link, and take the settings. The others
// have the right name but are no files that could be read and written.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhatIsBesideTheProgram,
    ::testing::Values(
        BesideCase{"EmptyFile", [](const std::string& path) { WriteFile(path, ""); }, true},
        BesideCase{"LinkToAFile",
                   [](const std::string& path) {
                       WriteFile(path + ".real", "");
                       std::filesystem::create_symlink(path + ".real", path);
                   },
                   true},
        BesideCase{"Fifo", [](const std::string& path) { testing_support::MakeFifo(path); }, false},
        BesideCase{"DanglingLink",
                   [](const std::string& path) {
                       const std::string folder = std::filesystem::path(path).parent_path();
                       // Leads out of the program folder into the temporary folder, to the
                       // elsewhere.ini that the test looks for.
                       std::filesystem::create_symlink(folder + "/../elsewhere.ini", path);
                   },
                   false},
        BesideCase{"Folder", [](const std::string& path) { MakeFolder(path); }, false}),
    [](const ::testing::TestParamInfo<BesideCase>& info) { return info.param.name; });

TEST_F(LogFolder, AFifoOrDanglingLinkInTheConfigFolderIsLeftAloneAndNothingBlocks) {
    // The same obstacles in the second place. There is nowhere further to turn to, so the save has
    // to give up without a trace.
    testing_support::MakeFifo(SettingsInConfig());
    EXPECT_EQ(testing_support::RunInChild([] {
                  settings::FindLogFolder();
                  settings::SaveLogFolder("/x");
                  return true;
              }),
              testing_support::ChildEnd::True);
    EXPECT_TRUE(std::filesystem::is_fifo(SettingsInConfig()));

    // The fifo has to go first, as create_symlink fails if the name is taken.
    std::filesystem::remove(SettingsInConfig());
    std::filesystem::create_symlink(temp / "elsewhere.ini", SettingsInConfig());
    settings::SaveLogFolder("/x");
    EXPECT_FALSE(testing_support::PathExists(temp / "elsewhere.ini"));
    // The link itself must stay too: it may be neither followed nor replaced by a new file.
    EXPECT_TRUE(std::filesystem::is_symlink(SettingsInConfig()));
}

TEST_F(LogFolder, ASaveThatCannotBeWrittenWholeLeavesNoFile) {
    // In a child, because the size limit and the ignored signal hold for the whole process and
    // would spoil the tests that follow.
    EXPECT_EQ(testing_support::RunInChild([] {
                  // Writes to files fail past 8 bytes, as on a full disk.
                  std::signal(SIGXFSZ, SIG_IGN);
                  // Soft and hard limit in bytes. "[Logfile Path]" alone has 14 characters, so the
                  // write breaks off within the first line. With the signal ignored it fails with
                  // an error instead of ending the process.
                  const rlimit full{8, 8};
                  ::setrlimit(RLIMIT_FSIZE, &full);
                  settings::SaveLogFolder("/a/folder/with/a/long/name");
                  return true;
              }),
              testing_support::ChildEnd::True);
    // A file cut short would be taken for the settings at the next start, so nothing may remain in
    // either place.
    EXPECT_FALSE(testing_support::PathExists(SettingsBesideProgram()));
    EXPECT_FALSE(testing_support::PathExists(SettingsInConfig()));
}

TEST_F(LogFolder, AReadOnlyProgramFolderWithAWritableFileStillSavesThere) {
    // Permission bits do not hold root back, so the folder would not really be read-only.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write any folder, so the case cannot be shown here";
    }
    WriteFile(SettingsBesideProgram(), "[Logfile Path]\r\nDir=/old\r\n");
    ::chmod(programFolder.c_str(), 0555);
    // With mode 0555 no file can be made or renamed in the folder, while the settings file itself
    // stays writable. The save must therefore write into that file and not put a new one in its
    // place.
    settings::FindLogFolder();
    // The mode is put back right after this, before the check, since the temporary folder could
    // not be emptied otherwise.
    settings::SaveLogFolder("/new");
    ::chmod(programFolder.c_str(), 0755);
    EXPECT_EQ(ReadFile(SettingsBesideProgram()), "[Logfile Path]\r\nDir=/new\r\n");
}

} // namespace
