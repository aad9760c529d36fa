// Which paths count as an existing file or folder.
#include "platform/FileSystem.h"

#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#ifdef _WIN32
#include <io.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

class FileSystemTest : public testing::Test {
protected:
    void SetUp() override {
        file_ = dir_.write("battle.log", "x");
        fs::create_directory(dir_ / "folder");
    }

    TempDir dir_;
    std::string file_;
};

TEST_F(FileSystemTest, APlainFileExistsAndIsNoFolder) {
    EXPECT_TRUE(FileExists(file_));
    EXPECT_FALSE(FolderExists(file_));
    // A size of zero must not be taken for a missing file.
    EXPECT_TRUE(FileExists(dir_.write("empty.log", "")));
}

TEST_F(FileSystemTest, AFolderExistsAndIsNoFile) {
    EXPECT_TRUE(FolderExists(dir_ / "folder"));
    EXPECT_FALSE(FileExists(dir_ / "folder"));
    // A trailing separator is fine after a folder, while the same ending after a file's name makes
    // the path fail.
    EXPECT_TRUE(FolderExists(dir_ / "folder/"));
    // The root has no last name to look at, so a check built on the parent folder and a name has
    // to allow for it.
    EXPECT_TRUE(FolderExists("/"));
}

TEST_F(FileSystemTest, TheEmptyPathNeverExists) {
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FolderExists(""));
}

TEST_F(FileSystemTest, MissingPathsDoNotExist) {
    EXPECT_FALSE(FileExists(dir_ / "missing.log"));
    EXPECT_FALSE(FolderExists(dir_ / "missing"));
    EXPECT_FALSE(FileExists(dir_ / "missing/battle.log"));
    // A file cannot hold anything.
    EXPECT_FALSE(FileExists(file_ + "/inner.log"));
    EXPECT_FALSE(FileExists(file_ + "/"));
}

TEST_F(FileSystemTest, AHiddenFileDoesNotExistButAFileInAHiddenFolderDoes) {
    EXPECT_FALSE(FileExists(TempDir::hide(dir_.write(".hidden.log", "x"))));
    EXPECT_FALSE(FileExists(TempDir::hide(dir_.write(".log", "x"))));
    fs::create_directory(dir_ / ".hidden");
    TempDir::hide(dir_ / ".hidden");
    // Only the last name in the path decides whether a file is hidden, not the folders above it.
    EXPECT_TRUE(FileExists(dir_.write(".hidden/visible.log", "x")));
    EXPECT_TRUE(FolderExists(dir_ / ".hidden")) << "hiding is about files only";
    // Dots inside a name do not hide it; only a leading one would.
    EXPECT_TRUE(FileExists(dir_.write("dots.in.name.log", "x")));
}

TEST_F(FileSystemTest, RelativePathsAreTakenFromTheWorkingFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(dir_.path());
    // The answers are kept and checked after the working folder is put back, because that folder
    // belongs to the whole process and later tests would inherit it.
    const bool file = FileExists("battle.log");
    const bool hidden = FileExists(".battle.log");
    const bool folder = FolderExists("folder");
    const bool dot = FolderExists(".");
    fs::current_path(before);
    EXPECT_TRUE(file);
    EXPECT_FALSE(hidden);
    EXPECT_TRUE(folder);
    EXPECT_TRUE(dot);
}

TEST_F(FileSystemTest, LinksCountForWhatTheyPointTo) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need rights that tests do not have on Windows";
#else
    fs::create_symlink(file_, dir_ / "file-link");
    fs::create_directory_symlink(dir_ / "folder", dir_ / "folder-link");
    // A link can be made to a target that is not there; following it finds nothing, so it is
    // neither file nor folder.
    fs::create_symlink(dir_ / "missing", dir_ / "dangling");
    // A visible link to a file whose own name is hidden counts: the name
    // that was asked for is visible.
    const std::string hiddenTarget = dir_.write(".target.log", "x");
    fs::create_symlink(hiddenTarget, dir_ / "visible-link.log");
    // The reverse case: the target is visible but the link's own name is hidden, and the name
    // asked for decides.
    fs::create_symlink(file_, dir_ / ".hidden-link.log");

    EXPECT_TRUE(FileExists(dir_ / "file-link"));
    EXPECT_FALSE(FolderExists(dir_ / "file-link"));
    EXPECT_TRUE(FolderExists(dir_ / "folder-link"));
    EXPECT_FALSE(FileExists(dir_ / "folder-link"));
    EXPECT_FALSE(FileExists(dir_ / "dangling"));
    EXPECT_FALSE(FolderExists(dir_ / "dangling"));
    EXPECT_TRUE(FileExists(dir_ / "visible-link.log"));
    EXPECT_FALSE(FileExists(dir_ / ".hidden-link.log"));
#endif
}

TEST_F(FileSystemTest, DevicesFifosAndSocketsAreNoFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs and Unix sockets are Linux's";
#else
    EXPECT_FALSE(FileExists("/dev/null"));
    EXPECT_FALSE(FolderExists("/dev/null"));

    const std::string fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The check has to look at the FIFO without a plain blocking open, which would wait for a
    // writer that never comes.
    EXPECT_FALSE(FileExists(fifo));
    EXPECT_FALSE(FolderExists(fifo));

    const std::string socketPath = dir_ / "sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that a zero byte is left after the path: copy() writes no terminator, and
    // the zeroed address supplies it.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_FALSE(FileExists(socketPath));
    EXPECT_FALSE(FolderExists(socketPath));
    ::close(fd);
#endif
}

TEST_F(FileSystemTest, AFileWithoutReadRightsStillExists) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits are Linux's";
#else
    // Whether it can be read is the opener's concern.
    ASSERT_EQ(::chmod(file_.c_str(), 0), 0);
    // Looking up a file's type needs search rights on the folders above it, not read rights on the
    // file.
    EXPECT_TRUE(FileExists(file_));
#endif
}

// Files opened one after another through a cursor, in the folder it holds,
// below it, elsewhere and where nothing is: each as OpenFileForReading
// opens it by its path.
TEST(FolderCursorTest, OpensEachFileAsItsPathDoes) {
    const TempDir dir;
    fs::create_directories(dir.path() / "a/b/c");
    fs::create_directories(dir.path() / "d");
    dir.write("a/1.log", "1");
    dir.write("a/2.log", "2");
    dir.write("a/b/c/3.log", "3");
    dir.write("d/4.log", "4");
    struct Case {
        std::string name;
        char content; // 0: none opens
        PathKind kind;
    };
    // The order matters, as one cursor serves all cases: it stays in "a", goes deeper, moves to
    // "d", returns, and after several failures must still open a file further down.
    const std::vector<Case> cases = {
        {"a/1.log", '1', PathKind::RegularFile},     {"a/2.log", '2', PathKind::RegularFile},
        {"a/b/c/3.log", '3', PathKind::RegularFile}, {"d/4.log", '4', PathKind::RegularFile},
        {"a/1.log", '1', PathKind::RegularFile},     {"a/b", 0, PathKind::Folder},
        {"a/none.log", 0, PathKind::Missing},        {"gone/1.log", 0, PathKind::Missing},
        {"a/1.log/x", 0, PathKind::Missing},         {"a/b/c/3.log", '3', PathKind::RegularFile},
    };
    FolderCursor cursor;
    for (const Case& c : cases) {
        // Starting from RegularFile means that a Folder or Missing answer must have been written
        // by the call.
        PathKind kind = PathKind::RegularFile;
        const int fd = cursor.openForReading(dir / c.name, &kind, nullptr);
        PathKind byPath = PathKind::RegularFile;
        const int plain = OpenFileForReading(dir / c.name, &byPath, nullptr);
        // Only success is compared, since two descriptors open together have different numbers.
        EXPECT_EQ(fd >= 0, plain >= 0) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(byPath, c.kind) << c.name;
        // Stays 0 when nothing opens, which matches the 0 in such a case's content.
        char byte = 0;
        if (fd >= 0) {
            EXPECT_EQ(::read(fd, &byte, 1), 1);
            ::close(fd);
        }
        if (plain >= 0) {
            ::close(plain);
        }
        EXPECT_EQ(byte, c.content) << c.name;
    }
}

} // namespace
} // namespace platform
