// The program's path strings and std::filesystem: the one conversion each
// way, joining and splitting in the system's separator, and the user's
// folders and environment read whole.
#include "platform/Paths.h"

#include "TempDir.h"
#include "platform/FileSystem.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// "Þórir Zoë Łódź 日本" in UTF-8: Latin-1, beyond Latin-1, and beyond the
// Basic Multilingual Plane's scripts of one code page.
const std::string kName = "\xc3\x9e\xc3\xb3rir Zo\xc3\xab \xc5\x81\xc3\xb3"
                          "d\xc5\xba \xe6\x97\xa5\xe6\x9c\xac";

// Makes a folder and a file with such names, then lists them back from the disk, so both
// directions of the conversion are compared with the original bytes.
TEST(PathsTest, AStringBecomesAPathAndComesBackTheSame) {
    const TempDir dir;
    const std::string folder = JoinPath(Utf8(dir.path()), kName);
    // The result is true only if a new folder was made, so a name that was already there also
    // stops the test.
    ASSERT_TRUE(fs::create_directory(FsPath(folder)));
    const std::string log = JoinPath(folder, kName + ".log");
    // The temporary stream closes at the end of this statement, so the file is on the disk before
    // the checks look for it.
    std::ofstream(FsPath(log)) << "x";
    EXPECT_TRUE(FileExists(log));
    EXPECT_TRUE(FolderExists(folder));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FsPath(folder))) {
        names.push_back(Utf8(entry.path().filename()));
        // The iterator builds each entry from the folder it was given plus the name, so the whole
        // path must equal what JoinPath made.
        EXPECT_EQ(Utf8(entry.path()), log);
    }
    EXPECT_EQ(names, std::vector<std::string>{kName + ".log"});
    // Nothing else was made beside it under a name of another code page.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        beside.push_back(Utf8(entry.path().filename()));
    }
    EXPECT_EQ(beside, std::vector<std::string>{kName});
}

#ifndef _WIN32
// A Linux file name is a plain run of bytes. If the conversion rejected or replaced bytes that are
// not UTF-8, a file with such a name could no longer be opened.
TEST(PathsTest, OnLinuxAnyBytesAreAName) {
    const std::string bytes = "/tmp/caf\xe9\xff.log"; // not UTF-8
    EXPECT_EQ(FsPath(bytes).native(), bytes);
    EXPECT_EQ(Utf8(FsPath(bytes)), bytes);
}
#endif

// JoinPath adds a separator only where the folder lacks one, and none after an empty folder: ""
// and "1v1.log" give "1v1.log", not a path at the root. SplitPath drops the separator between the
// parts but keeps that of a root, so "/1v1.log" gives "/" and "1v1.log", while "/logs/" gives
// "/logs" and an empty name.
TEST(PathsTest, JoinAndSplitUseTheSystemsSeparator) {
    struct Case {
        std::string folder, name, joined;
    };
#ifdef _WIN32
    // Slashes in both parts turn into backslashes, unlike in the splits below, where "C:/logs"
    // keeps its slash.
    const std::vector<Case> joins = {
        {"C:\\logs", "1v1.log", "C:\\logs\\1v1.log"},
        {"C:\\logs\\", "1v1.log", "C:\\logs\\1v1.log"},
        {"C:/Games/MTW/logfiles", "a/b.log", "C:\\Games\\MTW\\logfiles\\a\\b.log"},
        // The registry's "Path" ends in "\": the doubled separator stays.
        {"C:\\Games\\MTW\\\\logfiles", "1v1.log", "C:\\Games\\MTW\\\\logfiles\\1v1.log"},
        {"", "1v1.log", "1v1.log"},
    };
#else
    const std::vector<Case> joins = {
        {"/logs", "1v1.log", "/logs/1v1.log"},
        {"/logs/", "1v1.log", "/logs/1v1.log"},
        {"/a\\b", "c.log", "/a\\b/c.log"}, // "\" is a character of a name here
        {"", "1v1.log", "1v1.log"},
    };
#endif
    for (const Case& c : joins) {
        EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
    }

    struct Split {
        std::string path, folder, name;
    };
#ifdef _WIN32
    const std::vector<Split> splits = {
        {"C:\\logs\\1v1.log", "C:\\logs", "1v1.log"},
        {"C:\\1v1.log", "C:\\", "1v1.log"},
        {"C:/logs/" + kName, "C:/logs", kName},
        {"\\\\server\\share\\x.log", "\\\\server\\share", "x.log"},
        {"1v1.log", "", "1v1.log"},
        {"C:\\logs\\", "C:\\logs", ""},
    };
#else
    const std::vector<Split> splits = {
        {"/logs/1v1.log", "/logs", "1v1.log"},
        {"/1v1.log", "/", "1v1.log"},
        {"/logs/" + kName, "/logs", kName},
        {"1v1.log", "", "1v1.log"},
        {"/logs/", "/logs", ""},
    };
#endif
    for (const Split& s : splits) {
        EXPECT_EQ(SplitPath(s.path), std::make_pair(s.folder, s.name)) << s.path;
    }
}

TEST(PathsTest, AnAbsolutePathKeepsItsNamesAndHasOneSeparator) {
    const TempDir dir;
    const std::string folder = JoinPath(Utf8(dir.path()), kName);
    ASSERT_TRUE(fs::create_directory(FsPath(folder)));
    // The working folder belongs to the whole process. It is put back before `dir` goes away,
    // since Windows does not remove a folder that is some process's working folder.
    const fs::path before = fs::current_path();
    fs::current_path(FsPath(folder));
    // Asked of the system instead of reusing `folder`, because the temporary folder may be reached
    // through a link and the system then reports the resolved path.
    const std::string here = Utf8(fs::current_path());
    const std::string absolute = AbsolutePath("1v1.log");
    fs::current_path(before);
    EXPECT_EQ(absolute, JoinPath(here, "1v1.log"));
    // Guards against both sides of the comparison above losing the name in the same way.
    EXPECT_NE(absolute.find(kName), std::string::npos) << absolute;
    EXPECT_TRUE(IsAbsolutePath(absolute));
    EXPECT_FALSE(IsAbsolutePath("1v1.log"));
#ifdef _WIN32
    EXPECT_EQ(absolute.find('/'), std::string::npos) << absolute;
    // Each slash is turned, but nothing is merged or trimmed: the doubled separator and the
    // trailing one stay.
    EXPECT_EQ(NativePath("C:/Games/MTW\\\\logfiles/"), "C:\\Games\\MTW\\\\logfiles\\");
#endif
}

#ifdef _WIN32
// Sets an environment variable through the UTF-16 environment for the
// test's lifetime.
class WideVariable {
public:
    WideVariable(const wchar_t* name, const std::string& utf8) : name_(name) {
        ::SetEnvironmentVariableW(name_, FsPath(utf8).c_str());
    }
    // A null value removes the variable from the environment.
    ~WideVariable() { ::SetEnvironmentVariableW(name_, nullptr); }
    // A copy would remove the variable when it went, while the first object still counts on it.
    WideVariable(const WideVariable&) = delete;
    WideVariable& operator=(const WideVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const wchar_t* name_;
};

TEST(PathsTest, OnWindowsTheUsersFoldersComeWholeFromAProfileBeyondTheCodePage) {
    const std::string local = "C:\\users\\" + kName + "\\AppData\\Local";
    const std::string roaming = "C:\\users\\" + kName + "\\AppData\\Roaming";
    const WideVariable localAppData(L"LOCALAPPDATA", local);
    const WideVariable appData(L"APPDATA", roaming);
    const WideVariable other(L"BATTLELOG_TEST_NAME", kName);
    EXPECT_EQ(EnvironmentVariable("BATTLELOG_TEST_NAME"), kName);
    // An unset variable gives no value at all, which keeps it apart from one that is set.
    EXPECT_EQ(EnvironmentVariable("BATTLELOG_TEST_UNSET"), std::nullopt);
    // The two folders differ in their last part, so taking one variable for the other would show.
    EXPECT_EQ(UserCacheFolder(), local);
    EXPECT_EQ(UserConfigFolder(), roaming);
}
#endif

} // namespace
} // namespace platform
