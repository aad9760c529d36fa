/*
 * Checks how a prefix folder is chosen from the environment and how a Windows path becomes a Linux
 * path inside it. The first test needs only environment variables; the others share a fixture that
 * lays out a throwaway prefix on disk, so that names are matched against real folders. An answer
 * is a full path, or nullopt when the path names no drive that can be mapped.
 */
#include "platform/WinePrefix.h"

#include "TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using platform::WinePrefix;
using testing_support::FakeWinePrefix;
using testing_support::MakeFolder;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

TEST(WinePrefixDefault, IsWinePrefixElseDotWineInHome) {
    // Stays set for the whole test, so the first block also shows that WINEPREFIX wins over HOME.
    const ScopedEnv home("HOME", "/home/player");
    {
        const ScopedEnv prefix("WINEPREFIX", "/games/mtw-prefix");
        EXPECT_EQ(WinePrefix::Default().Folder(), "/games/mtw-prefix");
        EXPECT_EQ(WinePrefix::Default().SystemRegistryFile(), "/games/mtw-prefix/system.reg");
    }
    // An empty WINEPREFIX must count as unset; taken as it stands, it would give an empty folder
    // name.
    for (const std::optional<std::string>& unset :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        const ScopedEnv prefix("WINEPREFIX", unset);
        EXPECT_EQ(WinePrefix::Default().Folder(), "/home/player/.wine");
    }
}

class ResolveWindowsPath : public ::testing::Test {
protected:
    void SetUp() override {
        MakeFolder(prefix.DriveC("Games/Medieval - Total War/Logfiles"));
        MakeFolder(prefix.DriveC("Program Files"));
    }
    // The expected paths are in resolved form, because the temporary folder may itself lie behind
    // a link. canonical() leaves no slash at the end, so `relative` must begin with "/" or be
    // empty, which gives drive_c itself.
    std::string InDriveC(const std::string& relative) const {
        return std::filesystem::canonical(prefix.DriveC("")).string() + relative;
    }

    // The order matters: members are built from top to bottom and each uses the one above it, and
    // the folder is removed last.
    TempFolder temp;
    FakeWinePrefix prefix{temp / "prefix"};
    WinePrefix wine{prefix.folder()};
};

TEST_F(ResolveWindowsPath, MapsTheDriveAndMatchesComponentsIgnoringCase) {
    const struct {
        const char* windows;
        std::string linux;
    } cases[] = {
        {"C:\\Games\\Medieval - Total War\\Logfiles", "/Games/Medieval - Total War/Logfiles"},
        {"c:\\GAMES\\medieval - total war\\logfiles", "/Games/Medieval - Total War/Logfiles"},
        {"C:\\Games\\\\Medieval - Total War\\\\logfiles\\", "/Games/Medieval - Total War/Logfiles"},
        {"C:/Games/./Medieval - Total War/../Medieval - Total War", "/Games/Medieval - Total War"},
        {"C:\\..\\..\\Games", "/Games"},
        {"C:\\", ""},
        // A missing component keeps its spelling, and so does what follows.
        {"C:\\Games\\Missing\\logfiles", "/Games/Missing/logfiles"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wine.ResolveWindowsPath(c.windows), InDriveC(c.linux)) << c.windows;
    }
}

TEST_F(ResolveWindowsPath, PrefersTheExactSpellingAndElseTheSmallestMatch) {
    MakeFolder(prefix.DriveC("Games/logfiles"));
    MakeFolder(prefix.DriveC("Games/LOGFILES"));
    EXPECT_EQ(wine.ResolveWindowsPath("C:\\Games\\logfiles"), InDriveC("/Games/logfiles"));
    // "LogFiles" fits both folders only when case is ignored; "LOGFILES" is the smaller, as "L"
    // (0x4C) sorts before "l" (0x6C).
    EXPECT_EQ(wine.ResolveWindowsPath("C:\\Games\\LogFiles"), InDriveC("/Games/LOGFILES"));
}

TEST_F(ResolveWindowsPath, MatchesAccentedLettersIgnoringCase) {
    MakeFolder(prefix.DriveC("M\xC3\xA9"
                             "di\xC3\xA9val"));
    EXPECT_EQ(wine.ResolveWindowsPath("C:\\M\xC3\x89"
                                      "DI\xC3\x89VAL"),
              InDriveC("/M\xC3\xA9"
                       "di\xC3\xA9val"));
}

TEST_F(ResolveWindowsPath, NeedsADriveLetterWithALink) {
    for (const char* path :
         {"D:\\Games", "Games\\MTW", "\\Games", "\\\\server\\share", "1:\\x", ""}) {
        EXPECT_EQ(wine.ResolveWindowsPath(path), std::nullopt) << path;
    }
    // Nothing was made at this path, so even C: has no link to follow.
    EXPECT_EQ(WinePrefix(temp / "absent").ResolveWindowsPath("C:\\Games"), std::nullopt);
}

} // namespace
