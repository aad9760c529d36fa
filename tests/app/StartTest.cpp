// Where the viewer starts from the path on its command line: a folder or a
// log named beyond ASCII opens, in the system's separators; a path that
// names neither is said whole.
#include "Start.h"

#include "TempDir.h"
#include "platform/Paths.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace app {
namespace {

namespace fs = std::filesystem;

const std::string kName = "\xc3\x9e\xc3\xb3rir Zo\xc3\xab \xc5\x81\xc3\xb3"
                          "d\xc5\xba \xe6\x97\xa5\xe6\x9c\xac"; // "Þórir Zoë Łódź 日本"

TEST(StartTest, AFolderOrALogNamedBeyondAsciiIsWhereTheViewerStarts) {
    const testsupport::TempDir dir;
    const std::string folder = platform::JoinPath(platform::Utf8(dir.path()), kName);
    ASSERT_TRUE(fs::create_directory(platform::FsPath(folder)));
    const std::string log = platform::JoinPath(folder, "\xc5\x81\xc3\xb3"
                                                       "d\xc5\xba 2v2.log");
    std::ofstream(platform::FsPath(log)) << "x";

    std::string error;
    const std::optional<StartPlace> atFolder = ResolveStartPath(folder, error);
    ASSERT_TRUE(atFolder.has_value()) << error;
    EXPECT_EQ(atFolder->folder, folder);
    EXPECT_EQ(atFolder->log, "");

    const std::optional<StartPlace> atLog = ResolveStartPath(log, error);
    ASSERT_TRUE(atLog.has_value()) << error;
    EXPECT_EQ(atLog->folder, folder);
    EXPECT_EQ(atLog->log, log);

#ifdef _WIN32
    // Given with "/", as Explorer never does but a user may: shown with "\".
    std::string forward = log;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    const std::optional<StartPlace> slashed = ResolveStartPath(forward, error);
    ASSERT_TRUE(slashed.has_value()) << error;
    EXPECT_EQ(slashed->log, log);
    EXPECT_EQ(slashed->folder.find('/'), std::string::npos);
#endif
}

TEST(StartTest, APathThatNamesNothingIsSaidWhole) {
    const testsupport::TempDir dir;
    const std::string missing = platform::JoinPath(platform::Utf8(dir.path()), kName);
    std::string error;
    EXPECT_FALSE(ResolveStartPath(missing, error).has_value());
    EXPECT_EQ(error, "no such folder or file: " + missing);
    EXPECT_FALSE(ResolveStartPath("", error).has_value());
}

TEST(StartTest, OnlyAPlatformWithAScreenGetsABox) {
    EXPECT_TRUE(PlatformShowsWindows("windows"));
    EXPECT_TRUE(PlatformShowsWindows("xcb"));
    EXPECT_TRUE(PlatformShowsWindows("wayland"));
    EXPECT_FALSE(PlatformShowsWindows("offscreen"));
    EXPECT_FALSE(PlatformShowsWindows("minimal"));
}

} // namespace
} // namespace app
