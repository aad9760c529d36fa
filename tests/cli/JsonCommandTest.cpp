// `battlelog json` run in-process: its output, its messages and its exit
// status.
#include "CommandRun.h"
#include "LogBuilder.h"
#include "TempDir.h"
#include "TextLines.h"
#include "UsageCases.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Json = nlohmann::ordered_json;
using commandtest::Outcome;
using testsupport::Lines;

Outcome RunBattlelog(const std::vector<std::string>& args,
                     const commandtest::Place& place = commandtest::Place()) {
    return commandtest::Run(args, place);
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
#ifdef _WIN32
    GTEST_SKIP() << "every name is UTF-16 here";
#endif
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

const RefusedCase kRefused[] = {
    {"Missing", [](const testsupport::TempDir& d) { return d / "missing.log"; }, "no such file"},
    {"InMissingFolder", [](const testsupport::TempDir& d) { return d / "none/missing.log"; },
     "no such file"},
    {"Empty", [](const testsupport::TempDir&) { return std::string(); },
     "no such file (the name is empty)"},
    {"Folder", [](const testsupport::TempDir& d) { return d.path().string(); },
     "is a folder, not a log file"},
    {"Hidden",
     [](const testsupport::TempDir& d) {
         return testsupport::TempDir::hide(d.write(".hidden.log", testlog::Text(testlog::Log{})));
     },
#ifdef _WIN32
     "hidden file, not read"},
#else
     "hidden file (its name begins with \".\"), not read"},
#endif
#ifndef _WIN32
    {"Fifo",
     [](const testsupport::TempDir& d) {
         const std::string p = d / "pipe.log";
         ::mkfifo(p.c_str(), 0644);
         return p;
     },
     "not a regular file"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Paths, RefusedFileTest, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& info) {
                             return info.param.name;
                         });

TEST(JsonCommandTest, UnreadableFileSaysWhy) {
#ifdef _WIN32
    GTEST_SKIP() << "a file's rights are POSIX permissions here";
#else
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
#endif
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

TEST(JsonCommandTest, DoubleDashEndsTheOptions) {
    const testsupport::TempDir dir;
    dir.write("-x.log", testlog::Text(testlog::Log{}));

    const Outcome r = RunBattlelog({"json", "--", "-x.log"}, commandtest::Place(dir.path()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Json::parse(r.out)["file"], "-x.log");
}

TEST(JsonCommandTest, WriteFailureIsAnError) {
    commandtest::Place full;
    full.outFails = true;
    const Outcome r = RunBattlelog({"json", Sample("1v1.log")}, full);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "battlelog: cannot write the output: No space left on device\n");
}

using commandtest::UsageCase;

class UsageErrorTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrorTest, ExitsWithTwoAndReadsNothing) {
    commandtest::ExpectRefused(
        RunBattlelog(commandtest::ArgumentsOf(GetParam(), Sample("1v1.log"))), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageErrorTest,
    testing::Values(
        UsageCase{"NoFile", {"json"}, "battlelog json: no FILE given\n"},
        UsageCase{"OnlyDoubleDash", {"json", "--"}, "battlelog json: no FILE given\n"},
        UsageCase{"UnknownOption",
                  {"json", "--pretty", "SAMPLE"},
                  "battlelog json: unknown option '--pretty'\n"},
        UsageCase{"UnknownOptionAfterFile",
                  {"json", "SAMPLE", "-x"},
                  "battlelog json: unknown option '-x'\n"},
        UsageCase{"ValueToAFlag", {"json", "--help=x"}, "battlelog json: --help takes no value\n"}),
    commandtest::UsageCaseName);

TEST(JsonCommandTest, HelpGoesToStdout) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"json", "--help"}, {"json", "-h"}, {"json", Sample("1v1.log"), "--help"}}) {
        const Outcome r = RunBattlelog(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("Usage: battlelog json", 0), 0u) << r.out;
    }
}

} // namespace
