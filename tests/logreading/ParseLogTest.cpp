// Parsing without side effects: the record and the reason for a failure come
// back as data, nothing is shown, the program's open log is not touched, and
// many threads may parse at once.
#include "logreading/ParseLog.h"

#include "Deadline.h"
#include "LogBuilder.h"
#include "RecordPrinters.h"
#include "TempDir.h"
#include "logreading/modFileExist.h"
#include "logreading/modLogFile.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#endif

namespace logreading {
namespace {

using testsupport::TempDir;

// The record the viewer's path gives for `text`, and the message it shows.
BattleRecord ViewerRecord(const std::string& text, std::vector<std::string>& messages) {
    // The capture has to exist before the parse, so that it receives the message a broken log
    // gives.
    const platform::MessageCapture capture;
    OpenLogBytes(text);
    BattleRecord battle = ReadBattleLog();
    messages = capture.texts();
    return battle;
}

// One broken log, with the detail that names the line and the reason.
struct FailureCase {
    std::string name;
    std::vector<std::string> lines;
    std::string detail;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case spoils a copy of the same valid log in one place, so that the expected detail can have
// no other cause.
std::vector<FailureCase> FailureCases() {
    const std::vector<std::string> valid = testlog::Lines(testlog::Log{});
    std::vector<FailureCase> cases;

    // Eight lines are kept, so it is the read of the ninth that meets the end of the file.
    std::vector<std::string> header(valid.begin(), valid.begin() + 8); // up to "Host::"
    cases.push_back({"EndsInTheHeader", header, "line 9: end of file"});

    std::vector<std::string> soldier = valid;
    // FindLine gives the index of the cost line; the first soldier line is two further on.
    const std::size_t first = testlog::FindLine(soldier, "Inital Cost of Unit:") + 2;
    soldier[first] = testlog::Tabbed({"x", "1", "0", "2", "3", "1", "0", "ALIVE"});
    // The index counts from 0 and the detail from 1, hence the + 1.
    cases.push_back({"SoldierNumberIsNoNumber", soldier,
                     "line " + std::to_string(first + 1) + ": not a number"});

    std::vector<std::string> longLine = valid;
    const std::size_t host = testlog::FindLine(longLine, "Host::");
    // The label comes on top of the filling, so the line is 7 characters over the limit.
    longLine[host] = "Host:: " + std::string(kMaxLineLength, 'h');
    cases.push_back(
        {"OverlongLine", longLine, "line " + std::to_string(host + 1) + ": line too long"});
    return cases;
}

class ParseFailureTest : public testing::TestWithParam<FailureCase> {};

// The viewer's path sets the standard here: its record, partly filled as the failure left it, must
// come back from both parse functions. The message the viewer shows must come back as the error
// text instead.
TEST_P(ParseFailureTest, GivesTheViewersRecordWithTheReasonAndShowsNothing) {
    const std::string text = testlog::Join(GetParam().lines);
    std::vector<std::string> viewerMessages;
    const BattleRecord viewer = ViewerRecord(text, viewerMessages);
    EXPECT_EQ(viewerMessages, std::vector<std::string>{"Invalid logfile format"});

    const TempDir dir;
    const std::string file = dir.write("broken.log", text);
    // Made only after the viewer's parse, so it sees just what the two calls below might show.
    const platform::MessageCapture capture;
    for (const ParseResult& parsed : {ParseLogBytes(text), ParseLogFile(file)}) {
        EXPECT_FALSE(parsed.record.Valid);
        EXPECT_EQ(parsed.record, viewer);
        EXPECT_EQ(parsed.error, "Invalid logfile format");
        EXPECT_EQ(parsed.detail, GetParam().detail);
    }
    EXPECT_TRUE(capture.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Logs, ParseFailureTest, testing::ValuesIn(FailureCases()),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             // GoogleTest builds the test's name from this, so case names must be
                             // unique and hold only letters, digits and underscores.
                             return info.param.name;
                         });

TEST(ParseLogTest, AValidLogGivesTheViewersRecordAndLeavesTheProgramsLogAlone) {
    const TempDir dir;
    const std::string text = testlog::Text(testlog::Log{});
    const std::string file = dir.write("battle.log", text);
    std::vector<std::string> messages;
    // Has to come before open.log is opened: ViewerRecord works on the program's open log and
    // would replace it.
    const BattleRecord viewer = ViewerRecord(text, messages);
    ASSERT_TRUE(viewer.Valid);

    const std::string open = dir.write("open.log", "first\r\nsecond\r\n");
    ASSERT_TRUE(OpenLogFile(open));
    // Moves the open log past its first line. If a parse below rewound, replaced or read on in it,
    // the later read would not give "second".
    ASSERT_EQ(ReadLogLine(), "first");
    for (const ParseResult& parsed : {ParseLogBytes(text), ParseLogFile(file)}) {
        EXPECT_EQ(parsed.record, viewer);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.detail, "");
    }
    EXPECT_EQ(ReadLogLine(), "second") << "the program's open log stays where it was";
    CloseLogFile();
}

// Lets a reader that waits to open the FIFO at `path` go on: its other end
// opened and closed at once. Does nothing where no FIFO is.
void ReleaseFifoReader(const std::string& path) {
#ifndef _WIN32
    // The check for a FIFO keeps the function from opening an ordinary file or a device for
    // writing.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
        // Without O_NONBLOCK this open would itself wait if no reader were there; with it, the
        // open fails at once and fd is negative.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
        }
    }
#else
    (void)path;
#endif
}

// A path that ParseLogFile must turn down, and the exact error it gives. `make` is a plain
// function pointer, so the lambdas that fill it cannot capture; whatever they need comes from the
// directory handed in.
struct RefusedCase {
    std::string name;
    // Makes the path in `dir` and returns it.
    std::string (*make)(const TempDir& dir);
    std::string error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedPathTest : public testing::TestWithParam<RefusedCase> {};

// These paths are turned down before any parsing, so the record is the default one and the detail,
// which names a line for a broken log, stays empty.
TEST_P(RefusedPathTest, GivesNoRecordAndSaysWhyAtOnce) {
    const TempDir dir;
    const std::string path = GetParam().make(dir);
    const platform::MessageCapture capture;
    // A FIFO with no writer would block an ordinary open for ever: past the
    // deadline the test opens its other end, so that it fails, not hangs.
    const auto [parsed, inTime] = testing_support::WithDeadline(
        std::chrono::seconds(10), [&path] { return ParseLogFile(path); },
        [&path] { ReleaseFifoReader(path); });
    // An answer that came only after the FIFO was released is a failure too, even if the error
    // text is right.
    EXPECT_TRUE(inTime) << "reading " << path << " waited";
    EXPECT_EQ(parsed.record, BattleRecord{});
    EXPECT_EQ(parsed.error, GetParam().error);
    EXPECT_EQ(parsed.detail, "");
    EXPECT_TRUE(capture.messages().empty());
}

// The paths are made inside the running test, since each needs that test's own directory. InAFile
// uses a regular file as though it were a folder, which must read as a missing file.
const RefusedCase kRefusedCases[] = {
    RefusedCase{"Missing", [](const TempDir& d) { return d / "missing.log"; }, "no such file"},
    RefusedCase{"InAFile", [](const TempDir& d) { return d.write("f.log", "x") + "/a.log"; },
                "no such file"},
#ifndef _WIN32 // links and FIFOs are Linux's
    RefusedCase{"DanglingLink",
                [](const TempDir& d) {
                    // The target gone.log is not created, so the link exists but leads nowhere.
                    std::filesystem::create_symlink(d / "gone.log", d / "link.log");
                    return d / "link.log";
                },
                "no such file"},
#endif
    RefusedCase{"Empty", [](const TempDir&) { return std::string(); },
                "no such file (the name is empty)"},
    RefusedCase{"Folder", [](const TempDir& d) { return d.path().string(); },
                "is a folder, not a log file"},
#ifndef _WIN32
    RefusedCase{"Fifo",
                [](const TempDir& d) {
                    const std::string p = d / "pipe.log";
                    ::mkfifo(p.c_str(), 0644);
                    return p;
                },
                "not a regular file"},
#endif
#ifdef _WIN32
    RefusedCase{"Device", [](const TempDir&) { return std::string("NUL"); }, "not a regular file"},
#else
    RefusedCase{"Device", [](const TempDir&) { return std::string("/dev/null"); },
                "not a regular file"},
#endif
    RefusedCase{"Hidden",
                [](const TempDir& d) {
                    // The hidden file holds a valid log, so only its being hidden can explain the
                    // refusal.
                    return TempDir::hide(d.write(".hidden.log", testlog::Text(testlog::Log{})));
                },
                platform::kHiddenMeaning},
};

INSTANTIATE_TEST_SUITE_P(Paths, RefusedPathTest, testing::ValuesIn(kRefusedCases),
                         [](const testing::TestParamInfo<RefusedCase>& info) {
                             return info.param.name;
                         });

TEST(ParseLogTest, AnUnreadableFileSaysWhy) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits are Linux's";
#else
    // Permission bits do not stop root, so the open would succeed and the test would fail for no
    // fault of the parser.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const TempDir dir;
    const std::string file = dir.write("locked.log", testlog::Text(testlog::Log{}));
    ::chmod(file.c_str(), 0);
    EXPECT_EQ(ParseLogFile(file).error, "cannot be opened: Permission denied");
#endif
}

// Results of parses run one at a time serve as the standard for the same parses run by eight
// threads. Any state shared between parses could show up as a record, error or detail that belongs
// to another log.
TEST(ParseLogTest, ManyThreadsParseAtOnceEachItsOwnLog) {
    // Logs of different sizes, valid and not, each parsed alone first.
    std::vector<std::string> texts;
    std::vector<ParseResult> alone;
    for (int i = 0; i < 12; ++i) {
        testlog::Log log;
        log.host = "Host " + std::to_string(i);
        // Alice gets 1, 8, 15 and so on up to 78 units, so parses of different length overlap.
        log.players[0].units.assign(static_cast<std::size_t>(1 + i * 7), testlog::Unit{});
        // Logs 2, 5, 8 and 11 are broken, in the second player's first soldier line, so these
        // parses fail late.
        if (i % 3 == 2) {
            log.players[1].units[0].soldiers.front() = "broken";
        }
        texts.push_back(testlog::Text(log));
        alone.push_back(ParseLogBytes(texts.back()));
        ASSERT_EQ(alone.back().record.Valid, i % 3 != 2);
    }

    const platform::MessageCapture capture;
    // Sized before the threads start and not resized after that. Each thread appends only to its
    // own element, so no lock is needed.
    std::vector<std::vector<ParseResult>> seen(8);
    {
        // The jthreads join when this block ends, and that must happen before the results are
        // compared.
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < seen.size(); ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 20; ++round) {
                    // Thread t starts at log t, so in the same round the eight threads are meant
                    // for eight different logs. Twenty rounds over twelve logs take each thread
                    // through all of them.
                    seen[t].push_back(ParseLogBytes(texts[(t + round) % texts.size()]));
                }
            });
        }
    }
    for (std::size_t t = 0; t < seen.size(); ++t) {
        for (std::size_t round = 0; round < seen[t].size(); ++round) {
            // Must use the same formula as the threads, or results would be compared with the
            // wrong log.
            const ParseResult& expected = alone[(t + round) % texts.size()];
            EXPECT_EQ(seen[t][round].record, expected.record);
            EXPECT_EQ(seen[t][round].error, expected.error);
            EXPECT_EQ(seen[t][round].detail, expected.detail);
        }
    }
    EXPECT_TRUE(capture.messages().empty());
}

} // namespace
} // namespace logreading
