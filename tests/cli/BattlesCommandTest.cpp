// `battlelog list`, `stats` and `export` run as a user runs them: golden
// output over the samples, with the cache empty and then filled, their exit
// statuses and messages, and the cache's failures as the command shows them.
#include "LogBuilder.h"
#include "TempDir.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A battlelog process: started by the constructor in `folder`, with the
// cache in `cacheHome` and a table width of 100, and waited for by wait().
class Process {
public:
    Process(const std::vector<std::string>& args, const std::string& folder,
            const std::string& cacheHome)
        : out_(capture_ / "stdout"), err_(capture_ / "stderr") {
        std::vector<std::string> env = {"XDG_CACHE_HOME=" + cacheHome, "COLUMNS=100",
                                        "HOME=" + cacheHome, "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (auto& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::vector<std::string> copies = {BATTLELOG_EXE};
        copies.insert(copies.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : copies) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // Only folders given: a relative path is taken from there.
        const std::string cwd = fs::current_path().string();
        fs::current_path(folder);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        fs::current_path(cwd);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
        }
    }

    Outcome wait() {
        Outcome o;
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) {
            o.status = WEXITSTATUS(status);
        }
        o.out = ReadWhole(out_);
        o.err = ReadWhole(err_);
        return o;
    }

private:
    testsupport::TempDir capture_;
    std::string out_;
    std::string err_;
    pid_t pid_ = -1;
};

class BattlesCommandTest : public testing::Test {
protected:
    Outcome run(const std::vector<std::string>& args, const std::string& folder = SOURCE_DIR) {
        return Process(args, folder, cacheHome()).wait();
    }
    std::string cacheHome() const { return temp_ / "cache-home"; }
    std::string cacheFile() const { return temp_ / "cache-home/battlelog/battles.sqlite"; }

    testsupport::TempDir temp_;
};

struct GoldenCase {
    const char* name; // also the golden file's name
    std::vector<std::string> args;
};

class GoldenTest : public BattlesCommandTest, public testing::WithParamInterface<GoldenCase> {};

// With the cache empty, then filled: the same bytes as the golden file.
// BATTLELOG_UPDATE_GOLDEN=1 rewrites the file instead, for a change meant.
TEST_P(GoldenTest, MatchesTheGoldenFileWithAndWithoutTheCache) {
    const std::string golden = std::string(GOLDEN_DIR) + "/" + GetParam().name;
    const Outcome first = run(GetParam().args);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    if (std::getenv("BATTLELOG_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary) << first.out;
        GTEST_SKIP() << "rewrote " << golden;
    }
    ASSERT_TRUE(fs::exists(golden)) << "no " << golden << "; build the target update-cli-golden";
    EXPECT_EQ(first.out, ReadWhole(golden));
    const Outcome second = run(GetParam().args);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, first.out);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, GoldenTest,
    testing::Values(
        GoldenCase{"list.txt", {"list", "samples"}},
        GoldenCase{"list.csv", {"list", "--format", "csv", "samples"}},
        GoldenCase{"list-by-map-reversed.jsonl",
                   {"list", "--format=json", "--sort", "map", "--reverse", "samples"}},
        GoldenCase{"stats-player.txt", {"stats", "--by", "player", "samples"}},
        GoldenCase{"stats-player.csv", {"stats", "--by", "player", "--format", "csv", "samples"}},
        GoldenCase{"stats-unit.jsonl", {"stats", "--by", "unit", "--format", "json", "samples"}},
        GoldenCase{"stats-map.txt", {"stats", "--by", "map", "samples"}},
        GoldenCase{"stats-style.jsonl", {"stats", "--by=style", "--format", "json", "samples"}}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST_F(BattlesCommandTest, ExportWritesTheGoldenTables) {
    const std::string folder = temp_ / "export";
    const Outcome o =
        run({"export", "--csv", folder, "--sqlite", temp_ / "battles.sqlite", "samples"});
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char* table : {"battles.csv", "players.csv", "units.csv"}) {
        const std::string golden = std::string(GOLDEN_DIR) + "/export-" + table;
        const std::string written = ReadWhole(folder + "/" + table);
        if (std::getenv("BATTLELOG_UPDATE_GOLDEN") != nullptr) {
            std::ofstream(golden, std::ios::binary) << written;
            continue;
        }
        EXPECT_EQ(written, ReadWhole(golden)) << table;
    }

    // The database holds the same rows, numbers as numbers.
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2((temp_ / "battles.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    const auto single = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(st, 0);
            value = std::to_string(sqlite3_column_type(st, 0)) + ":" +
                    (text != nullptr ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(st);
        return value;
    };
    EXPECT_EQ(single("SELECT count(*) FROM battles"), "1:4");
    const std::string units = ReadWhole(folder + "/units.csv");
    EXPECT_EQ(single("SELECT count(*) FROM units u JOIN players p USING (file, player)"),
              "1:" + std::to_string(std::count(units.begin(), units.end(), '\n') - 1));
    EXPECT_EQ(single("SELECT enemy_killed FROM players WHERE file='samples/1v1.log' AND player=1"),
              "1:171");
    EXPECT_EQ(single("SELECT name FROM players WHERE file='samples/1v1.log' AND player=1"),
              "3:J\xC3\xBCrgen");
    sqlite3_close(db);
}

TEST_F(BattlesCommandTest, FailedLogsAreListedCountedNowhereAndMakeTheStatusOne) {
    const std::string logs = temp_ / "logs";
    fs::create_directories(logs);
    temp_.write("logs/good.log", testlog::Text(testlog::Log{}));
    temp_.write("logs/broken.log", "Medieval: Total War - Battle Log\r\n");

    const Outcome list = run({"list", "--format", "csv", logs});
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err, "battlelog: " + logs + "/broken.log: Invalid logfile format\n");
    EXPECT_NE(list.out.find(logs + "/broken.log,false,"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(logs + "/good.log,true,"), std::string::npos) << list.out;

    const Outcome stats = run({"stats", "--by", "map", "--format", "csv", logs});
    EXPECT_EQ(stats.status, 1);
    EXPECT_EQ(stats.out, "map,battles,attacker_wins,defender_wins\r\nSussex,1,0,0\r\n");
    // From the cache, the same.
    EXPECT_EQ(run({"stats", "--by", "map", "--format", "csv", logs}).err, stats.err);
}

TEST_F(BattlesCommandTest, PathsThatGiveNoLogMakeTheStatusOne) {
    const Outcome o = run({"list", "--format", "json", temp_ / "nothing-here"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "battlelog: " + (temp_ / "nothing-here") + ": no such file or folder\n");
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class UsageTest : public BattlesCommandTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, IsStatusTwoWithOneLineAndAHint) {
    const Outcome o = run(GetParam().args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    const std::string command = GetParam().args.front();
    EXPECT_EQ(o.err, "battlelog " + command + ": " + GetParam().message + "\nTry 'battlelog " +
                         command + " --help'.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageTest,
    testing::Values(
        UsageCase{"NoPath", {"list"}, "no PATH given"},
        UsageCase{"UnknownOption", {"list", "--colour", "samples"}, "unknown option '--colour'"},
        UsageCase{
            "BadSortKey",
            {"list", "--sort", "size", "samples"},
            "--sort wants one of date, map, type, style, host, winner, lasted, file, not 'size'"},
        UsageCase{"MissingValue", {"list", "samples", "--format"}, "--format wants a value"},
        UsageCase{"StatsWithoutBy", {"stats", "samples"}, "--by player|unit|map|style is needed"},
        UsageCase{"SortIsForListOnly",
                  {"stats", "--by", "map", "--sort", "map", "samples"},
                  "unknown option '--sort'"},
        UsageCase{"ExportWithoutTarget",
                  {"export", "samples"},
                  "--csv FOLDER or --sqlite FILE is needed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BattlesCommandTest, HelpOfEachCommandIsStatusZero) {
    for (const char* command : {"list", "stats", "export"}) {
        const Outcome o = run({command, "--help"});
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out.rfind(std::string("Usage: battlelog ") + command, 0), 0U) << o.out;
    }
}

TEST_F(BattlesCommandTest, DamagedCacheGivesOneLineAndTheSameResult) {
    const std::string expected = run({"list", "--no-cache", "--format", "csv", "samples"}).out;
    fs::create_directories(fs::path(cacheFile()).parent_path());
    std::ofstream(cacheFile(), std::ios::binary) << std::string(100000, '\x5A');
    const Outcome o = run({"list", "--format", "csv", "samples"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_NE(o.err.find("damaged"), std::string::npos) << o.err;
    EXPECT_EQ(run({"list", "--format", "csv", "samples"}).err, "");
}

TEST_F(BattlesCommandTest, ReadOnlyCacheFolderGivesOneLineAndTheSameResult) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    const std::string expected = run({"stats", "--by", "unit", "--no-cache", "samples"}).out;
    fs::create_directories(fs::path(cacheFile()).parent_path());
    fs::permissions(fs::path(cacheFile()).parent_path(),
                    fs::perms::owner_read | fs::perms::owner_exec);
    const Outcome o = run({"stats", "--by", "unit", "samples"});
    fs::permissions(fs::path(cacheFile()).parent_path(), fs::perms::owner_all);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
}

TEST_F(BattlesCommandTest, TwoProcessesShareTheCache) {
    const std::string logs = temp_ / "logs";
    fs::create_directories(logs);
    for (int i = 0; i < 150; ++i) {
        testlog::Log log;
        log.mapName = "Map " + std::to_string(i % 7);
        temp_.write("logs/" + std::to_string(i) + ".log", testlog::Text(log));
    }
    Process a({"stats", "--by", "map", "--format", "csv", logs}, SOURCE_DIR, cacheHome());
    Process b({"list", "--format", "csv", logs}, SOURCE_DIR, cacheHome());
    const Outcome first = a.wait();
    const Outcome second = b.wait();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(first.err + second.err, "");
    EXPECT_EQ(run({"stats", "--by", "map", "--format", "csv", logs}).out, first.out);
    EXPECT_EQ(run({"list", "--format", "csv", "--no-cache", logs}).out, second.out);
}

TEST_F(BattlesCommandTest, ExportNeverReplacesALogItReads) {
    const std::string log = temp_.write("game.log", testlog::Text(testlog::Log{}));
    const std::string before = ReadWhole(log);
    const Outcome o = run({"export", "--sqlite", log, log});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("is one of the logs read"), std::string::npos) << o.err;
    EXPECT_EQ(ReadWhole(log), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(temp_.path()), fs::directory_iterator()), 2)
        << "no partial file is left behind";
}

} // namespace
