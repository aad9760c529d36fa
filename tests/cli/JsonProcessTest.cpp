// `battlelog json` where the process itself matters: the real program's
// statuses and messages before any command, its standard output on a full
// disk, a log that cannot be held within the process's memory limit, and a
// log swapped for a FIFO, which must never block it.
#include "CommandOutcome.h"
#include "LogBuilder.h"
#include "TempDir.h"
#include "TextLines.h"
#include "UsageCases.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <sched.h>
#include <stdio.h>
#include <stop_token>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using commandtest::Outcome;
using commandtest::ReadWhole;
using testsupport::Lines;

struct RunOptions {
    // The folder the command runs in; the test's own when empty.
    std::string folder;
    // Where stdout goes instead of being captured.
    std::optional<std::string> stdoutPath;
    // Killed after this many seconds (then the status is -1); 0: never.
    unsigned timeoutSeconds = 0;
    // Runs on one processor only, as under `taskset -c 0`.
    bool oneProcessor = false;
    // The most memory the process may take for its data; 0: no limit.
    rlim_t dataLimit = 0;
};

// Runs battlelog with `args` and no standard input, and waits for it.
Outcome RunBattlelog(const std::vector<std::string>& args, const RunOptions& options = {}) {
    const testsupport::TempDir capture;
    const std::string outPath = options.stdoutPath.value_or(capture / "stdout");
    const std::string errPath = capture / "stderr";

    std::vector<char*> argv;
    std::string exe = BATTLELOG_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copies(args);
    for (std::string& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            ::_exit(126);
        }
        ::close(0);
        if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0) {
            ::_exit(126);
        }
        if (options.oneProcessor) {
            cpu_set_t all;
            cpu_set_t one;
            CPU_ZERO(&one);
            if (::sched_getaffinity(0, sizeof all, &all) != 0) {
                ::_exit(126);
            }
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (CPU_ISSET(cpu, &all)) {
                    CPU_SET(cpu, &one);
                    break;
                }
            }
            if (::sched_setaffinity(0, sizeof one, &one) != 0) {
                ::_exit(126);
            }
        }
        if (options.dataLimit != 0) {
            const rlimit limit{options.dataLimit, options.dataLimit};
            if (::setrlimit(RLIMIT_DATA, &limit) != 0) {
                ::_exit(126);
            }
        }
        ::alarm(options.timeoutSeconds);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Outcome outcome;
    int wstatus = 0;
    if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
        outcome.status = WEXITSTATUS(wstatus);
    }
    if (!options.stdoutPath) {
        outcome.out = ReadWhole(outPath);
    }
    outcome.err = ReadWhole(errPath);
    return outcome;
}

std::string Sample(const std::string& name) {
    return std::string(SAMPLES_DIR) + "/" + name;
}

TEST(JsonProcessTest, ALogSwappedForAFifoIsRefusedAndNeverBlocks) {
    const testsupport::TempDir dir;
    const std::string path = dir.write("battle.log", testlog::Text(testlog::Log{}));
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    // The log and the FIFO change places all the time, between any check
    // and any open.
    // (Asked to stop and joined when it goes, however the test ends.)
    const std::jthread swapper([&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE);
        }
    });
    constexpr int kOpens = 40;
    std::vector<std::string> args{"json"};
    args.insert(args.end(), kOpens, path);
    RunOptions watched;
    watched.timeoutSeconds = 20;
    for (int run = 0; run < 15; ++run) {
        const Outcome r = RunBattlelog(args, watched);
        ASSERT_NE(r.status, -1) << "hung, or killed by a signal";
        ASSERT_LE(r.status, 1);
        const auto errors = Lines(r.err);
        for (const std::string& line : errors) {
            EXPECT_EQ(line, "battlelog: " + path + ": not a regular file");
        }
        EXPECT_EQ(Lines(r.out).size() + errors.size(), std::size_t{kOpens});
    }
}

// Every player slot is made before the first is read: a small log that
// names thousands of players needs far more memory than its size.
std::string LogOfManyPlayers() {
    testlog::Log log;
    std::string names = "a";
    for (int i = 1; i < 16384; ++i) {
        names += ",a";
    }
    log.attackers = names;
    log.defenders = names;
    return testlog::Text(log);
}

TEST(JsonProcessTest, ALogThatCannotBeHeldSaysSoAndTheRunGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves memory beyond any limit";
#endif
    const testsupport::TempDir dir;
    const std::string big = dir.write("players.log", LogOfManyPlayers());
    RunOptions limited;
    limited.oneProcessor = true;
    limited.dataLimit = rlim_t{12} << 20;

    const Outcome alone = RunBattlelog({"json", Sample("1v1.log")}, limited);
    ASSERT_EQ(alone.status, 0) << "the limit leaves room for an ordinary log: " << alone.err;

    const Outcome r = RunBattlelog({"json", big, Sample("1v1.log")}, limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "battlelog: " + big + ": not enough memory to read it\n");
    EXPECT_EQ(r.out, alone.out);

    // Without the limit the same log is read (and fails further on).
    const Outcome unlimited = RunBattlelog({"json", big});
    EXPECT_EQ(unlimited.err, "battlelog: " + big + ": Invalid logfile format\n");
    EXPECT_EQ(Json::parse(unlimited.out)["PlayerCount"], 32768);
}

TEST(JsonProcessTest, WriteFailureIsAnError) {
    const Outcome r =
        RunBattlelog({"json", Sample("1v1.log")}, {.folder = "", .stdoutPath = "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("battlelog: cannot write the output"), std::string::npos) << r.err;
}

using commandtest::UsageCase;

class UsageErrorTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrorTest, ExitsWithTwoAndReadsNothing) {
    commandtest::ExpectRefused(
        RunBattlelog(commandtest::ArgumentsOf(GetParam(), Sample("1v1.log"))), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Arguments, UsageErrorTest,
                         testing::Values(UsageCase{"NoCommand", {}, "Usage: battlelog"},
                                         UsageCase{"UnknownOption",
                                                   {"json", "--pretty", "SAMPLE"},
                                                   "battlelog json: unknown option '--pretty'\n"},
                                         UsageCase{"UnknownCommand",
                                                   {"jsno", "SAMPLE"},
                                                   "battlelog: unknown command 'jsno'"}),
                         commandtest::UsageCaseName);

TEST(JsonProcessTest, HelpAndVersion) {
    const Outcome top = RunBattlelog({"--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_NE(top.out.find("json FILE..."), std::string::npos) << top.out;
    const Outcome r = RunBattlelog({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "battlelog " BATTLELOG_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

} // namespace
