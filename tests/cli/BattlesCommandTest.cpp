// `battlelog list`, `stats` and `export` run in-process as a user runs them:
// golden output over the samples, with the cache empty and then filled,
// their exit statuses and messages, the cache's failures as the command
// shows them, and tables fitted to a terminal's width.
#include "CommandRun.h"
#include "LogBuilder.h"
#include "TempDir.h"
#include "TextLines.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

using commandtest::Outcome;
using commandtest::ReadWhole;
using commandtest::Slashed;
using testsupport::Columns;

// Each test gets its own fixture and so its own temporary folder, with the cache inside it. Runs
// within one test share that cache, which is how a second run finds it filled, while no test sees
// another's. Commands run in the source folder unless told otherwise, so that "samples" resolves
// as a relative path.
class BattlesCommandTest : public testing::Test {
protected:
    // With Windows' "\" between folders as "/" in out and err.
    Outcome run(const std::vector<std::string>& args, const fs::path& folder = SOURCE_DIR,
                std::size_t width = cli::kWholeWidth) {
        Outcome o = commandtest::Run(args, commandtest::Place(folder, cacheFile(), width));
        o.out = Slashed(o.out);
        o.err = Slashed(o.err);
        return o;
    }
    // The fixture does not make the "cache" folder. A first run has to cope without it, and a test
    // that wants to put something there or change its rights creates it first.
    std::string cacheFile() const { return temp_ / "cache/battles.sqlite"; }
    // A path of the test's folder as the commands' output names it.
    std::string named(std::string_view name) const { return Slashed(temp_ / name); }

    testsupport::TempDir temp_;
};

// Permission bits do not hold root back, so tests that lock a folder would fail for root and are
// skipped. The effective user is asked for, since that is the one whose rights count when files
// are opened.
bool IsRoot() {
#ifdef _WIN32
    return false;
#else
    return ::geteuid() == 0;
#endif
}

struct GoldenCase {
    const char* name; // also the golden file's name
    std::vector<std::string> args;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// beside the fixture's.
class GoldenTest : public BattlesCommandTest, public testing::WithParamInterface<GoldenCase> {};

// With the cache empty, then filled: the same bytes as the golden file.
// BATTLELOG_UPDATE_GOLDEN=1 rewrites the file instead, for a change meant.
TEST_P(GoldenTest, MatchesTheGoldenFileWithAndWithoutTheCache) {
    const std::string golden = std::string(GOLDEN_DIR) + "/" + GetParam().name;
    const Outcome first = run(GetParam().args);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    // This comes after the assertion on the status, so a run that failed cannot overwrite the
    // golden file. The skip also keeps a rewritten file from being reported as a passed
    // comparison.
    if (std::getenv("BATTLELOG_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary) << first.out;
        GTEST_SKIP() << "rewrote " << golden;
    }
    ASSERT_TRUE(fs::exists(golden)) << "no " << golden << "; build the target update-cli-golden";
    EXPECT_EQ(first.out, ReadWhole(golden));
    // The same arguments with the same cache file, which the first run has filled. Comparing with
    // the first output shows that reading from the cache changes nothing.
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
        // GoogleTest accepts only letters, digits and underscores in a test's name, so
        // "list-by-map-reversed.jsonl" becomes "list_by_map_reversed_jsonl". The cast is needed
        // because isalnum is undefined for negative char values.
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
        // The tables name the logs with the platform's own separator. Turning it into "/" lets one
        // golden file serve every system.
        const std::string written = Slashed(ReadWhole(temp_.path() / "export" / table));
        if (std::getenv("BATTLELOG_UPDATE_GOLDEN") != nullptr) {
            std::ofstream(golden, std::ios::binary) << written;
            // Not a skip as in the golden test: the other tables still have to be rewritten, and
            // the database checks below run in either case.
            continue;
        }
        EXPECT_EQ(written, ReadWhole(golden)) << table;
    }

    // The database holds the same rows, numbers as numbers.
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2((temp_ / "battles.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
#ifdef _WIN32
    // The database is queried directly, without Slashed, so the key has to be spelled with the
    // platform's own separator.
    const std::string oneVsOne = "samples\\1v1.log";
#else
    const std::string oneVsOne = "samples/1v1.log";
#endif
    // Gives the first column of the first row as its SQLite type, a colon and its text, so that a
    // number stored as text does not pass for a number. A query that fails or finds no row gives
    // an empty string, which matches none of the expected values.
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
    // Type 1 is SQLITE_INTEGER and type 3, further down, is SQLITE_TEXT. "1:4" is thus the integer
    // 4.
    EXPECT_EQ(single("SELECT count(*) FROM battles"), "1:4");
    const std::string units = ReadWhole(temp_.path() / "export/units.csv");
    // The join loses a unit whose player is not found and doubles one whose player is there twice.
    // Its count equals the CSV's lines, less the heading, only if the keys fit together.
    EXPECT_EQ(single("SELECT count(*) FROM units u JOIN players p USING (file, player)"),
              "1:" + std::to_string(std::count(units.begin(), units.end(), '\n') - 1));
    const std::string player = " FROM players WHERE file='" + oneVsOne + "' AND player=1";
    EXPECT_EQ(single(("SELECT enemy_killed" + player).c_str()), "1:171");
    // The name is expected in UTF-8, where the two bytes C3 BC are one letter.
    EXPECT_EQ(single(("SELECT name" + player).c_str()), "3:J\xC3\xBCrgen");
    sqlite3_close(db);
}

TEST_F(BattlesCommandTest, FailedLogsAreListedCountedNowhereAndMakeTheStatusOne) {
    const std::string logs = temp_ / "logs";
    fs::create_directories(logs);
    temp_.write("logs/good.log", testlog::Text(testlog::Log{}));
    // Only the title line, so the parser fails while the file itself can be read. That keeps this
    // case apart from the one of a path that cannot be opened.
    temp_.write("logs/broken.log", "Medieval: Total War - Battle Log\r\n");

    const Outcome list = run({"list", "--format", "csv", logs});
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err, "battlelog: " + named("logs/broken.log") + ": Invalid logfile format\n");
    EXPECT_NE(list.out.find(named("logs/broken.log") + ",false,"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(named("logs/good.log") + ",true,"), std::string::npos) << list.out;

    const Outcome stats = run({"stats", "--by", "map", "--format", "csv", logs});
    EXPECT_EQ(stats.status, 1);
    // Sussex has one battle, the good log's; the broken one adds neither a count nor a row of its
    // own. Its winner counts are 0 because the builder's log names no winning side.
    EXPECT_EQ(stats.out, "map,battles,attacker_wins,defender_wins\r\nSussex,1,0,0\r\n");
    // From the cache, the same.
    EXPECT_EQ(run({"stats", "--by", "map", "--format", "csv", logs}).err, stats.err);
}

// On a terminal, the progress line comes once reading takes more than a
// moment and goes again before the messages; a clock that moves on a
// second at each look makes every moment long, one that stands still none.
TEST_F(BattlesCommandTest, OnATerminalTheProgressLineComesAfterAMomentAndGoesAgain) {
    fs::create_directories(temp_ / "logs");
    temp_.write("logs/good.log", testlog::Text(testlog::Log{}));
    temp_.write("logs/broken.log", "Medieval: Total War - Battle Log\r\n");
    const std::vector<std::string> args = {"stats", "--by", "map", temp_ / "logs"};
    // Run without a terminal first, to have the status, output and messages that the progress line
    // must leave untouched.
    const Outcome plain = run(args);
    // Atomic, so that the clock may be looked at from more than one thread. Each look returns the
    // current value and moves it on by one.
    std::atomic<std::int64_t> seconds{3600};
    commandtest::Place terminal(SOURCE_DIR, cacheFile());
    terminal.errIsTerminal = true;
    terminal.clock = [&] {
        return std::chrono::steady_clock::time_point(std::chrono::seconds(seconds++));
    };
    for (const bool moving : {true, false}) {
        if (!moving) {
            terminal.clock = [] {
                return std::chrono::steady_clock::time_point(std::chrono::hours(1));
            };
        }
        const Outcome o = commandtest::Run(args, terminal);
        EXPECT_EQ(o.status, plain.status);
        EXPECT_EQ(o.out, plain.out);
        const std::string line = "\rReading logs: 0/2";
        // Return to the start of the line and erase to its end. The messages can then begin on a
        // clean line, with nothing of the progress text left behind them.
        const std::string gone = "\r\033[K";
        if (moving) {
            // An exact comparison, not a search: the line has to come once, be erased once and
            // stand before the first message.
            EXPECT_EQ(Slashed(o.err), line + gone + plain.err);
        } else {
            EXPECT_EQ(Slashed(o.err), plain.err);
        }
    }
}

// With no log there is no JSON line either, not even an empty list, and the reason goes to err
// alone. A program reading the output thus gets nothing it could mistake for a battle.
TEST_F(BattlesCommandTest, PathsThatGiveNoLogMakeTheStatusOne) {
    const Outcome o = run({"list", "--format", "json", temp_ / "nothing-here"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "battlelog: " + named("nothing-here") + ": no such file or folder\n");
}

TEST_F(BattlesCommandTest, ASubfolderThatCannotBeReadIsNamedAndMakesTheStatusOne) {
#ifdef _WIN32
    GTEST_SKIP() << "a folder's rights are POSIX permissions here";
#endif
    if (IsRoot()) {
        GTEST_SKIP() << "root reads every folder";
    }
    const std::string logs = temp_ / "logs";
    fs::create_directories(temp_.path() / "logs/locked");
    temp_.write("logs/good.log", testlog::Text(testlog::Log{}));
    // With no rights at all the folder can still be seen from its parent but not listed. That is
    // the failure wanted here, unlike a path that does not exist.
    fs::permissions(temp_.path() / "logs/locked", fs::perms::none);
    const Outcome o = run({"list", "-r", "--format", "csv", logs});
    // Given back before any check, so that the temporary folder can be removed whatever the checks
    // find.
    fs::permissions(temp_.path() / "logs/locked", fs::perms::owner_all);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "battlelog: " + named("logs/locked") +
                         ": cannot read the folder: Permission denied\n");
    // One unreadable subfolder makes the status 1 but does not stop the walk: the log beside it is
    // still listed.
    EXPECT_NE(o.out.find(named("logs/good.log") + ",true,"), std::string::npos) << o.out;
}

// `message` is only the middle of what is expected. The command's name before it and the hint
// after it are added by the test from the first argument, so `args` must begin with a command.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class UsageTest : public BattlesCommandTest, public testing::WithParamInterface<UsageCase> {};

// Status 2 sets a mistake in the call apart from status 1, where the command ran but something
// failed. Nothing may reach out, even if the paths given are good ones.
TEST_P(UsageTest, IsStatusTwoWithOneLineAndAHint) {
    const Outcome o = run(GetParam().args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    const std::string command = GetParam().args.front();
    EXPECT_EQ(o.err, "battlelog " + command + ": " + GetParam().message + "\nTry 'battlelog " +
                         command + " --help'.\n");
}

// Each case breaks a single rule and is otherwise a proper call, so that the message cannot come
// from another mistake. "--sort map" is right for `list`, which is why `stats` has to reject it as
// unknown rather than for its value.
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
        // rfind with position 0 can match only at the very start, so this asks whether the help
        // begins with the usage line, without searching the rest.
        EXPECT_EQ(o.out.rfind(std::string("Usage: battlelog ") + command, 0), 0U) << o.out;
    }
}

TEST_F(BattlesCommandTest, DamagedCacheGivesOneLineAndTheSameResult) {
    // --no-cache keeps this run from making the cache file, so the bytes written below are the
    // first thing the next run finds there.
    const std::string expected = run({"list", "--no-cache", "--format", "csv", "samples"}).out;
    fs::create_directories(fs::path(cacheFile()).parent_path());
    // A repeated byte has no SQLite header, so the file cannot be opened as a database.
    std::ofstream(cacheFile(), std::ios::binary) << std::string(100000, '\x5A');
    const Outcome o = run({"list", "--format", "csv", "samples"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_NE(o.err.find("damaged"), std::string::npos) << o.err;
    // The run that reported the damage must also have dealt with it. A third run with the same
    // cache has nothing left to say.
    EXPECT_EQ(run({"list", "--format", "csv", "samples"}).err, "");
}

TEST_F(BattlesCommandTest, ReadOnlyCacheFolderGivesOneLineAndTheSameResult) {
#ifdef _WIN32
    GTEST_SKIP() << "a folder's rights are POSIX permissions here";
#endif
    if (IsRoot()) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    const std::string expected = run({"stats", "--by", "unit", "--no-cache", "samples"}).out;
    fs::create_directories(fs::path(cacheFile()).parent_path());
    // Read and enter, but not write: the folder can be looked into, yet no cache file can be
    // created. It is empty at this point, so there is no older cache to fall back on.
    fs::permissions(fs::path(cacheFile()).parent_path(),
                    fs::perms::owner_read | fs::perms::owner_exec);
    const Outcome o = run({"stats", "--by", "unit", "samples"});
    // The rights return before the checks, so that the folder can be cleaned up even when one of
    // them fails.
    fs::permissions(fs::path(cacheFile()).parent_path(), fs::perms::owner_all);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
}

TEST_F(BattlesCommandTest, ExportNeverReplacesALogItReadsByAnyOfItsNames) {
    const std::string log = temp_.write("game.log", testlog::Text(testlog::Log{}));
    const std::string before = ReadWhole(log);
    std::vector<std::string> targets = {log};
    // Where names do not tell letter cases apart (Windows), this is the log too.
    const std::string upper = temp_ / "GAME.LOG";
    // The file system is asked instead of assuming an answer by platform. Where letter case
    // matters, the upper-case name is simply a free one and exporting to it would be right.
    if (platform::FileExists(upper)) {
        targets.push_back(upper);
    }
#ifdef _WIN32
    EXPECT_EQ(targets.size(), 2U);
#endif
    for (const std::string& target : targets) {
        const Outcome o = run({"export", "--sqlite", target, log});
        EXPECT_EQ(o.status, 1) << target;
        EXPECT_NE(o.err.find("is one of the logs read"), std::string::npos) << o.err;
        // Comparing the contents matters as well as the message: a log truncated first and refused
        // afterwards would give the same words.
        EXPECT_EQ(ReadWhole(log), before);
        // The two entries are the log and the cache's folder. A partial database left by the
        // refused export would be a third.
        EXPECT_EQ(std::distance(fs::directory_iterator(temp_.path()), fs::directory_iterator()), 2)
            << "no partial file is left behind";
    }
}

// Names and maps are other players' input: a spreadsheet opens the CSV
// without running any of it, a terminal shows the table without obeying it,
// and JSON and SQLite keep the texts as they are.
TEST_F(BattlesCommandTest, TextsThatLookLikeFormulasAreCsvTextOnly) {
    testlog::Log log;
    // Holds quotes and a comma besides the leading "=", so the mark against formulas and the CSV
    // quoting have to work together in one cell.
    log.mapName = "=HYPERLINK(\"http://evil.example\",\"Sussex\")";
    log.host = "@SUM(1+1)";
    log.attackersFlorins = "-5";
    log.players[0].name = "-=Clan=-Alice";
    log.attackers = "-=Clan=-Alice";
    fs::create_directories(temp_ / "logs");
    temp_.write("logs/formula.log", testlog::Text(log));
    const std::string logs = temp_ / "logs";

    const Outcome list = run({"list", "--format", "csv", logs});
    ASSERT_EQ(list.status, 0) << list.err;
    // The apostrophe goes in first, as part of the text. The cell is then quoted because of its
    // comma and quotes, and each inner quote is doubled, so the apostrophe stands inside the outer
    // quotes.
    EXPECT_NE(list.out.find(",\"'=HYPERLINK(\"\"http://evil.example\"\",\"\"Sussex\"\")\","),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find(",'@SUM(1+1),'-=Clan=-Alice,"), std::string::npos) << list.out;
    const Outcome stats = run({"stats", "--by", "player", "--format", "csv", logs});
    EXPECT_NE(stats.out.find("\r\n'-=Clan=-Alice,1,"), std::string::npos) << stats.out;

    const std::string out = temp_ / "out";
    const std::string db = temp_ / "out.sqlite";
    ASSERT_EQ(run({"export", "--csv", out, "--sqlite", db, logs}).status, 0);
    const std::string battles = ReadWhole(out + "/battles.csv");
    EXPECT_NE(battles.find(",'@SUM(1+1),"), std::string::npos) << battles;
    // "-5" starts with the same character as the player's name, but its column holds a number, so
    // it gets no apostrophe. The mark depends on the kind of cell, not just on its first
    // character.
    EXPECT_NE(battles.find(",-5,"), std::string::npos) << "numbers stay numbers: " << battles;
    EXPECT_NE(ReadWhole(out + "/players.csv").find(",'-=Clan=-Alice,"), std::string::npos);

    const Outcome json = run({"list", "--format", "json", logs});
    EXPECT_NE(json.out.find("\"host\":\"@SUM(1+1)\""), std::string::npos) << json.out;
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(handle, "SELECT host, attackers_florins FROM battles", -1, &st, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "@SUM(1+1)");
    // Read back as the integer -5, next to a host without an apostrophe: the mark belongs to CSV
    // and must not reach the database.
    EXPECT_EQ(sqlite3_column_int(st, 1), -5);
    sqlite3_finalize(st);
    sqlite3_close(handle);
}

TEST_F(BattlesCommandTest, FileNamesThatAreNotUtf8NeverReadAsAnother) {
#ifdef _WIN32
    GTEST_SKIP() << "every name is UTF-16 here";
#endif
    const std::string text = testlog::Text(testlog::Log{});
    fs::create_directories(temp_ / "logs");
    // The byte E9 alone is not valid UTF-8; the next file's C3 A9 is the same letter encoded
    // properly. A reader that quietly repaired the first name would give both files the second
    // one's.
    temp_.write("logs/caf\xE9.log", text);
    temp_.write("logs/caf\xC3\xA9.log", text);
    const std::string logs = temp_ / "logs";

    const std::string db = temp_ / "out.sqlite";
    const Outcome o = run({"export", "--csv", temp_ / "out", "--sqlite", db, logs});
    ASSERT_EQ(o.status, 0) << o.err;
    const Outcome list = run({"list", "--format", "csv", "--sort", "file", logs});
    ASSERT_EQ(list.status, 0) << list.err;
    std::istringstream lines(list.out);
    // A set, so two files shown under one name would collapse into one entry and fail the
    // comparison below.
    std::set<std::string> files;
    for (std::string line; std::getline(lines, line);) {
        // Keeps what stands before ",true,", which is the file's cell. The heading has no such
        // text, so find gives npos and the whole line is kept with its "\r", as the expected set
        // has it.
        files.insert(line.substr(0, line.find(",true,")));
    }
    // The undecodable name is shown in quotes with the byte spelled as \xE9. CSV then doubles
    // those quotes and adds its own, which makes three at either end. The proper name stands bare,
    // so the two cannot be confused.
    EXPECT_EQ(files, (std::set<std::string>{"file,valid,date,map,type,style,host,attackers,"
                                            "defenders,winner,lasted_s,players\r",
                                            logs + "/caf\xC3\xA9.log",
                                            "\"\"\"" + logs + "/caf\\xE9.log\"\"\""}));
    // The same shown name under JSON's rules: its quotes are escaped and its backslash is doubled.
    const Outcome json = run({"list", "--format", "json", logs});
    EXPECT_NE(json.out.find("{\"file\":\"\\\"" + logs + "/caf\\\\xE9.log\\\"\","),
              std::string::npos)
        << json.out;
}

TEST_F(BattlesCommandTest, ControlCharactersInNamesAreShownNotObeyed) {
    testlog::Log log;
    // The first sequence would set a terminal's title, the second would clear the screen. The
    // player's name below carries one that changes the colour.
    log.mapName = "\x1B]0;owned\x07\x1B[2J";
    log.host = "Bob\x9D"; // an OSC once decoded
    log.players[0].name = "\x1B[31mAlice";
    fs::create_directories(temp_ / "logs");
#ifdef _WIN32
    temp_.write("logs/blink.log", testlog::Text(log)); // no control character in a name
#else
    temp_.write("logs/\x1B[5mblink.log", testlog::Text(log));
#endif
    const std::string logs = temp_ / "logs";
    // Three tables, because each control character sits in a different text: the map, the host,
    // the player or the file name. Between them every command prints at least one.
    for (const auto& args : {std::vector<std::string>{"list", logs},
                             std::vector<std::string>{"stats", "--by", "player", logs},
                             std::vector<std::string>{"stats", "--by", "map", logs}}) {
        const Outcome o = run(args);
        ASSERT_EQ(o.status, 0) << o.err;
        // Neither the escape nor the bell may come through as raw bytes. The next check looks for
        // U+009D in its UTF-8 form, C2 9D, which some terminals obey just like an escape.
        EXPECT_EQ(o.out.find_first_of(std::string("\x1B\x07", 2)), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find("\xC2\x9D"), std::string::npos) << o.out;
        // The characters below U+0020 have visible symbols from U+2400 on: 1B becomes U+241B and
        // 07 becomes U+2407. U+009D has no such symbol, so it is written out as "<U+009D>".
        EXPECT_NE(o.out.find("\xE2\x90\x9B"), std::string::npos) << o.out; // ␛
    }
    const std::string listed = run({"list", logs}).out;
    EXPECT_NE(listed.find("Bob<U+009D>"), std::string::npos) << listed;
#ifndef _WIN32
    // Messages name files as visibly.
    temp_.write("logs/\x1B]0;x\x07.log", "not a log\r\n");
    const Outcome failed = run({"list", "--format", "csv", logs});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find(logs + "/\xE2\x90\x9B]0;x\xE2\x90\x87.log: "), std::string::npos)
        << failed.err;
    EXPECT_EQ(failed.err.find('\x1B'), std::string::npos) << failed.err;
#endif
}

// Once an export has failed, the logs left are not read: their messages
// would only bury the one that matters.
TEST_F(BattlesCommandTest, AFailedExportReadsNoMoreLogs) {
    constexpr int kBroken = 1000;
    fs::create_directories(temp_.path() / "logs");
    // "a-" puts this log ahead of the thousand "b-" ones in name order. It is also the export's
    // target, so the refusal comes early, with nearly all the logs still to go.
    const std::string game = temp_.write("logs/a-game.log", testlog::Text(testlog::Log{}));
    for (int i = 0; i < kBroken; ++i) {
        temp_.write("logs/b-" + std::to_string(i) + ".log", "not a log\r\n");
    }
    const Outcome o = run({"export", "--sqlite", game, "--no-cache", temp_ / "logs"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("battlelog export: " + named("logs/a-game.log") +
                         ": is one of the logs read; not replaced\n"),
              std::string::npos)
        << o.err;
    std::size_t reported = 0;
    // Steps on by one from each find, so that every message is counted.
    for (auto at = o.err.find("Invalid logfile format"); at != std::string::npos;
         at = o.err.find("Invalid logfile format", at + 1)) {
        ++reported;
    }
    // Half and not zero: some logs may already have been read when the refusal comes. The bound
    // leaves room for those but not for a run through all thousand.
    EXPECT_LT(reported, kBroken / 2U);
}

TEST_F(BattlesCommandTest, OutputThatCannotBeWrittenIsStatusOne) {
    commandtest::Place full(SOURCE_DIR, cacheFile());
    // Makes every write to out fail as on a full disk. The samples themselves are good, so the
    // status 1 can come only from the output.
    full.outFails = true;
    const Outcome o = commandtest::Run({"list", "samples"}, full);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "battlelog: cannot write the output: No space left on device\n");
}

// On a terminal the table fits it, leaving columns out rather than cutting
// names to a few letters; into a file or a pipe nothing is cut.
TEST_F(BattlesCommandTest, TablesFitATerminalAndCutNothingElsewhere) {
    // Three bytes but one column on the screen, which is why the widths below are measured with
    // Columns and not with size().
    static const std::string kEllipsis = "\xE2\x80\xA6";
    for (const std::size_t columns : {80, 60, 40}) {
        for (const auto& args : {std::vector<std::string>{"list", "samples"},
                                 std::vector<std::string>{"stats", "--by", "player", "samples"},
                                 std::vector<std::string>{"stats", "--by", "unit", "samples"}}) {
            const std::string shown = run(args, SOURCE_DIR, columns).out;
            std::istringstream lines(shown);
            std::size_t count = 0;
            for (std::string line; std::getline(lines, line); ++count) {
                EXPECT_LE(Columns(line), columns) << shown;
                // No text cut to two or three letters and an ellipsis.
                for (std::size_t at = line.find(kEllipsis); at != std::string::npos;
                     at = line.find(kEllipsis, at + 1)) {
                    // Cells are taken to be parted by two spaces, so the cell around the ellipsis
                    // runs from the last such gap before it to the next one after it, or to the
                    // line's ends. The + 2 steps over the gap itself.
                    const std::size_t start = line.rfind("  ", at);
                    const std::size_t end = line.find("  ", at);
                    const std::size_t from = start == std::string::npos ? 0 : start + 2;
                    const std::string cell = line.substr(
                        from, end == std::string::npos ? std::string::npos : end - from);
                    // The ellipsis counts as a column. From 60 columns on a cut cell keeps at
                    // least nine columns of text; at 40 there is little room, and two are enough.
                    EXPECT_GE(Columns(cell), columns >= 60 ? 10U : 3U) << shown;
                }
            }
            // Without a least number of lines, empty output would pass every check in the loop
            // above.
            EXPECT_GE(count, 3U) << shown;
        }
    }
    // At 80 columns the list keeps the date, the sides and the file.
    const std::string list = run({"list", "samples"}, SOURCE_DIR, 80).out;
    // Only the first line is searched, as a heading's word could also turn up in a row.
    for (const char* heading : {"Date", "Attackers", "Defenders", "File"}) {
        EXPECT_NE(list.substr(0, list.find('\n')).find(heading), std::string::npos) << list;
    }
    // Not a terminal: whole texts.
    const Outcome whole = run({"list", "samples"});
    EXPECT_EQ(whole.out.find(kEllipsis), std::string::npos) << whole.out;
    EXPECT_NE(whole.out.find("samples/custom-vs-ai.log"), std::string::npos) << whole.out;
}

} // namespace
