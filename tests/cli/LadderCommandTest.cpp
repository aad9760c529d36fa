// `battlelog ladder`, `player` and `balance`, and the --unique, --names and
// --ai of list and stats, run in-process as a user runs them over a clan's
// pooled folder: golden output with the cache empty and then filled,
// statuses and messages.
#include "ActingErr.h"
#include "CommandRun.h"
#include "LogBuilder.h"
#include "TempDir.h"

#include <cctype>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace {

using commandtest::Outcome;
using commandtest::ReadWhole;
using commandtest::Slashed;
namespace fs = std::filesystem;

// Only the figures given here differ from a default Player. `killed` is what he did to the enemy
// and `lost` is his own dead, so the two sides of one battle mirror each other: Alice "12", "3"
// against Bob "3", "12".
testlog::Player Human(std::string name, std::string stance, std::string killed, std::string lost) {
    testlog::Player p;
    p.name = std::move(name);
    p.stance = std::move(stance);
    p.enemyKilled = std::move(killed);
    p.menKilled = std::move(lost);
    return p;
}

// Builds the whole header from the players, so that names, host and sides cannot contradict the
// player sections. `players` must not be empty, since the first one is the host, and each stance
// other than "Attacker" counts as a defender.
std::string Battle(const std::vector<testlog::Player>& players, const std::string& date,
                   const std::string& time, const std::string& winner,
                   const std::string& map = "Sussex", const std::string& florins = "5000") {
    testlog::Log log;
    log.players = players;
    log.date = date;
    log.time = time;
    log.victoryFor = winner;
    log.mapName = map;
    log.host = players.front().name;
    log.attackersFlorins = florins;
    // Cleared first because the loop appends: names a fresh Log may already hold would otherwise
    // stand before the real ones.
    log.attackers.clear();
    log.defenders.clear();
    for (const auto& p : players) {
        std::string& list = p.stance == "Attacker" ? log.attackers : log.defenders;
        // The comma goes in only before a second or later name. The four players of the clan
        // battle give "[DK]Carol,Alice" for the attackers and "Bob,Dave" for the defenders.
        list += (list.empty() ? "" : ",") + p.name;
    }
    return testlog::Text(log);
}

// A clan's folder, one subfolder per member, each with his own copies.
class LadderCommandTest : public testing::Test {
protected:
    // Writes six logs that hold four battles: battle-01 with mine-07, battle-02 alone, c-01 with
    // d-01, and c-02 alone. It may be called again within a test: existing folders are accepted
    // and the logs are written anew, but the cache and any exported files stay as they are.
    void SetUp() override {
        for (const char* member : {"alice", "bob", "carol", "dave"}) {
            fs::create_directories(temp_.path() / "clan" / member);
        }
        // `killed` serves both as Alice's kills and as Bob's losses, which keeps the two sections
        // consistent. With the same `killed`, two duels differ in nothing but their time.
        const auto duel = [](const char* time, const char* killed) {
            return Battle(
                {Human("Alice", "Attacker", killed, "3"), Human("Bob", "Defender", "3", killed)},
                "12/03/2003", time, "ATTACKERS");
        };
        // One battle, two copies under two clocks.
        temp_.write("clan/alice/battle-01.log", duel("21:14:00", "12"));
        // Only the clock differs from battle-01, 23:40:10 against 21:14:00, so this is the copy
        // that --unique drops in the export tests below.
        temp_.write("clan/bob/mine-07.log", duel("23:40:10", "12"));
        // The rematch, another figure: another battle, Bob's this time.
        temp_.write("clan/alice/battle-02.log", Battle({Human("Alice", "Attacker", "4", "9"),
                                                        Human("Bob", "Defender", "9", "4")},
                                                       "12/03/2003", "22:30:00", "DEFENDERS"));
        // Two against two, with Carol under her old tag; Dave's copy
        // differs in the attackers' florins.
        const std::vector<testlog::Player> four = {
            Human("[DK]Carol", "Attacker", "20", "10"), Human("Alice", "Attacker", "15", "12"),
            Human("Bob", "Defender", "8", "18"), Human("Dave", "Defender", "14", "17")};
        temp_.write("clan/carol/c-01.log",
                    Battle(four, "13/03/2003", "20:00:00", "ATTACKERS", "Wales"));
        // Six hours later than c-01 and past midnight, so even the date differs, yet it is a copy
        // of the same battle. Its 4000 florins against the default 5000 are what kDisagreement
        // reports.
        temp_.write("clan/dave/d-01.log",
                    Battle(four, "14/03/2003", "02:00:00", "ATTACKERS", "Wales", "4000"));
        // Against the computer: listed, never rated.
        testlog::Player danes = Human("Danes", "Defender", "1", "30");
        danes.type = "AI";
        temp_.write("clan/carol/c-02.log",
                    Battle({Human("[DK]Carol", "Attacker", "30", "1"), danes}, "15/03/2003",
                           "19:00:00", "ATTACKERS"));
        temp_.write("names.txt", "# tags\n[DK]Carol = Carol\n");
    }

    // With Windows' "\" between folders as "/" in out and err.
    Outcome run(const std::vector<std::string>& args) {
        // The command runs inside the temporary folder, so arguments such as "clan" and
        // "names.txt" are relative to it. The cache file is the same for each call, so a second
        // run() in one test finds what the first one stored.
        Outcome o = commandtest::Run(
            args, commandtest::Place(temp_.path(), temp_ / "cache/battles.sqlite"));
        o.out = Slashed(o.out);
        o.err = Slashed(o.err);
        return o;
    }

    // Google Test makes a new fixture for each test, so every test starts with its own folder and
    // an empty cache.
    testsupport::TempDir temp_;
};

struct GoldenCase {
    const char* name; // also the golden file's name
    // The full command line after the program's name, with the command itself first.
    std::vector<std::string> args;
    // Compared whole, not searched for, so an extra message on stderr fails the case too.
    const char* err; // what stderr holds
};

// Takes WithParamInterface instead of TestWithParam because LadderCommandTest already derives from
// testing::Test, which must not be a base twice.
class LadderGoldenTest : public LadderCommandTest,
                         public testing::WithParamInterface<GoldenCase> {};

// The paths are relative and use "/", as run() returns them on every platform. A change to the
// florins or file names in SetUp must be carried over here.
const char* const kDisagreement =
    "battlelog: copies of one battle differ in Attackers' Florins: clan/carol/c-01.log, "
    "clan/dave/d-01.log\n";

// With the cache empty, then filled: the same bytes as the golden file.
// BATTLELOG_UPDATE_GOLDEN=1 rewrites the file instead, for a change meant.
TEST_P(LadderGoldenTest, MatchesTheGoldenFileWithAndWithoutTheCache) {
    const std::string golden = std::string(GOLDEN_DIR) + "/" + GetParam().name;
    // This run meets an empty cache and fills it for the second one below.
    const Outcome first = run(GetParam().args);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, GetParam().err);
    // Checked after the status, so output of a failed command never replaces a golden file. The
    // skip leaves the test here, before the comparison with the file just written.
    if (std::getenv("BATTLELOG_UPDATE_GOLDEN") != nullptr) {
        // Binary, so that line ends are stored exactly as the command wrote them and compare equal
        // byte for byte.
        std::ofstream(golden, std::ios::binary) << first.out;
        GTEST_SKIP() << "rewrote " << golden;
    }
    ASSERT_TRUE(fs::exists(golden)) << "no " << golden << "; build the target update-cli-golden";
    EXPECT_EQ(first.out, ReadWhole(golden));
    // Same arguments, now with the cache filled. It is held against the first run, which has
    // already been compared with the file.
    const Outcome second = run(GetParam().args);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(second.err, first.err);
}

// The ladder, player and balance cases expect the disagreement without --unique, while plain stats
// with --ai expects an empty stderr. In ladder-since the range is 13 March alone and d-01 is dated
// the 14th, yet the message naming both copies is still expected.
INSTANTIATE_TEST_SUITE_P(
    Clan, LadderGoldenTest,
    testing::Values(
        GoldenCase{"ladder.txt", {"ladder", "-r", "--names", "names.txt", "clan"}, kDisagreement},
        GoldenCase{"ladder.csv", {"ladder", "-r", "--format", "csv", "clan"}, kDisagreement},
        GoldenCase{"ladder.jsonl",
                   {"ladder", "-r", "--names=names.txt", "--format", "json", "clan"},
                   kDisagreement},
        GoldenCase{"ladder-since.jsonl",
                   {"ladder", "-r", "--names", "names.txt", "--since", "2003-03-13", "--until",
                    "2003-03-13", "--format", "json", "clan"},
                   kDisagreement},
        GoldenCase{
            "player.txt", {"player", "Alice", "-r", "--names", "names.txt", "clan"}, kDisagreement},
        GoldenCase{
            "player.json",
            {"player", "-r", "--names", "names.txt", "--format", "json", "[DK]Carol", "clan"},
            kDisagreement},
        GoldenCase{"balance.txt",
                   {"balance", "-r", "--names", "names.txt", "-p", "Alice", "-p", "Bob", "-p",
                    "[DK]Carol", "-p", "Dave", "-p", "Newcomer", "clan"},
                   kDisagreement},
        GoldenCase{"balance-all.jsonl",
                   {"balance", "-r", "--all", "--format", "json", "--player", "Alice", "-p", "Bob",
                    "-p", "Dave", "clan"},
                   kDisagreement},
        GoldenCase{"list-unique.jsonl",
                   {"list", "-r", "--unique", "--format", "json", "clan"},
                   kDisagreement},
        GoldenCase{"list-unique.txt",
                   {"list", "-r", "--unique", "--names", "names.txt", "clan"},
                   kDisagreement},
        GoldenCase{"stats-player-unique.txt",
                   {"stats", "--by", "player", "-r", "--unique", "--names", "names.txt", "clan"},
                   kDisagreement},
        GoldenCase{"stats-player-ai.csv",
                   {"stats", "--by", "player", "-r", "--ai", "--format", "csv", "clan"},
                   ""}),
    [](const auto& info) {
        // Google Test allows only letters, digits and underscores in a parameter's name:
        // "ladder-since.jsonl" becomes "ladder_since_jsonl". The extension stays in, which keeps
        // ladder.txt and ladder.csv apart.
        std::string name = info.param.name;
        for (char& c : name) {
            // The cast is needed because std::isalnum is undefined for a negative char.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// The cache gives the players' figures and the units summed by type, a log
// read afresh its players whole: the same figures either way.
TEST_F(LadderCommandTest, UniqueCountsTheSameFromTheCacheAndFromTheLogs) {
    // The cache outlives each pass of the loop, so only "unit" starts with an empty one. For
    // "player" and "map" it is the --no-cache run that ties the figures to the logs themselves.
    for (const char* by : {"unit", "player", "map"}) {
        const std::vector<std::string> args = {"stats", "--by", by, "-r", "--unique", "clan"};
        const Outcome fresh = run(args);
        const Outcome cached = run(args);
        std::vector<std::string> without = args;
        // Goes in at position 1, since args[0] must remain the command's name.
        without.insert(without.begin() + 1, "--no-cache");
        EXPECT_EQ(fresh.status, 0) << by;
        EXPECT_EQ(cached.out, fresh.out) << by;
        EXPECT_EQ(run(without).out, fresh.out) << by;
    }
}

// Of the six logs the four whose battles count are named in battles.csv, one per battle. For the
// duel that is Alice's copy and for the two against two Carol's, so nothing from Bob's or Dave's
// folder may appear.
TEST_F(LadderCommandTest, ExportUniqueWritesTheCopyThatCountsOnly) {
    const Outcome o = run({"export", "--csv", "out", "-r", "--unique", "clan"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, kDisagreement);
    const std::string battles = Slashed(ReadWhole(temp_ / "out/battles.csv"));
    for (const char* file : {"clan/alice/battle-01.log", "clan/alice/battle-02.log",
                             "clan/carol/c-01.log", "clan/carol/c-02.log"}) {
        EXPECT_NE(battles.find(file), std::string::npos) << file;
    }
    EXPECT_EQ(battles.find("clan/bob/"), std::string::npos);
    EXPECT_EQ(battles.find("clan/dave/"), std::string::npos);
}

// A copy that --unique leaves out is still one of the logs read.
TEST_F(LadderCommandTest, ExportUniqueNeverReplacesACopyItLeavesOut) {
    // The output path is spelled from the temporary folder while the logs are reached through
    // "clan", so the command has to recognise one file under two spellings.
    const std::string copy = temp_ / "clan/bob/mine-07.log";
    const std::string before = ReadWhole(copy);
    const Outcome o = run({"export", "--sqlite", copy, "-r", "--unique", "clan"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("mine-07.log: is one of the logs read; not replaced"), std::string::npos)
        << o.err;
    EXPECT_EQ(ReadWhole(copy), before);
}

// What the second reading finds is not what the first counted: nothing is
// written, the status is 1, and err says to try again.
TEST_F(LadderCommandTest, ALogThatChangesBetweenTheReadingsOfUniqueWritesNothing) {
    struct Case {
        const char* what;
        // Handed to ActingErr below and not called here: a change made before the command starts
        // would be seen by both readings alike.
        std::function<void()> change;
    };
    const Case changes[] = {
        {"a copy that counts goes", [&] { fs::remove(temp_ / "clan/alice/battle-02.log"); }},
        {"a copy's figure",
         [&] {
             // Bob's losses go from 12 to 130 while Alice's kills stay at 12, so this log no
             // longer carries the figures of battle-01, whose copy it was.
             temp_.write("clan/bob/mine-07.log", Battle({Human("Alice", "Attacker", "12", "3"),
                                                         Human("Bob", "Defender", "3", "130")},
                                                        "12/03/2003", "23:40:10", "ATTACKERS"));
         }},
    };
    for (const Case& c : changes) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"stats", "--by", "map", "-r", "--unique", "clan"},
              std::vector<std::string>{"export", "--csv", "out", "-r", "--unique", "clan"}}) {
            // Puts back the log that the previous pass removed or altered, so each command starts
            // from the same six logs.
            SetUp();
            cli::StringStream out;
            // The reason this test drives the command itself instead of using run(): the command
            // must write its errors to this object.
            ActingErr err(c.change);
            cli::CommandIo io(out, err);
            io.cacheFile = temp_ / "cache/battles.sqlite";
            // The current folder belongs to the whole process, so it is restored right after the
            // command, before any check.
            const fs::path was = fs::current_path();
            fs::current_path(temp_.path());
            // The views point into `args`, which must outlive the call. The command's name is left
            // out, as it is used only to find the command.
            std::vector<std::string_view> rest(args.begin() + 1, args.end());
            const int status = cli::FindCommand(args[0])(io, rest);
            fs::current_path(was);
            EXPECT_EQ(status, 1) << c.what << " " << args[0];
            EXPECT_EQ(out.text(), "") << c.what;
            EXPECT_EQ(Slashed(err.text_), std::string(kDisagreement) + "battlelog " + args[0] +
                                              ": logs changed while they were read; try again\n")
                << c.what;
            EXPECT_FALSE(fs::exists(temp_ / "out/battles.csv")) << c.what;
        }
    }
}

// The name is matched exactly, and a near miss only brings suggestions. The expected text ends at
// the comma after 'Alice', so the names that follow are not fixed by this test.
TEST_F(LadderCommandTest, AnUnknownPlayerIsStatusOneWithTheNearestNames) {
    const Outcome o = run({"player", "alise", "-r", "clan"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("battlelog player: 'alise' plays in no counted battle of the logs "
                         "given; the nearest names: 'Alice',"),
              std::string::npos)
        << o.err;
    // An AI faction is no player of the ladder.
    EXPECT_EQ(run({"player", "Danes", "-r", "clan"}).status, 1);
}

TEST_F(LadderCommandTest, ANamesFileThatDoesNotParseIsStatusTwoNamingFileAndLine) {
    temp_.write("bad.txt", "# ok\nCarol Carola\n");
    for (const char* command : {"ladder", "list", "stats", "balance"}) {
        std::vector<std::string> args = {command, "--names", "bad.txt", "clan"};
        // stats is given its --by and balance its two players, so that the names file is the only
        // thing wrong with the command line.
        if (std::string(command) == "stats") {
            args.insert(args.begin() + 1, {"--by", "player"});
        } else if (std::string(command) == "balance") {
            args.insert(args.begin() + 1, {"-p", "A", "-p", "B"});
        }
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 2) << command;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, std::string("battlelog ") + command +
                             ": bad.txt:2: no \"=\" between the old name and the new one\n");
    }
    const Outcome missing = run({"ladder", "--names", "none.txt", "clan"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "battlelog ladder: none.txt: no such file\n");
}

TEST_F(LadderCommandTest, UsageErrorsAreStatusTwo) {
    // One player more than the limit of 16, named P0 to P16.
    std::vector<std::string> seventeen = {"balance"};
    for (int i = 0; i < 17; ++i) {
        seventeen.insert(seventeen.end(), {"-p", "P" + std::to_string(i)});
    }
    seventeen.push_back("clan");
    // Some rows hinge on a detail: names.txt turns [DK]Carol into Carol, so those two are one
    // player; 2003-02-30 has the right form but is no date; csv is refused for player though
    // ladder takes it, and --all for ladder though balance takes it.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {seventeen, "battlelog balance: at most 16 players can be balanced, not 17\n"},
        {{"balance", "-p", "Alice", "clan"}, "two players at least"},
        {{"balance", "--names", "names.txt", "-p", "Carol", "-p", "[DK]Carol", "clan"},
         "'Carol' is given twice"},
        {{"ladder", "--since", "2003-02-30", "clan"}, "--since wants a date as YYYY-MM-DD"},
        {{"ladder", "--format", "xml", "clan"}, "--format wants one of table, csv, json"},
        {{"player", "--format", "csv", "Alice", "clan"}, "--format wants one of table, json"},
        {{"player"}, "no NAME given"},
        {{"player", "Alice"}, "no PATH given"},
        {{"ladder", "--all", "clan"}, "unknown option '--all'"},
    };
    for (const auto& c : cases) {
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, 2) << c.args.front();
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
}

// His units come from his battles' rows in the cache, unless a log changed
// since its row was written: then from the log as it is now.
TEST_F(LadderCommandTest, PlayerUnitsFollowALogChangedSinceItWasCached) {
    const std::vector<std::string> args = {"player", "Alice", "-r", "--format", "json", "clan"};
    const Outcome before = run(args);
    ASSERT_EQ(before.status, 0) << before.err;
    testlog::Player alice = Human("Alice", "Attacker", "12", "3");
    // Only a unit's kills change; Alice's own figures stay as in the first log, so the difference
    // can show only through her units.
    alice.units[0].kills = "7";
    const std::string changed =
        temp_.write("clan/alice/battle-01.log", Battle({alice, Human("Bob", "Defender", "3", "12")},
                                                       "12/03/2003", "21:14:00", "ATTACKERS"));
    // The same size: only the time tells.
    fs::last_write_time(changed, fs::last_write_time(changed) + std::chrono::seconds(5));
    // Placed after the NAME, this gives the reference output, read from the changed log without
    // the cache's rows.
    std::vector<std::string> uncached = args;
    uncached.insert(uncached.begin() + 2, "--no-cache");
    const Outcome fresh = run(uncached);
    const Outcome cached = run(args);
    EXPECT_EQ(cached.status, 0) << cached.err;
    EXPECT_EQ(cached.out, fresh.out);
    EXPECT_EQ(cached.err, fresh.err);
    // Without this check the test would also pass if the change never showed in the output at all.
    EXPECT_NE(cached.out, before.out);
}

// One unreadable log costs the status but not the result. The message is searched for, not
// compared whole, because the clan's disagreement is reported on stderr as well.
TEST_F(LadderCommandTest, AnInvalidLogIsStatusOneAndNamedButTheLadderStillComes) {
    temp_.write("clan/bob/broken.log", "not a log\r\n");
    const Outcome o = run({"ladder", "-r", "clan"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("battlelog: clan/bob/broken.log: "), std::string::npos) << o.err;
    EXPECT_NE(o.out.find("Alice"), std::string::npos);
    for (const char* command : {"ladder", "player", "balance"}) {
        const Outcome help = run({command, "--help"});
        EXPECT_EQ(help.status, 0);
        // rfind with position 0 can match only at the very start, so the usage line must come
        // first.
        EXPECT_EQ(help.out.rfind(std::string("Usage: battlelog ") + command, 0), 0U);
    }
}

} // namespace
