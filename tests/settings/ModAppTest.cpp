#include "settings/modApp.h"

#include "TestSupport.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "settings/Module_INI.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::FakeWinePrefix;
using testing_support::MakeFolder;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing_support::WriteFile;

const platform::Message kCannotFind{"Cannot find MTW folder", "Battle Log Viewer",
                                    platform::MessageIcon::None};

// A program folder, a home folder and a Wine prefix, all in a temporary folder.
class LogFolder : public ::testing::Test {
protected:
    void SetUp() override {
        MakeFolder(programFolder);
        MakeFolder(temp / "home");
        SetProgramFolder(programFolder);
        ResetState();
    }
    void TearDown() override {
        platform::SetProgramFolderOverride(std::nullopt);
        ResetState();
    }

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
        FakeWinePrefix prefix(temp / "prefix");
        if (!gameFolder.empty()) {
            MakeFolder(prefix.DriveC(gameFolder + "/logfiles"));
        }
        return prefix;
    }
    // The folder FindLogFolder gives for drive_c/`relative`.
    std::string InDriveC(const std::string& relative) const {
        return std::filesystem::canonical(temp / "prefix/drive_c").string() + "/" + relative;
    }
    std::string SettingsBesideProgram() const { return programFolder + "/LogPath.INI"; }

    TempFolder temp;
    const std::string programFolder = temp / "bin";
    ScopedEnv home{"HOME", temp / "home"};
    ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv winePrefix{"WINEPREFIX", temp / "prefix"};
    platform::MessageCapture messages;
};

TEST_F(LogFolder, SavedFolderIsUsedWhenItExists) {
    const std::string saved = temp / "my logs";
    MakeFolder(saved);
    MakePrefix();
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
    MakePrefix().SetGamePath("\"C:\\\\Games\\\\MTW\"");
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
    EXPECT_FALSE(testing_support::PathExists(SettingsBesideProgram()));

    settings::SaveLogFolder(folder);
    EXPECT_EQ(ReadFile(SettingsBesideProgram()), "[Logfile Path]\nDir=" + folder + "\n");
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(LogFolder, NoSettingAndNoGameShowsTheMessageOnce) {
    EXPECT_EQ(settings::FindLogFolder(), "");
    EXPECT_EQ(messages.messages(), std::vector<platform::Message>{kCannotFind});
}

TEST_F(LogFolder, DefaultPrefixIsDotWineInHome) {
    const ScopedEnv noPrefix("WINEPREFIX", std::nullopt);
    FakeWinePrefix prefix(temp / "home/.wine");
    MakeFolder(prefix.DriveC("Games/MTW/logfiles"));
    prefix.SetGamePath("\"C:\\\\Games\\\\MTW\"");
    EXPECT_EQ(settings::FindLogFolder(),
              std::filesystem::canonical(prefix.DriveC("")).string() + "/Games/MTW/logfiles");
}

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

class GameRegistry : public LogFolder, public ::testing::WithParamInterface<RegistryCase> {};

TEST_P(GameRegistry, FindsTheLogfilesFolderOrSaysSo) {
    const RegistryCase& c = GetParam();
    MakePrefix(c.onDisk).SetGamePath(c.data, c.wow64);
    const std::string folder = settings::FindLogFolder();
    if (c.found) {
        EXPECT_EQ(folder, InDriveC(c.onDisk + "/logfiles"));
        EXPECT_TRUE(messages.messages().empty());
    } else {
        EXPECT_EQ(folder, "");
        EXPECT_EQ(messages.messages(), std::vector<platform::Message>{kCannotFind});
    }
}

// "C:\" and a name of `length` characters in Windows-1252, the first "é".
std::string LongName(std::size_t length) {
    return "\xC3\xA9" + std::string(length - 1, 'a');
}
std::string LongValue(std::size_t length) {
    return "\"C:\\\\\\x00e9" + std::string(length - 1, 'a') + "\"";
}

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
    prefix.SetSystemReg(
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\Medieval_TW.exe] 1\n"
        "\"Path\"=\"C:\\\\Games\\\\MTW\"\n\n"
        "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
        "Paths\\\\Medieval_TW.exe] 2\n"
        "\"Path\"=\"C:\\\\Old\\\\Removed\"\n");
    EXPECT_EQ(settings::FindLogFolder(), InDriveC("Games/MTW/logfiles"));
}

TEST_F(LogFolder, NoRegistryFileOrNoPrefixSaysSo) {
    MakePrefix();
    EXPECT_EQ(settings::FindLogFolder(), "");
    const ScopedEnv elsewhere("WINEPREFIX", temp / "no such prefix");
    EXPECT_EQ(settings::FindLogFolder(), "");
    EXPECT_EQ(messages.messages(), (std::vector<platform::Message>{kCannotFind, kCannotFind}));
}

TEST_F(LogFolder, SaveKeepsTheRestOfTheFile) {
    const std::string before = "; Battle Log Viewer\r\n[Window]\r\nLeft=10\r\n\r\n"
                               "[Logfile Path]\r\nDir=/old\r\nNote=kept\r\n";
    WriteFile(SettingsBesideProgram(), before);
    settings::FindLogFolder();
    messages.clear();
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
    ASSERT_EQ(settings::FindLogFolder(), first);
    settings::SaveLogFolder(second);
    ResetState();
    EXPECT_EQ(settings::FindLogFolder(), second);
}

TEST_F(LogFolder, SaveOfNoFolderKeepsTheSavedOne) {
    const std::string before = "[Logfile Path]\nDir=/media/usb/logs\n";
    WriteFile(SettingsBesideProgram(), before);
    settings::FindLogFolder();
    settings::SaveLogFolder("");
    EXPECT_EQ(ReadFile(SettingsBesideProgram()), before);
}

TEST_F(LogFolder, SaveWithoutFindStillFindsTheFile) {
    settings::SaveLogFolder("/x");
    EXPECT_EQ(settings::IniFilePath(), SettingsBesideProgram());
    EXPECT_EQ(ReadFile(SettingsBesideProgram()), "[Logfile Path]\nDir=/x\n");
}

// A program folder that cannot be written (here: a path below a regular
// file, which no user can make into a folder, root included).
class UnwritableProgramFolder : public LogFolder {
protected:
    void SetUp() override {
        LogFolder::SetUp();
        WriteFile(temp / "usr", "not a folder");
        SetProgramFolder(temp / "usr/bin");
    }
};

TEST_F(UnwritableProgramFolder, SettingsGoToTheConfigFolderMadeOnFirstSave) {
    const std::string expected = temp / "home/.config/battlelog/LogPath.INI";
    EXPECT_EQ(settings::FindLogFolder(), "");
    EXPECT_EQ(settings::IniFilePath(), expected);
    EXPECT_FALSE(testing_support::PathExists(temp / "home/.config"));

    const std::string shown = temp / "picked in the tree";
    MakeFolder(shown);
    settings::SaveLogFolder(shown);
    EXPECT_EQ(ReadFile(expected), "[Logfile Path]\nDir=" + shown + "\n");
    struct stat st {};
    ASSERT_EQ(::stat((temp / "home/.config/battlelog").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ResetState();
    messages.clear();
    EXPECT_EQ(settings::FindLogFolder(), shown);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(UnwritableProgramFolder, XdgConfigHomeIsUsedWhenAbsolute) {
    {
        const ScopedEnv xdg("XDG_CONFIG_HOME", temp / "xdg");
        settings::FindLogFolder();
        EXPECT_EQ(settings::IniFilePath(), temp / "xdg/battlelog/LogPath.INI");
    }
    const ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    settings::FindLogFolder();
    EXPECT_EQ(settings::IniFilePath(), temp / "home/.config/battlelog/LogPath.INI");
}

TEST_F(LogFolder, ReadOnlyProgramFolderUsesTheConfigFolderUnlessTheFileIsThere) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write any folder; UnwritableProgramFolder covers the fallback";
    }
    ::chmod(programFolder.c_str(), 0555);
    settings::FindLogFolder();
    EXPECT_EQ(settings::IniFilePath(), temp / "home/.config/battlelog/LogPath.INI");

    ::chmod(programFolder.c_str(), 0755);
    WriteFile(SettingsBesideProgram(), "");
    ::chmod(programFolder.c_str(), 0555);
    settings::FindLogFolder();
    EXPECT_EQ(settings::IniFilePath(), SettingsBesideProgram());
    ::chmod(programFolder.c_str(), 0755);
}

} // namespace
