// How the open log is cut into lines, read from a file and from bytes alike.
#include "TempDir.h"
#include "logreading/LogFormatError.h"
#include "logreading/modFileExist.h"
#include "logreading/modLogFile.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <unistd.h>
#include <vector>

namespace logreading {
namespace {

using testsupport::TempDir;

constexpr std::size_t kMiB = 1024 * 1024;
// The reader takes a file in chunks of this size; lines and line ends that
// straddle a chunk's end are the cases to watch.
constexpr std::size_t kChunk = 256 * 1024;

enum class Source { Bytes, File };

class LineReadingTest : public testing::TestWithParam<Source> {
protected:
    void TearDown() override { CloseLogFile(); }

    void Open(const std::string& bytes) {
        if (GetParam() == Source::Bytes) {
            OpenLogBytes(bytes);
        } else {
            ASSERT_TRUE(OpenLogFile(dir_.write("battle.log", bytes)));
        }
        ASSERT_NE(LogFileNumber(), 0);
    }

    // Every line up to the end of the data, which must come as a failure.
    static std::vector<std::string> ReadAll() {
        std::vector<std::string> lines;
        for (;;) {
            try {
                lines.emplace_back(ReadLogLine());
            } catch (const LogFormatError&) {
                return lines;
            }
        }
    }

    TempDir dir_;
};

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

class LineEndTest : public LineReadingTest {};

TEST_P(LineEndTest, CutsLinesAtEveryKindOfLineEnd) {
    const std::vector<LineCase> cases{
        {"crlf", "a\r\nbc\r\n", {"a", "bc"}},
        {"lone cr", "a\rbc\r", {"a", "bc"}},
        {"lone lf", "a\nbc\n", {"a", "bc"}},
        {"mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"last line without end", "a\r\nlast", {"a", "last"}},
        {"empty lines", "\r\n\r\nx\r\n\r\n", {"", "", "x", ""}},
        {"cr cr lf is two ends", "a\r\r\nb", {"a", "", "b"}},
        {"lf cr is two ends", "a\n\rb", {"a", "", "b"}},
        {"one empty line", "\r\n", {""}},
        {"lone lf alone", "\n", {""}},
        {"no bytes", "", {}},
        {"tabs and spaces stay", " \ta b\t \r\n", {" \ta b\t "}},
        {"other control bytes stay",
         std::string("a\0b\x1a\x0b\x0c", 6) + "\r\n",
         {std::string("a\0b\x1a\x0b\x0c", 6)}},
        {"high bytes stay", "\xe9\xfc\xde\x80\r\n", {"\xe9\xfc\xde\x80"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.bytes);
        EXPECT_EQ(ReadAll(), c.lines);
    }
}

TEST_P(LineEndTest, ReadingPastTheLastLineFailsEveryTime) {
    Open("only\r\n");
    EXPECT_EQ(ReadLogLine(), "only");
    EXPECT_THROW(ReadLogLine(), LogFormatError);
    EXPECT_THROW(ReadLogLine(), LogFormatError);
    EXPECT_NE(LogFileNumber(), 0) << "a failed read does not close the log";
}

TEST_P(LineEndTest, LinesAndLineEndsAcrossChunkEnds) {
    const std::string head(kChunk - 1, 'h');
    const std::vector<LineCase> cases{
        {"cr lf split between chunks", head + "\r\nnext\r\n", {head, "next"}},
        {"lone cr as the last byte of a chunk", head + "\rnext", {head, "next"}},
        {"cr lf split, then an empty line", head + "\r\n\r\nx", {head, "", "x"}},
        {"lf as the first byte of a chunk",
         std::string(kChunk, 'h') + "\nx",
         {std::string(kChunk, 'h'), "x"}},
        {"line across one chunk end",
         "ab\r\n" + std::string(kChunk, 'm') + "\r\nz",
         {"ab", std::string(kChunk, 'm'), "z"}},
        {"line across three chunk ends",
         "ab\r\n" + std::string(3 * kChunk + 7, 'm') + "\rz",
         {"ab", std::string(3 * kChunk + 7, 'm'), "z"}},
        {"last line ends the data at a chunk end",
         std::string(2 * kChunk, 'e'),
         {std::string(2 * kChunk, 'e')}},
        {"empty lines across a chunk end", head + "\n\n\n", {head, "", ""}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.bytes);
        EXPECT_EQ(ReadAll(), c.lines);
    }
}

class LineLimitTest : public LineReadingTest {};

TEST_P(LineLimitTest, ALineOfExactlyTheLimitIsRead) {
    // Placed so that the line crosses several chunk ends of a file.
    for (const std::size_t offset : {std::size_t{0}, std::size_t{3}, kChunk - 1}) {
        SCOPED_TRACE(offset);
        const std::string before(offset, 'b');
        const std::string longest(kMaxLineLength, 'x');
        Open(before + "\r\n" + longest + "\r\nafter\r\n");
        EXPECT_EQ(ReadLogLine(), before);
        EXPECT_EQ(ReadLogLine().size(), kMaxLineLength);
        EXPECT_EQ(ReadLogLine(), "after");
    }
    ASSERT_EQ(kMaxLineLength, kMiB);
}

TEST_P(LineLimitTest, OneByteMoreFails) {
    for (const char* eol : {"\r\n", "\r", "\n", ""}) {
        SCOPED_TRACE(testing::PrintToString(std::string(eol)));
        Open("before\r\n" + std::string(kMaxLineLength + 1, 'x') + eol + "after\r\n");
        EXPECT_EQ(ReadLogLine(), "before");
        EXPECT_THROW(ReadLogLine(), LogFormatError);
    }
}

TEST_P(LineLimitTest, TheLineEndDoesNotCountTowardsTheLimit) {
    const std::string longest(kMaxLineLength, 'x');
    Open(longest + "\r\n" + longest + "\r" + longest + "\n" + longest);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ReadLogLine().size(), kMaxLineLength);
    }
    EXPECT_THROW(ReadLogLine(), LogFormatError);
}

INSTANTIATE_TEST_SUITE_P(FromBytesAndFromAFile, LineEndTest,
                         testing::Values(Source::Bytes, Source::File));
INSTANTIATE_TEST_SUITE_P(FromBytesAndFromAFile, LineLimitTest,
                         testing::Values(Source::Bytes, Source::File));

#ifndef _WIN32
long PeakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
#endif

TEST(HugeLineTest, AFileOfTwoGigabytesWithoutALineEndFailsWithoutBeingHeld) {
#ifdef _WIN32
    GTEST_SKIP() << "sparse files and the peak memory measure are Linux's";
#else
    TempDir dir;
    const std::string path = dir / "huge.log";
    {
        // A sparse file: two gigabytes of zero bytes that take no room on disk.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{2048} * 1024 * 1024), 0);
        ::close(fd);
    }
    // The peak resident size is the process's highest so far, so it tells
    // about this read alone in a process of its own: the test program run
    // afresh for this test (the "threadsafe" style re-executes it), which
    // reads, removes its own file and reports by its exit status.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const long peakBefore = PeakResidentKiB();
            bool refused = false;
            if (OpenLogFile(path)) {
                try {
                    ReadLogLine();
                } catch (const LogFormatError&) {
                    refused = true;
                }
                CloseLogFile();
            }
            const long grew = PeakResidentKiB() - peakBefore;
            std::error_code ignored;
            std::filesystem::remove_all(dir.path(), ignored);
            std::fprintf(stderr, "refused %d, the peak grew by %ld KiB\n", refused ? 1 : 0, grew);
            // Holding the line would have taken the whole file; a bounded
            // reader needs no more than the limit and a chunk.
            std::exit(refused && grew < 64 * 1024 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "refused 1");
#endif
}

TEST(HugeLineTest, ALongLineInTheMiddleOfALogMakesItInvalid) {
    // A field line's value, the first soldier line, an unused line: any line
    // longer than the limit fails the log as a whole.
    std::string log = "1\r\n2\r\n3\r\n4\r\nBattle Type:: " + std::string(kMaxLineLength, 'v');
    OpenLogBytes(log);
    EXPECT_THROW(ReadLogField("Battle Type::", 5), LogFormatError);
    CloseLogFile();
}

TEST(NoLogOpenTest, ReadingWithoutAnOpenLogFails) {
    CloseLogFile();
    EXPECT_THROW(ReadLogLine(), LogFormatError);
    EXPECT_THROW(ReadLogField("", 1), LogFormatError);
}

} // namespace
} // namespace logreading
