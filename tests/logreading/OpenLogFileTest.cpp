// Opening a log: which paths count as a log, and what happens to the log
// that was open before.
#include "TempDir.h"
#include "logreading/modFileExist.h"
#include "logreading/modLogFile.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace logreading {
namespace {

using testsupport::TempDir;

class OpenLogFileTest : public testing::Test {
protected:
    void SetUp() override {
        earlier_ = dir_.write("earlier.log", "earlier 1\r\nearlier 2\r\n");
        ASSERT_TRUE(OpenLogFile(earlier_));
        ASSERT_EQ(ReadLogLine(), "earlier 1");
    }
    void TearDown() override { CloseLogFile(); }

    // The earlier log is still open, where it was.
    void ExpectEarlierLogStillOpen() {
        EXPECT_NE(LogFileNumber(), 0);
        EXPECT_EQ(ReadLogLine(), "earlier 2");
    }

    TempDir dir_;
    std::string earlier_;
};

TEST_F(OpenLogFileTest, OpensAPlainFileFromItsStartAndClosesTheEarlierLog) {
    const std::string later = dir_.write("later.log", "later 1\r\n");
    ASSERT_TRUE(OpenLogFile(later));
    EXPECT_NE(LogFileNumber(), 0);
    EXPECT_EQ(ReadLogLine(), "later 1");
    // The same file again starts again from its beginning.
    ASSERT_TRUE(OpenLogFile(later));
    EXPECT_EQ(ReadLogLine(), "later 1");
}

TEST_F(OpenLogFileTest, AnyFileNameCounts) {
    for (const char* name : {"battle.txt", "no extension", "BATTLE.LOG", "a.b.log",
#ifdef _WIN32
                             "\xc3\xa9t\xc3\xa9 \xe6\x88\xa6.log"}) { // UTF-8, as names are there
#else
                             "\xe9t\xe9.log"}) { // not UTF-8: names are bytes
#endif
        SCOPED_TRACE(name);
        EXPECT_TRUE(OpenLogFile(dir_.write(name, "x\r\n")));
        EXPECT_EQ(ReadLogLine(), "x");
    }
}

TEST_F(OpenLogFileTest, AMissingFileIsRefusedAndTheEarlierLogStaysOpen) {
    EXPECT_FALSE(OpenLogFile(dir_ / "missing.log"));
    ExpectEarlierLogStillOpen();
}

TEST_F(OpenLogFileTest, TheEmptyPathIsRefused) {
    EXPECT_FALSE(OpenLogFile(""));
    ExpectEarlierLogStillOpen();
}

TEST_F(OpenLogFileTest, ADirectoryIsRefused) {
    std::filesystem::create_directory(dir_ / "folder.log");
    EXPECT_FALSE(OpenLogFile(dir_ / "folder.log"));
    EXPECT_FALSE(OpenLogFile(dir_.path().string()));
    ExpectEarlierLogStillOpen();
}

TEST_F(OpenLogFileTest, AHiddenFileIsRefused) {
    EXPECT_FALSE(OpenLogFile(TempDir::hide(dir_.write(".hidden.log", "x\r\n"))));
    ExpectEarlierLogStillOpen();
}

TEST_F(OpenLogFileTest, AFifoIsRefusedWithoutWaitingForAWriter) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs are Linux's";
#else
    const std::string fifo = dir_ / "pipe.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_FALSE(OpenLogFile(fifo));
    ExpectEarlierLogStillOpen();
#endif
}

TEST_F(OpenLogFileTest, ADeviceIsRefused) {
#ifdef _WIN32
    EXPECT_FALSE(OpenLogFile("NUL"));
#else
    EXPECT_FALSE(OpenLogFile("/dev/null"));
#endif
    ExpectEarlierLogStillOpen();
}

TEST_F(OpenLogFileTest, ALinkCountsForWhatItPointsTo) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need rights that tests do not have on Windows";
#else
    const std::string target = dir_.write("target.log", "target\r\n");
    std::filesystem::create_symlink(target, dir_ / "link.log");
    std::filesystem::create_symlink(dir_ / "missing.log", dir_ / "dangling.log");
    std::filesystem::create_directory(dir_ / "folder");
    std::filesystem::create_directory_symlink(dir_ / "folder", dir_ / "folderlink.log");

    EXPECT_FALSE(OpenLogFile(dir_ / "dangling.log"));
    EXPECT_FALSE(OpenLogFile(dir_ / "folderlink.log"));
    ExpectEarlierLogStillOpen();
    ASSERT_TRUE(OpenLogFile(dir_ / "link.log"));
    EXPECT_EQ(ReadLogLine(), "target");
#endif
}

TEST_F(OpenLogFileTest, AFileDeletedAfterItWasListedIsRefused) {
    const std::string listed = dir_.write("listed.log", "x\r\n");
    std::filesystem::remove(listed);
    EXPECT_FALSE(OpenLogFile(listed));
    ExpectEarlierLogStillOpen();
}

TEST_F(OpenLogFileTest, AnUnreadableFileClosesTheEarlierLogAndOpensNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits are Linux's";
#else
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const std::string locked = dir_.write("locked.log", "x\r\n");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    EXPECT_FALSE(OpenLogFile(locked));
    EXPECT_EQ(LogFileNumber(), 0);
#endif
}

TEST_F(OpenLogFileTest, CloseLogFileClosesOnceAndThenDoesNothing) {
    CloseLogFile();
    EXPECT_EQ(LogFileNumber(), 0);
    CloseLogFile();
    EXPECT_EQ(LogFileNumber(), 0);
}

TEST_F(OpenLogFileTest, TheOpenLogIsNumberedEvenWithoutStandardInput) {
    // A program started with its standard input closed hands out descriptor
    // 0 to the next file it opens.
    CloseLogFile();
    const int savedInput = ::dup(0);
    ASSERT_GE(savedInput, 0);
    ::close(0);
    const bool opened = OpenLogFile(earlier_);
    const std::int32_t number = LogFileNumber();
    const std::string firstLine(opened ? ReadLogLine() : "");
    CloseLogFile();
    ::dup2(savedInput, 0);
    ::close(savedInput);

    EXPECT_TRUE(opened);
    EXPECT_NE(number, 0);
    EXPECT_EQ(firstLine, "earlier 1");
    EXPECT_EQ(LogFileNumber(), 0);
}

TEST(OpenLogBytesTest, ClosesTheEarlierLogAndReadsTheBytes) {
    OpenLogBytes("first\r\n");
    EXPECT_NE(LogFileNumber(), 0);
    OpenLogBytes("second\r\n");
    EXPECT_EQ(ReadLogLine(), "second");
    CloseLogFile();
    EXPECT_EQ(LogFileNumber(), 0);
}

} // namespace
} // namespace logreading
