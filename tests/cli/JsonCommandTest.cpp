// `battlelog json` run as a user runs it: the real executable, its output,
// its messages and its exit status.
#include "LogBuilder.h"
#include "TempDir.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <sched.h>
#include <sstream>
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

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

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

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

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

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string Sample(const std::string& name) {
    return std::string(SAMPLES_DIR) + "/" + name;
}

// Alice attacking, Carol attacking, Bob defending; Bob's unit has a soldier
// number that is no number, so his section fails and Carol's is never read.
testlog::Log FailsAtSecondPlayer() {
    testlog::Log log;
    log.attackers = "Alice,Carol";
    log.defenders = "Bob";
    testlog::Player alice = testlog::Log::DefaultPlayers()[0];
    testlog::Player bob = testlog::Log::DefaultPlayers()[1];
    bob.units.front().soldiers = {testlog::Soldier(1),
                                  testlog::Tabbed({"x", "1", "0", "2", "3", "1", "0", "ALIVE"})};
    testlog::Player carol = alice;
    carol.name = "Carol";
    log.players = {alice, bob, carol};
    return log;
}

const Json kEmptyUnit = Json::parse(R"({
    "UnitType": "", "IsGeneral": false, "IsFactionLeader": false, "Kills": 0, "Losses": 0,
    "InitialCost": 0, "MenCount": 0, "Valor": 0, "Weapon": 0, "Armor": 0, "FriendlyKills": 0,
    "MenKilled": 0, "MenRouted": 0, "MenCaptured": 0, "MenRemaining": 0})");

const Json kEmptyPlayer = Json::parse(R"({
    "Valid": false, "PlayerType": "", "PlayerName": "", "Stance": "", "FlorinsAllocated": "",
    "FlorinsSpent": "", "UnitCount": 0, "TroopCount": 0, "TotalMenKilled": "",
    "TotalMenCaptured": "", "TotalMenRouted": "", "TotalEnemyKilled": "",
    "TotalEnemyCaptured": "", "GeneralsRank": "", "Units": []})");

std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

TEST(JsonCommandTest, PrintsEveryFieldInRecordOrderWithJsonTypes) {
    const Outcome r = RunBattlelog({"json", Sample("2v2.log")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const Json battle = Json::parse(lines[0]);

    const std::vector<std::string> battleKeys{
        "file",          "Valid",         "BattleType",  "BattleDate",       "BattleTime",
        "Host",          "Attackers",     "Defenders",   "VictoryFor",       "GameTime",
        "BattleName",    "MapName",       "IsCustomMap", "AttackersFlorins", "DefendersFlorins",
        "Season",        "Difficulty",    "TimeLimit",   "GameStyle",        "UnitSize",
        "LimitedAmmo",   "Fatigue",       "Morale",      "RestrictedCamera", "TerminatedHow",
        "AttackerCount", "DefenderCount", "PlayerCount", "Players"};
    EXPECT_EQ(Keys(battle), battleKeys);
    EXPECT_EQ(battle["file"], Sample("2v2.log"));
    EXPECT_TRUE(battle["Valid"].is_boolean());
    EXPECT_TRUE(battle["PlayerCount"].is_number_integer());
    ASSERT_EQ(battle["Players"].size(), 4u);

    const Json& player = battle["Players"][0];
    EXPECT_EQ(Keys(player), Keys(kEmptyPlayer));
    EXPECT_TRUE(player["UnitCount"].is_number_integer());
    EXPECT_TRUE(player["TotalMenKilled"].is_string());
    ASSERT_EQ(player["Units"].size(), player["UnitCount"].get<std::size_t>());

    const Json& unit = player["Units"][0];
    EXPECT_EQ(Keys(unit), Keys(kEmptyUnit));
    EXPECT_TRUE(unit["IsGeneral"].is_boolean());
    EXPECT_TRUE(unit["MenCount"].is_number_integer());
}

TEST(JsonCommandTest, PrintsOneLinePerFileInOrder) {
    const Outcome r =
        RunBattlelog({"json", Sample("1v1.log"), Sample("4v4.log"), Sample("1v1.log")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Json::parse(lines[0])["file"], Sample("1v1.log"));
    EXPECT_EQ(Json::parse(lines[1])["file"], Sample("4v4.log"));
    EXPECT_EQ(lines[2], lines[0]);
}

TEST(JsonCommandTest, RecordDoesNotDependOnTheLogsBefore) {
    const testsupport::TempDir dir;
    const std::string broken = dir.write("broken.log", testlog::Text(FailsAtSecondPlayer()));
    // Larger, smaller and failed records after one another, each of them
    // against the same file read alone.
    const std::vector<std::string> files{Sample("4v4.log"), broken, Sample("1v1.log"),
                                         Sample("2v2.log"), broken};

    std::vector<std::string> args{"json"};
    args.insert(args.end(), files.begin(), files.end());
    const auto together = Lines(RunBattlelog(args).out);
    ASSERT_EQ(together.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(together[i] + "\n", RunBattlelog({"json", files[i]}).out) << files[i];
    }
}

TEST(JsonCommandTest, LogThatFailsMidwayPrintsItsRecordWithEmptySlots) {
    const testsupport::TempDir dir;
    const std::string file = dir.write("broken.log", testlog::Text(FailsAtSecondPlayer()));

    const Outcome r = RunBattlelog({"json", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "battlelog: " + file + ": Invalid logfile format\n");
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const Json battle = Json::parse(lines[0]);
    EXPECT_EQ(battle["Valid"], false);
    EXPECT_EQ(battle["PlayerCount"], 3);
    ASSERT_EQ(battle["Players"].size(), 3u);
    EXPECT_EQ(battle["Players"][0]["Valid"], true);
    EXPECT_EQ(battle["Attackers"], "Alice  ");

    // Bob's section was read up to his unit, whose slot stays empty.
    const Json& bob = battle["Players"][1];
    EXPECT_EQ(bob["Valid"], false);
    EXPECT_EQ(bob["PlayerName"], "Bob");
    EXPECT_EQ(bob["UnitCount"], 1);
    ASSERT_EQ(bob["Units"].size(), 1u);
    EXPECT_EQ(bob["Units"][0], kEmptyUnit);
    EXPECT_EQ(Keys(bob["Units"][0]), Keys(kEmptyUnit));

    // Carol's section is never read.
    EXPECT_EQ(battle["Players"][2], kEmptyPlayer);
    EXPECT_EQ(Keys(battle["Players"][2]), Keys(kEmptyPlayer));
}

TEST(JsonCommandTest, LogThatEndsInTheHeaderPrintsWhatWasRead) {
    const testsupport::TempDir dir;
    auto lines = testlog::Lines(testlog::Log{});
    lines.resize(8); // up to "Host::"
    const std::string file = dir.write("short.log", testlog::Join(lines));

    const Outcome r = RunBattlelog({"json", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "battlelog: " + file + ": Invalid logfile format\n");
    const Json battle = Json::parse(r.out);
    EXPECT_EQ(battle["Valid"], false);
    EXPECT_EQ(battle["Host"], "Host");
    EXPECT_EQ(battle["Attackers"], "");
    EXPECT_EQ(battle["PlayerCount"], 0);
    EXPECT_EQ(battle["Players"], Json::array());
}

TEST(JsonCommandTest, DecodesWindows1252IncludingTheUndefinedBytes) {
    const testsupport::TempDir dir;
    testlog::Log log;
    // é ü Þ € š ÿ, then the five bytes Windows-1252 leaves undefined.
    log.players[0].name = "\xE9\xFC\xDE\x80\x9A\xFF\x81\x8D\x8F\x90\x9D";
    log.host = log.players[0].name;
    const std::string file = dir.write("letters.log", testlog::Text(log));

    const Outcome r = RunBattlelog({"json", file});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string utf8 = "\xC3\xA9\xC3\xBC\xC3\x9E\xE2\x82\xAC\xC5\xA1\xC3\xBF"
                             "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D";
    EXPECT_NE(r.out.find("\"PlayerName\":\"" + utf8 + "\""), std::string::npos) << r.out;
    const Json battle = Json::parse(r.out); // valid UTF-8 throughout
    EXPECT_EQ(battle["Host"], utf8);
    EXPECT_EQ(battle["Attackers"], utf8 + "  ");
}

// A name that is not UTF-8 is written quoted, its odd bytes as \xHH, so
// that it never reads as another file's name.
TEST(JsonCommandTest, FileNameIsKeptWhenUtf8AndQuotedOtherwise) {
    const testsupport::TempDir dir;
    const std::string text = testlog::Text(testlog::Log{});
    const std::string utf8Name = dir.write("Cr\xC3\xA9"
                                           "cy.log",
                                           text);
    const std::string latinName = dir.write("Cr\xE9"
                                            "cy.log",
                                            text);

    const Outcome r = RunBattlelog({"json", utf8Name, latinName});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Json::parse(lines[0])["file"], utf8Name);
    EXPECT_EQ(Json::parse(lines[1])["file"], "\"" + (dir / "Cr\\xE9cy.log") + "\"");
}

struct RefusedCase {
    std::string name;
    // Makes the path in `dir` and returns it.
    std::string (*make)(const testsupport::TempDir& dir);
    std::string message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedFileTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFileTest, PrintsNoLineAndSaysWhy) {
    const testsupport::TempDir dir;
    const std::string path = GetParam().make(dir);

    const Outcome r = RunBattlelog({"json", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "battlelog: " + path + ": " + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedFileTest,
    testing::Values(
        RefusedCase{"Missing", [](const testsupport::TempDir& d) { return d / "missing.log"; },
                    "no such file"},
        RefusedCase{"InMissingFolder",
                    [](const testsupport::TempDir& d) { return d / "none/missing.log"; },
                    "no such file"},
        RefusedCase{"Empty", [](const testsupport::TempDir&) { return std::string(); },
                    "no such file (the name is empty)"},
        RefusedCase{"Folder", [](const testsupport::TempDir& d) { return d.path().string(); },
                    "is a folder, not a log file"},
        RefusedCase{"Hidden",
                    [](const testsupport::TempDir& d) {
                        return d.write(".hidden.log", testlog::Text(testlog::Log{}));
                    },
                    "hidden file (its name begins with \".\"), not read"},
        RefusedCase{"Fifo",
                    [](const testsupport::TempDir& d) {
                        const std::string p = d / "pipe.log";
                        ::mkfifo(p.c_str(), 0644);
                        return p;
                    },
                    "not a regular file"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(JsonCommandTest, UnreadableFileSaysWhy) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const testsupport::TempDir dir;
    const std::string file = dir.write("locked.log", testlog::Text(testlog::Log{}));
    ::chmod(file.c_str(), 0);

    const Outcome r = RunBattlelog({"json", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "battlelog: " + file + ": cannot be opened: Permission denied\n");
}

TEST(JsonCommandTest, GoesOnAfterAFailureAndKeepsTheOrder) {
    const testsupport::TempDir dir;
    const std::string broken = dir.write("broken.log", testlog::Text(FailsAtSecondPlayer()));
    const std::string missing = dir / "missing.log";

    const Outcome r = RunBattlelog({"json", Sample("1v1.log"), missing, broken, Sample("2v2.log")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "battlelog: " + missing + ": no such file\n" + "battlelog: " + broken +
                         ": Invalid logfile format\n");
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Json::parse(lines[0])["file"], Sample("1v1.log"));
    EXPECT_EQ(Json::parse(lines[1])["file"], broken);
    EXPECT_EQ(Json::parse(lines[2])["file"], Sample("2v2.log"));
}

TEST(JsonCommandTest, ALogSwappedForAFifoIsRefusedAndNeverBlocks) {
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

TEST(JsonCommandTest, ALogThatCannotBeHeldSaysSoAndTheRunGoesOn) {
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

TEST(JsonCommandTest, DoubleDashEndsTheOptions) {
    const testsupport::TempDir dir;
    dir.write("-x.log", testlog::Text(testlog::Log{}));

    const Outcome r = RunBattlelog({"json", "--", "-x.log"},
                                   {.folder = dir.path().string(), .stdoutPath = std::nullopt});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Json::parse(r.out)["file"], "-x.log");
}

TEST(JsonCommandTest, WriteFailureIsAnError) {
    const Outcome r =
        RunBattlelog({"json", Sample("1v1.log")}, {.folder = "", .stdoutPath = "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("battlelog: cannot write the output"), std::string::npos) << r.err;
}

struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    std::string errorStart;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class UsageErrorTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrorTest, ExitsWithTwoAndReadsNothing) {
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args) {
        if (a == "SAMPLE") {
            a = Sample("1v1.log");
        }
    }
    const Outcome r = RunBattlelog(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(GetParam().errorStart, 0), 0u) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageErrorTest,
    testing::Values(UsageCase{"NoFile", {"json"}, "battlelog json: no FILE given\n"},
                    UsageCase{"OnlyDoubleDash", {"json", "--"}, "battlelog json: no FILE given\n"},
                    UsageCase{"UnknownOption",
                              {"json", "--pretty", "SAMPLE"},
                              "battlelog json: unknown option '--pretty'\n"},
                    UsageCase{"UnknownOptionAfterFile",
                              {"json", "SAMPLE", "-x"},
                              "battlelog json: unknown option '-x'\n"},
                    UsageCase{"NoCommand", {}, "Usage: battlelog"},
                    UsageCase{
                        "UnknownCommand", {"jsno", "SAMPLE"}, "battlelog: unknown command 'jsno'"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST(JsonCommandTest, HelpGoesToStdout) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"json", "--help"}, {"json", "-h"}, {"json", Sample("1v1.log"), "--help"}}) {
        const Outcome r = RunBattlelog(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("Usage: battlelog json", 0), 0u) << r.out;
    }
    const Outcome top = RunBattlelog({"--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_NE(top.out.find("json FILE..."), std::string::npos) << top.out;
}

TEST(JsonCommandTest, Version) {
    const Outcome r = RunBattlelog({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "battlelog " BATTLELOG_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

} // namespace
