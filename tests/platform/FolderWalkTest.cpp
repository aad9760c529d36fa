// A walk through a folder tree: the order of the folders, links followed
// only inside the tree and once, loops, paths longer than the system takes
// at once, trees deeper than the folders it holds open, and folders that
// cannot be read.
#include "platform/FolderWalk.h"

#include "TempDir.h"
#include "platform/FileStamp.h"
#include "platform/FileSystem.h"
#include "platform/Processors.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <vector>
#ifdef _WIN32
#include "platform/WindowsFiles.h"

#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using Names = std::vector<std::string>;

struct Walked {
    std::vector<WalkedFolder> folders;
    std::vector<WalkProblem> problems;
    bool completed = false;

    // Every log met, by its path below `top`.
    Names logs(const std::string& top) const {
        Names all;
        for (const auto& folder : folders) {
            for (const auto& name : folder.logs) {
                all.push_back(JoinPath(folder.path, name).substr(top.size()));
            }
        }
        return all;
    }
};

Walked Walk(const std::string& top, WalkOptions options = {}) {
    Walked walked;
    walked.completed = WalkFolders(
        top, options, [&](WalkedFolder&& folder) { walked.folders.push_back(std::move(folder)); },
        [&](const WalkProblem& problem) { walked.problems.push_back(problem); });
    return walked;
}

std::string Sep(std::string path) {
    std::replace(path.begin(), path.end(), '/', kPathSeparator);
    return path;
}

TEST(FolderWalkTest, TakesEachFolderAfterItsParentInTheOrderOfTheirNames) {
    const TempDir dir;
    const std::string top = dir.path().string();
    for (const char* folder : {"sub/deeper", "Zed", ".hidden"}) {
        fs::create_directories(dir.path() / folder);
    }
    for (const char* file : {"b.log", "A.LOG", "notes.txt", "sub/c.log", "sub/deeper/d.log",
                             "Zed/e.log", ".hidden/f.log", ".g.log"}) {
        dir.write(file, "x");
    }
    ParallelFor pool(4);
    WalkOptions options;
    options.stamps = true;
    options.pool = &pool;
    const Walked walked = Walk(top, options);
    ASSERT_TRUE(walked.completed);
    EXPECT_TRUE(walked.problems.empty());
    ASSERT_EQ(walked.folders.size(), 4U);
    const Names paths = {top, JoinPath(top, "Zed"), JoinPath(top, "sub"),
                         JoinPath(JoinPath(top, "sub"), "deeper")};
    const std::vector<std::size_t> depths = {0, 1, 1, 2};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(walked.folders[i].path, paths[i]);
        EXPECT_EQ(walked.folders[i].depth, depths[i]) << paths[i];
    }
    EXPECT_EQ(walked.logs(top), (Names{Sep("/A.LOG"), Sep("/b.log"), Sep("/Zed/e.log"),
                                       Sep("/sub/c.log"), Sep("/sub/deeper/d.log")}));
    for (const auto& folder : walked.folders) {
        ASSERT_EQ(folder.stamps.size(), folder.logs.size());
        for (std::size_t i = 0; i < folder.logs.size(); ++i) {
            EXPECT_EQ(folder.stamps[i], RegularFileStamp(JoinPath(folder.path, folder.logs[i])));
            EXPECT_TRUE(folder.stamps[i].has_value());
        }
    }

    options.recursive = false;
    EXPECT_EQ(Walk(top, options).logs(top), (Names{Sep("/A.LOG"), Sep("/b.log")}));

    // The folder given must be there; below it, what cannot be read is named.
    EXPECT_THROW(Walk(dir / "missing"), std::system_error);
    EXPECT_THROW(Walk(dir / "b.log"), std::system_error);
    EXPECT_THROW(Walk(""), std::system_error);
}

// The stamps are each log's own, over more logs than one thread's share,
// with a broken link and a folder named like a log among them.
TEST(FolderWalkTest, StampsAreEachLogsOwnOnOneThreadOrMany) {
    const TempDir dir;
    for (int i = 0; i < 700; ++i) {
        dir.write("battle-" + std::to_string(i) + ".log",
                  std::string(static_cast<std::size_t>(i % 50), 'x'));
    }
    fs::create_directories(dir.path() / "sub.log");
#ifndef _WIN32
    fs::create_symlink(dir.path() / "missing", dir.path() / "broken.log");
    fs::create_symlink(dir.path() / "battle-7.log", dir.path() / "link.log");
#endif
    const FolderEntries plain = ReadFolderEntries(dir.path().string(), LogOrder::Bytes);
    for (const unsigned threads : {1U, 4U}) {
        ParallelFor pool(threads);
        WalkOptions options;
        options.recursive = false;
        options.stamps = true;
        options.pool = &pool;
        const Walked walked = Walk(dir.path().string(), options);
        ASSERT_EQ(walked.folders.size(), 1U);
        const WalkedFolder& folder = walked.folders[0];
        EXPECT_EQ(folder.logs, plain.logs);
        ASSERT_EQ(folder.stamps.size(), plain.logs.size());
        for (std::size_t i = 0; i < plain.logs.size(); ++i) {
            const auto expected = RegularFileStamp((dir.path() / plain.logs[i]).string());
            ASSERT_TRUE(expected) << plain.logs[i];
            EXPECT_EQ(folder.stamps[i], expected) << plain.logs[i];
        }
    }
}

// Packed, the names come back to back as listed, in pieces while the
// folder is read when asked: every log once, each piece of a folder but its
// last saying that more follow.
TEST(FolderWalkTest, PackedNamesComeWholeOrInPiecesEveryLogOnce) {
    const TempDir dir;
    for (int i = 0; i < 25; ++i) {
        dir.write("battle-" + std::to_string(i) + ".log", "x");
    }
    dir.write("notes.txt", "x");
    fs::create_directories(dir.path() / "sub");
    dir.write("sub/a.log", "x");
    const std::string top = dir.path().string();
    const Names expected = Walk(top).logs(top);
    for (const std::size_t piece :
         {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{25}}) {
        WalkOptions options;
        options.packed = true;
        options.piece = piece;
        const Walked walked = Walk(top, options);
        Names all;
        for (std::size_t f = 0; f < walked.folders.size(); ++f) {
            const WalkedFolder& folder = walked.folders[f];
            EXPECT_TRUE(folder.logs.empty());
            EXPECT_TRUE(piece == 0 || folder.count <= piece) << piece;
            const bool last =
                f + 1 == walked.folders.size() || walked.folders[f + 1].path != folder.path;
            EXPECT_EQ(folder.more, !last) << piece << " " << folder.path;
            std::size_t count = 0;
            for (std::size_t at = 0; at < folder.names.size(); ++count) {
                const std::size_t end = folder.names.find('\0', at);
                ASSERT_NE(end, std::string::npos);
                all.push_back(
                    JoinPath(folder.path, folder.names.substr(at, end - at)).substr(top.size()));
                at = end + 1;
            }
            EXPECT_EQ(count, folder.count);
        }
        std::sort(all.begin(), all.end());
        Names sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(all, sorted) << piece;
    }
}

TEST(FolderWalkTest, WalksOfSeveralFoldersShareTheFoldersMet) {
    const TempDir dir;
    fs::create_directories(dir.path() / "a/b");
    dir.write("a/b/x.log", "x");
    SeenFolders seen;
    WalkOptions options;
    options.seen = &seen;
    EXPECT_EQ(Walk(dir / "a", options).folders.size(), 2U);
    EXPECT_TRUE(Walk(dir / "a/b", options).folders.empty()) << "met on the first walk";
}

TEST(FolderWalkTest, ACancelledWalkEndsAfterTheFolderInHand) {
    const TempDir dir;
    fs::create_directories(dir.path() / "a/b");
    std::atomic<bool> cancelled{false};
    WalkOptions options;
    options.cancelled = &cancelled;
    std::size_t folders = 0;
    const bool completed = WalkFolders(
        dir.path().string(), options,
        [&](WalkedFolder&&) {
            ++folders;
            cancelled = true;
        },
        [](const WalkProblem&) {});
    EXPECT_FALSE(completed);
    EXPECT_EQ(folders, 1U);
}

#ifdef _WIN32
// Past MAX_PATH on Windows: folders made and files written through the
// "\\?\" form, found by the walk, looked at and opened by their paths.
TEST(FolderWalkTest, ReachesLogsBeyondTheLongestPathWindowsTakesAsItStands) {
    const TempDir dir;
    const std::string top = dir.path().string();
    std::string bottom = top;
    std::vector<std::string> made;
    for (int i = 0; i < 8; ++i) {
        bottom = JoinPath(bottom, std::string(60, static_cast<char>('a' + i)));
        ASSERT_TRUE(::CreateDirectoryW(windows::ExtendedPath(bottom).c_str(), nullptr)) << i;
        made.push_back(bottom);
    }
    const std::string log = JoinPath(bottom, "deep.log");
    ASSERT_GT(log.size(), std::size_t{MAX_PATH});
    {
        windows::Handle file(::CreateFileW(windows::ExtendedPath(log).c_str(), GENERIC_WRITE, 0,
                                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file.valid());
        ASSERT_TRUE(windows::WriteAll(file.get(), "x"));
    }
    WalkOptions options;
    options.stamps = true;
    const Walked walked = Walk(top, options);
    EXPECT_TRUE(walked.problems.empty());
    ASSERT_EQ(walked.folders.size(), 9U);
    EXPECT_EQ(walked.folders.back().path, bottom);
    ASSERT_EQ(walked.folders.back().logs, Names{"deep.log"});
    ASSERT_TRUE(walked.folders.back().stamps[0].has_value());
    EXPECT_EQ(walked.folders.back().stamps[0]->size, 1U);
    PathKind kind = PathKind::Unknown;
    const int fd = OpenFileForReading(log, &kind, nullptr);
    ASSERT_GE(fd, 0);
    char byte = 0;
    EXPECT_EQ(::_read(fd, &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
    ::_close(fd);
    // Taken down by hand: not every remover reaches so far.
    ::DeleteFileW(windows::ExtendedPath(log).c_str());
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        ::RemoveDirectoryW(windows::ExtendedPath(*it).c_str());
    }
}
#endif

#ifndef _WIN32

// Makes `levels` folders named `name`, each inside the last, below `top`,
// through descriptors (their paths may be too long for the system), with
// `log` at the bottom holding "x"; returns the bottom folder's path.
std::string MakeChain(const std::string& top, const std::string& name, int levels,
                      const std::string& log) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string path = top;
    for (int i = 0; i < levels && fd >= 0; ++i) {
        ::mkdirat(fd, name.c_str(), 0700);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        path += "/" + name;
    }
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot make a chain of folders");
    }
    const int file = ::openat(fd, log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool written = file >= 0 && ::write(file, "x", 1) == 1;
    ::close(file);
    ::close(fd);
    if (!written) {
        throw std::runtime_error("cannot write " + log);
    }
    return path;
}

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

TEST(FolderWalkTest, FollowsALinkToAFolderOnlyInsideTheTreeAndOnce) {
    // A Wine prefix: one drive links back into the prefix, another to the
    // whole disk. Beside it a link out of the tree, and loops.
    const TempDir dir;
    const TempDir elsewhere;
    elsewhere.write("outside.log", "x");
    const fs::path prefix = dir.path() / "prefix";
    fs::create_directories(prefix / "dosdevices");
    fs::create_directories(prefix / "drive_c/logs");
    dir.write("prefix/drive_c/logs/a.log", "x");
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices/c:");
    fs::create_directory_symlink("/", prefix / "dosdevices/z:");
    fs::create_directory_symlink(elsewhere.path(), prefix / "away");
    fs::create_directory_symlink("..", prefix / "drive_c/logs/up");
    fs::create_directory_symlink("loop", prefix / "drive_c/loop"); // leads nowhere
    fs::create_directory_symlink(prefix / "drive_c/logs", prefix / "shortcut");

    for (const fs::path& top : {dir.path(), prefix, prefix / "dosdevices"}) {
        const Walked walked = Walk(top.string());
        EXPECT_TRUE(walked.problems.empty()) << top;
        const Names logs = walked.logs(top.string());
        // Through "c:" for the walk of "dosdevices": it leads inside "prefix"
        // but not inside "dosdevices", so that walk stays empty.
        EXPECT_EQ(logs.size(), top == prefix / "dosdevices" ? 0U : 1U) << top;
        for (const auto& folder : walked.folders) {
            EXPECT_EQ(folder.path.find("z:"), std::string::npos) << folder.path;
            EXPECT_EQ(folder.path.find("away"), std::string::npos) << folder.path;
        }
    }
    // The folder given may itself be a link, and the walk stays in what it
    // leads to.
    EXPECT_EQ(Walk((prefix / "dosdevices/c:").string()).logs((prefix / "dosdevices/c:").string()),
              Names{"/logs/a.log"});
}

TEST(FolderWalkTest, ReachesLogsBeyondTheLongestPathTheSystemTakes) {
    const TempDir dir;
    const std::string top = dir.path().string();
    const std::string bottom = MakeChain(top, std::string(200, 'd'), 30, "deep.log");
    ASSERT_GT(bottom.size(), 6000U);
    WalkOptions options;
    options.stamps = true;
    const Walked walked = Walk(top, options);
    EXPECT_TRUE(walked.problems.empty());
    ASSERT_EQ(walked.folders.size(), 31U);
    EXPECT_EQ(walked.folders.back().path, bottom);
    EXPECT_EQ(walked.folders.back().depth, 30U);
    ASSERT_EQ(walked.folders.back().logs, Names{"deep.log"});
    ASSERT_TRUE(walked.folders.back().stamps[0].has_value());
    EXPECT_EQ(walked.folders.back().stamps[0]->size, 1U);

    // And the log is looked at and opened by its whole path.
    const std::string log = bottom + "/deep.log";
    ASSERT_TRUE(RegularFileStamp(log).has_value());
    EXPECT_EQ(RegularFileStamp(log)->size, 1U);
    PathKind kind = PathKind::Unknown;
    const int fd = OpenFileForReading(log, &kind, nullptr);
    ASSERT_GE(fd, 0);
    char byte = 0;
    EXPECT_EQ(::read(fd, &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
    ::close(fd);
    EXPECT_LT(OpenFileForReading(bottom + "/missing.log", &kind, nullptr), 0);
    EXPECT_EQ(kind, PathKind::Missing);
}

TEST(FolderWalkTest, ATreeDeeperThanTheFoldersHeldOpenWithBranchesAtEveryLevel) {
    // Every level holds a leaf beside the way down, so that every folder on
    // the way keeps work for later: more than are held open at once.
    const TempDir dir;
    const std::string top = dir.path().string();
    constexpr int kLevels = 150;
    std::string path = top;
    for (int i = 0; i < kLevels; ++i) {
        fs::create_directory(path + "/leaf");
        std::ofstream(path + "/leaf/x.log") << "x";
        fs::create_directory(path + "/next");
        path += "/next";
    }
    const std::size_t before = OpenDescriptors();
    const Walked walked = Walk(top);
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_TRUE(walked.problems.empty());
    EXPECT_EQ(walked.folders.size(), std::size_t{2 * kLevels + 1});
    EXPECT_EQ(walked.logs(top).size(), std::size_t{kLevels});
    // Each leaf right after its parent, and before the way down goes on.
    for (std::size_t i = 1; i + 1 < walked.folders.size(); i += 2) {
        EXPECT_EQ(walked.folders[i].path, walked.folders[i - 1].path + "/leaf");
        EXPECT_EQ(walked.folders[i + 1].path, walked.folders[i - 1].path + "/next");
    }
}

TEST(FolderWalkTest, AFolderThatCannotBeReadIsNamedAndTheWalkGoesOn) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
    const TempDir dir;
    fs::create_directories(dir.path() / "a_locked/inner");
    fs::create_directories(dir.path() / "b_open");
    dir.write("b_open/x.log", "x");
    fs::permissions(dir.path() / "a_locked", fs::perms::none);
    const Walked walked = Walk(dir.path().string());
    fs::permissions(dir.path() / "a_locked", fs::perms::owner_all);
    ASSERT_EQ(walked.problems.size(), 1U);
    EXPECT_EQ(walked.problems[0].path, dir / "a_locked");
    EXPECT_EQ(walked.problems[0].error, std::errc::permission_denied);
    EXPECT_EQ(walked.logs(dir.path().string()), Names{"/b_open/x.log"});
}

#endif

} // namespace
} // namespace platform
