// The parser over logs built from parts: each test changes only what it
// examines.
#include "LogBuilder.h"
#include "RecordPrinters.h"
#include "logreading/modFileExist.h"
#include "logreading/modLogFile.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace logreading {
namespace {

using testlog::GeneralSoldier;
using testlog::Soldier;
using testlog::Tabbed;

// The single message every failure gives, whatever its cause. Comparing the whole message also
// fixes its title and icon.
const platform::Message kInvalidMessage{"Invalid logfile format", "Battle Log Viewer",
                                        platform::MessageIcon::None};

// Parses logs given as text or as a testlog::Log and checks the outcome along with the messages.
// The capture is a member, so it covers the whole test; ParseValid expects it empty and
// ParseInvalid empties it again, which lets a test mix the two in any order.
class ParserTest : public testing::Test {
protected:
    // The common path of the helpers. It judges neither validity nor messages, so a test that
    // calls it directly must check these itself.
    BattleRecord Parse(const std::string& text) {
        OpenLogBytes(text);
        BattleRecord battle = ReadBattleLog();
        EXPECT_EQ(LogFileNumber(), 0) << "the parser closes the log whatever the outcome";
        return battle;
    }
    BattleRecord Parse(const testlog::Log& log) { return Parse(testlog::Text(log)); }

    // A valid log, and no message shown for it.
    BattleRecord ParseValid(const testlog::Log& log) {
        BattleRecord battle = Parse(log);
        EXPECT_TRUE(battle.Valid);
        EXPECT_TRUE(capture_.messages().empty());
        return battle;
    }

    // An invalid log, reported exactly once.
    BattleRecord ParseInvalid(const std::string& text) {
        BattleRecord battle = Parse(text);
        EXPECT_FALSE(battle.Valid);
        // Comparing the whole list, not just its first entry, is what proves that the message came
        // once.
        EXPECT_EQ(capture_.messages(), std::vector<platform::Message>{kInvalidMessage});
        // Without this, a later ParseValid or ParseInvalid in the same test would find the old
        // message and fail.
        capture_.clear();
        return battle;
    }
    BattleRecord ParseInvalid(const testlog::Log& log) { return ParseInvalid(testlog::Text(log)); }

    // Alice's first unit as parsed, when `unit` takes its place.
    UnitRecord ParseUnit(const testlog::Unit& unit) {
        testlog::Log log;
        log.players[0].units[0] = unit;
        const BattleRecord battle = ParseValid(log);
        // A failed EXPECT in ParseValid does not stop the test, so the unit may be missing here.
        // Returning an empty record avoids indexing past the end.
        if (battle.Players.empty() || battle.Players[0].Units.empty()) {
            ADD_FAILURE() << "no unit read";
            return {};
        }
        return battle.Players[0].Units[0];
    }

    // `unit` in Alice's place fails her section, and so the log.
    void ExpectUnitFails(const testlog::Unit& unit) {
        testlog::Log log;
        log.players[0].units[0] = unit;
        const BattleRecord battle = ParseInvalid(log);
        // Both entries exist although only the first section was tried: the list gets its full
        // size from the header's player count.
        ASSERT_EQ(battle.Players.size(), 2u);
        EXPECT_FALSE(battle.Players[0].Valid);
        EXPECT_EQ(battle.Players[1], PlayerRecord{}) << "nothing is read after the failure";
    }

    platform::MessageCapture capture_;
};

// Compares whole records, so a field filled wrongly or not at all shows up even if no other test
// looks at it.
TEST_F(ParserTest, AValidLogGivesTheWholeRecord) {
    testlog::Log log;
    // Gives Bob a second unit whose losses exceed its soldiers. One soldier is captured, and the
    // status DEAD counts as neither routed nor captured.
    log.players[1].units.push_back(testlog::Unit{
        "Peasants", "NO", "NO", "0", "10", "50", {Soldier(1, "CAPTURED"), Soldier(2, "DEAD")}});
    const BattleRecord battle = ParseValid(log);

    BattleRecord expected;
    expected.Valid = true;
    expected.BattleType = "Custom Battle";
    expected.BattleDate = "12/03/2003";
    expected.BattleTime = "21:14";
    expected.Host = "Host";
    // Rebuilt from the players' stances, with two spaces after each name, which is why the value
    // ends in spaces.
    expected.Attackers = "Alice  ";
    expected.Defenders = "Bob";
    expected.VictoryFor = "Defenders";
    expected.GameTime = "00:25:13";
    expected.BattleName = "Hastings";
    expected.MapName = "Sussex";
    expected.IsCustomMap = "NO";
    expected.AttackersFlorins = "5000";
    expected.DefendersFlorins = "5000";
    expected.Season = "Summer";
    expected.Difficulty = "Normal";
    expected.TimeLimit = "60";
    expected.GameStyle = "Standard";
    expected.UnitSize = "Normal";
    expected.LimitedAmmo = "YES";
    expected.Fatigue = "YES";
    expected.Morale = "YES";
    expected.RestrictedCamera = "NO";
    expected.TerminatedHow = "Rout";
    expected.AttackerCount = 1;
    expected.DefenderCount = 1;
    expected.PlayerCount = 2;

    PlayerRecord alice;
    alice.Valid = true;
    alice.PlayerType = "Human";
    alice.PlayerName = "Alice";
    alice.Stance = "Attacker";
    alice.FlorinsAllocated = "5000";
    alice.FlorinsSpent = "4850";
    alice.UnitCount = 1;
    // The troop count stands in the log as a figure of its own; it is not the sum of the units'
    // men, which is 3 here.
    alice.TroopCount = 60;
    alice.TotalMenKilled = "2";
    alice.TotalMenCaptured = "0";
    alice.TotalMenRouted = "1";
    alice.TotalEnemyKilled = "4";
    alice.TotalEnemyCaptured = "0";
    alice.GeneralsRank = "1";
    UnitRecord sergeants;
    sergeants.UnitType = "Feudal Sergeants";
    sergeants.Kills = 5;
    sergeants.Losses = 2;
    sergeants.InitialCost = 150;
    sergeants.MenCount = 3;
    sergeants.Valor = 1;
    sergeants.Weapon = 3;
    sergeants.Armor = 2;
    // Losses less captured: 2 - 0. Routed men are not subtracted.
    sergeants.MenKilled = 2;
    sergeants.MenRouted = 1;
    sergeants.MenRemaining = 1;
    alice.Units = {sergeants};

    // The two sections differ only in name, stance and units, so the rest is taken over from
    // Alice.
    PlayerRecord bob = alice;
    bob.PlayerName = "Bob";
    bob.Stance = "Defender";
    bob.UnitCount = 2;
    UnitRecord spearmen = sergeants;
    spearmen.UnitType = "Spearmen";
    UnitRecord peasants;
    peasants.UnitType = "Peasants";
    peasants.Losses = 10;
    peasants.InitialCost = 50;
    peasants.MenCount = 2;
    peasants.Valor = 1;
    peasants.Weapon = 3;
    peasants.Armor = 2;
    peasants.MenCaptured = 1;
    // Losses less captured: 10 - 1.
    peasants.MenKilled = 9;
    // Men less losses: 2 - 10. The result is not held at zero.
    peasants.MenRemaining = -8;
    bob.Units = {spearmen, peasants};
    expected.Players = {alice, bob};

    EXPECT_EQ(battle, expected);
}

TEST_F(ParserTest, EveryKindOfLineEndGivesTheSameRecord) {
    const testlog::Log log;
    const BattleRecord withCrLf = ParseValid(log);
    for (const char* eol : {"\r", "\n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(eol)));
        // Equality with the valid record covers validity as well, so the plain Parse is enough.
        EXPECT_EQ(Parse(testlog::Text(log, eol)), withCrLf);
    }
    auto lines = testlog::Lines(log);
    std::string mixed;
    const char* ends[] = {"\r\n", "\r", "\n"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A lone CR before an empty line would make CR LF of the two.
        const bool beforeEmpty = i + 1 < lines.size() && lines[i + 1].empty();
        mixed += lines[i] + (beforeEmpty ? "\r\n" : ends[i % 3]);
    }
    EXPECT_EQ(Parse(mixed), withCrLf);
}

TEST_F(ParserTest, NothingAfterTheLastPlayerIsRead) {
    // Without commas, two player sections, and whatever follows is ignored.
    std::string text = testlog::Text(testlog::Log{});
    // The start of a third section, and a broken one: if the parser went on reading, the log would
    // fail.
    text += "Player Name:: Carol\r\ngarbage\r\n";
    const BattleRecord battle = ParseValid(testlog::Log{});
    EXPECT_EQ(Parse(text), battle);
    EXPECT_EQ(battle.PlayerCount, 2);
}

// A list counts as its commas plus one, whatever stands between them. So "A1,," gives three
// attackers, and even an empty list gives one.
TEST_F(ParserTest, TheListsGiveThePlayerCount) {
    struct Case {
        std::string attackers, defenders;
        int attackerCount, defenderCount;
    };
    const Case cases[] = {
        {"A1,A2,A3", "D1,D2", 3, 2},
        {"A1", "", 1, 1},
        {"", "", 1, 1},
        {"A1,,", "D1", 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attackers + " / " + c.defenders);
        testlog::Log log;
        log.attackers = c.attackers;
        log.defenders = c.defenders;
        // The log must hold as many sections as the lists promise, or the parse would fail at the
        // end of the file.
        log.players.resize(static_cast<std::size_t>(c.attackerCount + c.defenderCount),
                           testlog::Player{});
        const BattleRecord battle = ParseValid(log);
        EXPECT_EQ(battle.AttackerCount, c.attackerCount);
        EXPECT_EQ(battle.DefenderCount, c.defenderCount);
        EXPECT_EQ(battle.PlayerCount, c.attackerCount + c.defenderCount);
        EXPECT_EQ(battle.Players.size(), static_cast<std::size_t>(battle.PlayerCount));
    }
}

// The lists promise two attackers and one defender, but the log has two sections, so the third
// player meets the end of the file. The two read before it stay valid.
TEST_F(ParserTest, TooFewPlayerSectionsForTheListsFail) {
    testlog::Log log;
    log.attackers = "A1,A2";
    const BattleRecord battle = ParseInvalid(log);
    ASSERT_EQ(battle.Players.size(), 3u);
    EXPECT_TRUE(battle.Players[0].Valid);
    EXPECT_TRUE(battle.Players[1].Valid);
    EXPECT_FALSE(battle.Players[2].Valid);
}

// Each comma becomes one space and the spaces already there stay, so "Bob, Dave" ends up with two
// between the names.
TEST_F(ParserTest, TheDefenderListHasItsCommasTurnedIntoSpaces) {
    testlog::Log log;
    log.defenders = "Bob, Dave";
    // The comma makes two defenders, so a third section is needed.
    log.players.push_back(log.players[1]);
    EXPECT_EQ(ParseValid(log).Defenders, "Bob  Dave");
    log.defenders = "Bob,Dave";
    EXPECT_EQ(ParseValid(log).Defenders, "Bob Dave");
}

// The header's attacker list serves only to count players. Its text is replaced by the names of
// those whose stance is exactly "Attacker", in the order of their sections, each followed by two
// spaces.
TEST_F(ParserTest, TheAttackerListIsRebuiltFromTheStances) {
    testlog::Log log;
    // One comma, hence two attackers; with the one defender that makes the three sections below.
    log.attackers = "ignored,also ignored";
    log.defenders = "whatever";
    log.players.resize(3);
    log.players[0].name = "Alice";
    log.players[0].stance = "Attacker";
    log.players[1].name = "Bob";
    log.players[1].stance = "Defender";
    log.players[2].name = "Carol";
    log.players[2].stance = "Attacker";
    EXPECT_EQ(ParseValid(log).Attackers, "Alice  Carol  ");

    // The comparison heeds case, so Carol drops out. The header's count still says two attackers,
    // and the log stays valid.
    log.players[2].stance = "attacker";
    EXPECT_EQ(ParseValid(log).Attackers, "Alice  ");
    log.players[0].stance = "Attacker ";
    EXPECT_EQ(ParseValid(log).Attackers, "Alice  ") << "the value is trimmed before the test";
    log.players[0].stance = "Defender";
    EXPECT_EQ(ParseValid(log).Attackers, "");
}

TEST_F(ParserTest, AFailedPlayerWithAnAttackerStanceStillCountsAsAttacker) {
    testlog::Log log;
    // An empty first soldier line fails the section, but only after name and stance have been
    // read.
    log.players[0].units[0].soldiers = {""};
    const BattleRecord battle = ParseInvalid(log);
    EXPECT_EQ(battle.Attackers, "Alice  ");
}

// The parser cuts off as many characters as the expected label has and does not compare them. Each
// replacement is therefore as long as the original: "Count of Things::" has 17 characters, like
// "Number of Units::".
TEST_F(ParserTest, LabelsCountOnlyByTheirLength) {
    auto lines = testlog::Lines(testlog::Log{});
    lines[testlog::FindLine(lines, "Date::")] = "DATE::12/03/2003";
    lines[testlog::FindLine(lines, "Unit Type:")] = "UNIT_TYPE: Knights";
    lines[testlog::FindLine(lines, "Number of Units::")] = "Count of Things::1";
    const BattleRecord battle = Parse(testlog::Join(lines));
    EXPECT_TRUE(battle.Valid);
    EXPECT_TRUE(capture_.messages().empty());
    EXPECT_EQ(battle.BattleDate, "12/03/2003");
    EXPECT_EQ(battle.Players[0].Units[0].UnitType, "Knights");
}

TEST_F(ParserTest, ALogThatEndsAnywhereBeforeItsLastUnitEndsFails) {
    const auto lines = testlog::Lines(testlog::Log{});
    // Every cut short of the whole: inside the header, in its closing lines,
    // inside a player section, a unit, or before the empty line that ends the
    // last unit.
    for (std::size_t kept = 0; kept < lines.size(); ++kept) {
        SCOPED_TRACE(kept);
        const std::vector<std::string> head(lines.begin(),
                                            lines.begin() + static_cast<std::ptrdiff_t>(kept));
        ParseInvalid(testlog::Join(head));
    }
}

TEST_F(ParserTest, AHeaderLineShorterThanItsLabelFails) {
    auto lines = testlog::Lines(testlog::Log{});
    // 17 characters where the label has 24, so the label cannot be cut off.
    lines[testlog::FindLine(lines, "Battle Terminated How?::")] = "Battle Terminated";
    const BattleRecord battle = ParseInvalid(testlog::Join(lines));
    EXPECT_TRUE(battle.Players.empty()) << "the failure came before the players";
    // Fields are filled in the order of the lines, so those before the short line keep their
    // values and those from it on stay empty.
    EXPECT_EQ(battle.RestrictedCamera, "NO") << "the record as filled so far";
    EXPECT_EQ(battle.TerminatedHow, "");
}

TEST_F(ParserTest, WhenTheSecondOfThreePlayersFailsTheThirdIsNotRead) {
    testlog::Log log;
    log.attackers = "Alice,Bob";
    log.defenders = "Carol";
    log.players.resize(3);
    log.players[1].name = "Bob";
    // Fails Bob's section inside its first unit, after his name and number of units have been
    // read.
    log.players[1].units[0].kills = "many";
    log.players[2].name = "Carol";
    const BattleRecord battle = ParseInvalid(log);
    ASSERT_EQ(battle.Players.size(), 3u);
    EXPECT_TRUE(battle.Players[0].Valid);
    EXPECT_FALSE(battle.Players[1].Valid);
    EXPECT_EQ(battle.Players[1].PlayerName, "Bob") << "the record as filled so far";
    // The list of units has its full size before the first is read. A unit that fails stays at its
    // default; it is not left half filled.
    ASSERT_EQ(battle.Players[1].Units.size(), 1u);
    EXPECT_EQ(battle.Players[1].Units[0], UnitRecord{});
    EXPECT_EQ(battle.Players[2], PlayerRecord{});
}

TEST_F(ParserTest, APlayerFailureKeepsTheUnitsReadBeforeIt) {
    testlog::Log log;
    log.players[0].units.resize(3);
    log.players[0].units[0].type = "First";
    // A sign without digits is no number, so the second of the three units fails.
    log.players[0].units[1].losses = "-";
    const BattleRecord battle = ParseInvalid(log);
    const PlayerRecord& alice = battle.Players[0];
    EXPECT_FALSE(alice.Valid);
    EXPECT_EQ(alice.UnitCount, 3);
    // The list keeps all three places: the unit that was read, the failed one and the one not
    // reached, the last two at their defaults.
    ASSERT_EQ(alice.Units.size(), 3u);
    EXPECT_EQ(alice.Units[0].UnitType, "First");
    EXPECT_EQ(alice.Units[1], UnitRecord{});
    EXPECT_EQ(alice.Units[2], UnitRecord{});
}

// Number of units and troop count must both convert, and the number of units must also be at least
// 1: "0" and "-1" are numbers and yet fail. 40000 is beyond the largest number, 32767.
TEST_F(ParserTest, PlayerNumbersMustConvert) {
    struct Case {
        std::string numberOfUnits, troopCount;
    };
    const Case cases[] = {{"0", "60"},    {"-1", "60"},   {"one", "60"}, {"", "60"},
                          {"1", "sixty"}, {"1", "40000"}, {"1", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numberOfUnits + " / " + c.troopCount);
        auto lines = testlog::Lines(testlog::Log{});
        lines[testlog::FindLine(lines, "Number of Units::")] =
            "Number of Units:: " + c.numberOfUnits;
        lines[testlog::FindLine(lines, "Total Troop Count::")] =
            "Total Troop Count:: " + c.troopCount;
        const BattleRecord battle = ParseInvalid(testlog::Join(lines));
        EXPECT_FALSE(battle.Players[0].Valid);
        // Both figures are checked before the list of units gets its size, so no default units are
        // left behind.
        EXPECT_TRUE(battle.Players[0].Units.empty());
    }
}

TEST_F(ParserTest, PlayerNumbersAreConvertedAndTextsKeptAsRead) {
    testlog::Log log;
    // Trimmed, then converted: the leading zero does not matter, and 120.5 is a tie that goes to
    // the even 120.
    log.players[0].troopCount = "  0120.5 ";
    // "4,850.00" would not convert, but this field stays text: it is trimmed and otherwise kept.
    log.players[0].florinsSpent = "  4,850.00  ";
    log.players[0].menKilled = "not a number";
    const PlayerRecord alice = ParseValid(log).Players[0];
    EXPECT_EQ(alice.TroopCount, 120);
    EXPECT_EQ(alice.FlorinsSpent, "4,850.00");
    EXPECT_EQ(alice.TotalMenKilled, "not a number");
}

// Valor, armour and weapon come from the first soldier line, friendly kills are summed over all
// lines, and the statuses are counted. The 9s in the later lines would show if one of those were
// used for the first three.
TEST_F(ParserTest, AnOrdinaryUnitTakesItsColumns) {
    testlog::Unit unit;
    unit.kills = "7";
    unit.losses = "3";
    unit.cost = "600";
    unit.soldiers = {Soldier(1, "ALIVE", 2, 3, 4, 1), Soldier(2, "CAPTURED", 9, 9, 9, 2),
                     Soldier(3, "ROUTED", 9, 9, 9, 0), Soldier(4, "CAPTURED", 9, 9, 9, 5)};
    const UnitRecord u = ParseUnit(unit);
    EXPECT_EQ(u.Kills, 7);
    EXPECT_EQ(u.Losses, 3);
    EXPECT_EQ(u.InitialCost, 600);
    EXPECT_EQ(u.Valor, 2) << "from the first line only";
    EXPECT_EQ(u.Armor, 3);
    EXPECT_EQ(u.Weapon, 4);
    // 1 + 2 + 0 + 5.
    EXPECT_EQ(u.FriendlyKills, 8);
    EXPECT_EQ(u.MenCount, 4);
    EXPECT_EQ(u.MenRouted, 1);
    EXPECT_EQ(u.MenCaptured, 2);
    // Losses less captured: 3 - 2.
    EXPECT_EQ(u.MenKilled, 1);
    // Men less losses: 4 - 3.
    EXPECT_EQ(u.MenRemaining, 1);
}

// One line with soldier number 40 makes 40 men: the count comes from the number in the line, not
// from the number of lines. With 12 losses, 28 remain.
TEST_F(ParserTest, OneRoutedSoldier) {
    testlog::Unit unit;
    unit.losses = "12";
    unit.soldiers = {Soldier(40, "ROUTED")};
    const UnitRecord u = ParseUnit(unit);
    EXPECT_EQ(u.MenCount, 40);
    EXPECT_EQ(u.MenRouted, 1);
    EXPECT_EQ(u.MenCaptured, 0);
    EXPECT_EQ(u.MenKilled, 12);
    EXPECT_EQ(u.MenRemaining, 28);
}

// Neither the largest number, 3, nor the four lines decide; the last line's 2 does.
TEST_F(ParserTest, MenCountIsTheLastLinesSoldierNumber) {
    testlog::Unit unit;
    unit.soldiers = {Soldier(1), Soldier(2), Soldier(3), Soldier(2)};
    EXPECT_EQ(ParseUnit(unit).MenCount, 2);
}

// Upper and lower case count, and so does every extra letter, so "routed", "Captured" and
// "ROUTEDX" go uncounted without failing the log.
TEST_F(ParserTest, StatusesCompareExactly) {
    testlog::Unit unit;
    unit.soldiers = {Soldier(1, "routed"),  Soldier(2, "Captured"), Soldier(3, "ROUTED "),
                     Soldier(4, "ROUTEDX"), Soldier(5, "CAPTURED"), Soldier(6, "ROUTED")};
    const UnitRecord u = ParseUnit(unit);
    // "ROUTED " ends its line, whose trailing space goes with the trimming.
    EXPECT_EQ(u.MenRouted, 2);
    EXPECT_EQ(u.MenCaptured, 1);
}

// A first line in the general's layout is used if the unit has a general or a faction leader, or
// both. The second line here has the ordinary layout and would be misread, or found too short,
// with the other.
TEST_F(ParserTest, TheGeneralsLayoutAppliesToTheFirstLineOnly) {
    for (const auto& [isGeneral, isLeader] :
         {std::pair{"YES", "NO"}, std::pair{"NO", "YES"}, std::pair{"YES", "YES"}}) {
        SCOPED_TRACE(std::string(isGeneral) + " / " + isLeader);
        testlog::Unit unit;
        unit.isGeneral = isGeneral;
        unit.isFactionLeader = isLeader;
        unit.soldiers = {GeneralSoldier(1, "ROUTED", 4, 5, 6, 2),
                         Soldier(2, "CAPTURED", 9, 9, 9, 3)};
        const UnitRecord u = ParseUnit(unit);
        EXPECT_EQ(u.IsGeneral, std::string(isGeneral) == "YES");
        EXPECT_EQ(u.IsFactionLeader, std::string(isLeader) == "YES");
        EXPECT_EQ(u.Valor, 4);
        EXPECT_EQ(u.Armor, 5);
        EXPECT_EQ(u.Weapon, 6);
        // 2 from the general's line and 3 from the ordinary one, so the figure is found in both
        // layouts.
        EXPECT_EQ(u.FriendlyKills, 5);
        EXPECT_EQ(u.MenRouted, 1);
        EXPECT_EQ(u.MenCaptured, 1);
        EXPECT_EQ(u.MenCount, 2);
    }
}

// Nine entries, three of them dropped: what is left is number, valor, armour, weapon, friendly
// kills and status. Each dropped entry is an "x", which would fail the conversion if it were taken
// for a figure.
TEST_F(ParserTest, TheGeneralsLayoutDropsEntriesTwoFourAndSeven) {
    testlog::Unit unit;
    unit.isGeneral = "YES";
    unit.soldiers = {Tabbed({"1", "x", "4", "x", "5", "6", "x", "2", "ROUTED"})};
    const UnitRecord u = ParseUnit(unit);
    EXPECT_EQ(u.Valor, 4);
    EXPECT_EQ(u.Armor, 5);
    EXPECT_EQ(u.Weapon, 6);
    EXPECT_EQ(u.FriendlyKills, 2);
    EXPECT_EQ(u.MenRouted, 1);
}

// Any other answer is accepted and counts as no. Reading valor, armour and weapon correctly shows
// that the choice of layout follows the same exact test.
TEST_F(ParserTest, AnswersOtherThanYesInUpperCaseAreNo) {
    for (const char* answer : {"yes", "Yes", "Y", "TRUE", "YES!"}) {
        SCOPED_TRACE(answer);
        testlog::Unit unit;
        unit.isGeneral = answer;
        unit.isFactionLeader = answer;
        // Read with the ordinary layout: valor is entry 2.
        unit.soldiers = {Soldier(1, "ALIVE", 7, 8, 9)};
        const UnitRecord u = ParseUnit(unit);
        EXPECT_FALSE(u.IsGeneral);
        EXPECT_FALSE(u.IsFactionLeader);
        EXPECT_EQ(u.Valor, 7);
        EXPECT_EQ(u.Armor, 8);
        EXPECT_EQ(u.Weapon, 9);
    }
}

// The ordinary line has eight entries, and the general's layout needs nine.
TEST_F(ParserTest, AGeneralsFirstLineInTheOrdinaryLayoutIsTooShort) {
    testlog::Unit unit;
    unit.isGeneral = "YES";
    unit.soldiers = {Soldier(1)};
    ExpectUnitFails(unit);
}

TEST_F(ParserTest, SoldierLinesWithTooFewEntriesFail) {
    // One entry fewer than the ordinary layout needs, with the status missing.
    const std::vector<std::string> seven{"1", "2", "0", "3", "4", "0", "0"};
    testlog::Unit first;
    first.soldiers = {Tabbed(seven)};
    ExpectUnitFails(first);
    // The first line is good here, so the count must also be checked on the lines after it.
    testlog::Unit later;
    later.soldiers = {Soldier(1), Tabbed(seven)};
    ExpectUnitFails(later);
    // Runs of tabs are one separator, so they make up for no entry.
    testlog::Unit doubled;
    // If an empty entry counted between two tabs, this would be eight; as it is, there are six.
    doubled.soldiers = {"1\t2\t\t3\t4\t\t0\tALIVE"};
    ExpectUnitFails(doubled);
}

TEST_F(ParserTest, ConvertedColumnsMustHoldNumbers) {
    // Each row spoils one of the five converted entries of a first line, by going over the range
    // or by a form that is no number, such as a second point or an exponent.
    const std::vector<std::vector<std::string>> badFirstLines{
        {"40000", "1", "0", "2", "3", "0", "0", "ALIVE"}, // soldier number
        {"1", "40000", "0", "2", "3", "0", "0", "ALIVE"}, // valor
        {"1", "1", "0", "x", "3", "0", "0", "ALIVE"},     // armour
        {"1", "1", "0", "2", "3.5.", "0", "0", "ALIVE"},  // weapon
        {"1", "1", "0", "2", "3", "0", "1e1", "ALIVE"},   // friendly kills
    };
    for (const auto& entries : badFirstLines) {
        SCOPED_TRACE(Tabbed(entries));
        testlog::Unit unit;
        unit.soldiers = {Tabbed(entries)};
        ExpectUnitFails(unit);
    }
    // From the second line on only the soldier number and the friendly kills are converted, so
    // only these can fail.
    const std::vector<std::vector<std::string>> badLaterLines{
        {"40000", "1", "0", "2", "3", "0", "0", "ALIVE"},  // soldier number
        {"2", "1", "0", "2", "3", "0", "-32769", "ALIVE"}, // friendly kills
    };
    for (const auto& entries : badLaterLines) {
        SCOPED_TRACE(Tabbed(entries));
        testlog::Unit unit;
        unit.soldiers = {Soldier(1), Tabbed(entries)};
        ExpectUnitFails(unit);
    }
    // Goes through the unit's own figures by pointer to member, so that each is out of range
    // alone.
    for (std::string testlog::Unit::*field :
         {&testlog::Unit::kills, &testlog::Unit::losses, &testlog::Unit::cost}) {
        testlog::Unit unit;
        unit.*field = "40000";
        ExpectUnitFails(unit);
    }
}

// The first line drops entries 3 and 6. A later line also ignores valor, armour and weapon, so its
// entries 2 to 6 may hold any text.
TEST_F(ParserTest, DroppedColumnsMayHoldAnything) {
    testlog::Unit unit;
    unit.soldiers = {
        Tabbed({"1", "2", "40000", "3", "4", "any text", "0", "ALIVE"}),
        Tabbed({"2", "40000", "x", "y", "z", "40000", "1", "ROUTED"}),
    };
    const UnitRecord u = ParseUnit(unit);
    EXPECT_EQ(u.Valor, 2);
    EXPECT_EQ(u.Armor, 3);
    EXPECT_EQ(u.Weapon, 4);
    EXPECT_EQ(u.FriendlyKills, 1);

    testlog::Unit general;
    general.isGeneral = "YES";
    // Entries 2, 4 and 7, the ones the general's layout drops, hold what could not be converted.
    general.soldiers = {Tabbed({"1", "40000", "2", "text", "3", "4", "-", "0", "ALIVE"})};
    EXPECT_EQ(ParseUnit(general).Valor, 2);
}

TEST_F(ParserTest, EntriesAfterTheStatusAreNeverRead) {
    // Long enough to show that the text after the status is neither converted nor limited to the
    // length of an ordinary entry.
    const std::string tail(40000, 'q');
    testlog::Unit unit;
    unit.soldiers = {Soldier(1) + "\t" + tail, Soldier(2, "ROUTED") + "\tmore\t" + tail,
                     Soldier(3) + "\t40000\t\t\tx"};
    const UnitRecord u = ParseUnit(unit);
    EXPECT_EQ(u.MenCount, 3);
    EXPECT_EQ(u.MenRouted, 1);

    testlog::Unit general;
    general.isGeneral = "YES";
    general.soldiers = {GeneralSoldier(1) + "\t" + tail};
    EXPECT_EQ(ParseUnit(general).Valor, 4);
}

// Short lines are cut in a pass of their own: every length around its limit,
// and every shape beside the usual one, gives the same figures.
TEST_F(ParserTest, SoldierLinesOfAnyLengthAndShapeGiveTheSameFigures) {
    // With this range the second soldier line runs from 59 to 91 characters.
    for (std::size_t padding = 40; padding <= 72; ++padding) {
        SCOPED_TRACE(padding);
        const std::string dropped(padding, 'x');
        testlog::Unit unit;
        // Beside the usual shape there are an entry after the status, a doubled tab, a trailing
        // space, the long text in the valor column, and numbers with leading zeros or a plus sign.
        // Each line has its own friendly kills, 3 to 7, so a line lost or misread changes the sum.
        unit.soldiers = {
            Soldier(1),
            Tabbed({"2", "1", "1", "0", "0", dropped, "3", "ROUTED"}),
            Tabbed({"3", "1", "1", "0", "0", dropped, "4", "CAPTURED", "extra"}),
            "4\t1\t\t1\t0\t0\t" + dropped + "\t5\tROUTED",
            Tabbed({"5", dropped, "1", "0", "0", "0", "6", "ROUTED"}) + " ",
            Tabbed({"0006", "1", "1", "0", "0", dropped, "+7", "ALIVE"}),
        };
        const UnitRecord u = ParseUnit(unit);
        EXPECT_EQ(u.MenCount, 6);
        EXPECT_EQ(u.FriendlyKills, 3 + 4 + 5 + 6 + 7);
        EXPECT_EQ(u.MenRouted, 3);
        EXPECT_EQ(u.MenCaptured, 1);
    }
}

// The line is trimmed before it is cut, so the spaces reach neither the soldier number in front
// nor the status at the end.
TEST_F(ParserTest, SpacesAroundASoldierLineDoNotCount) {
    testlog::Unit unit;
    unit.soldiers = {"   " + Soldier(1, "ROUTED") + "  ", "  " + Soldier(2, "CAPTURED") + " "};
    const UnitRecord u = ParseUnit(unit);
    EXPECT_EQ(u.MenCount, 2);
    EXPECT_EQ(u.MenRouted, 1);
    EXPECT_EQ(u.MenCaptured, 1);
}

// A line of spaces or tabs is taken for a soldier line, and as it has too few entries it fails the
// unit. Only a line of no characters ends the list.
TEST_F(ParserTest, OnlyAnEmptyLineEndsTheSoldierLines) {
    for (const char* blank : {"   ", "\t", " \t "}) {
        SCOPED_TRACE(testing::PrintToString(std::string(blank)));
        testlog::Unit unit;
        unit.soldiers = {Soldier(1), blank};
        ExpectUnitFails(unit);
    }
}

// The first line is read as a soldier line without a test for the end, so a unit needs at least
// one soldier; an empty line there has too few entries.
TEST_F(ParserTest, TheFirstSoldierLineIsNeverTheEnd) {
    testlog::Unit unit;
    unit.soldiers = {""};
    ExpectUnitFails(unit);
}

TEST_F(ParserTest, AUnitWithoutAnEmptyLineBeforeTheEndOfTheFileFails) {
    const std::string text = testlog::Text(testlog::Log{});
    // Makes sure of the ending that the cuts below rely on: the last soldier line's CR LF and that
    // of the empty line.
    ASSERT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
    // Without its line end the empty last line is no line at all; and the
    // last soldier line may end the file with or without a line end.
    for (const std::size_t cut : {2, 4}) {
        SCOPED_TRACE(cut);
        const BattleRecord battle = ParseInvalid(text.substr(0, text.size() - cut));
        EXPECT_TRUE(battle.Players[0].Valid);
        EXPECT_FALSE(battle.Players[1].Valid);
    }
}

TEST_F(ParserTest, SoldierLinesUpToTheLineLimitAreFine) {
    testlog::Unit unit;
    const std::string first = Soldier(1);
    // The - 1 is for the tab, so the line is exactly as long as the limit allows; the text after
    // the status makes up the length without changing a figure.
    unit.soldiers = {first + "\t" + std::string(kMaxLineLength - first.size() - 1, 'x')};
    ASSERT_EQ(unit.soldiers[0].size(), kMaxLineLength);
    EXPECT_EQ(ParseUnit(unit).MenCount, 1);

    // One character over the limit, in a part of the line that is otherwise not read.
    unit.soldiers[0] += 'x';
    ExpectUnitFails(unit);
}

TEST_F(ParserTest, AnUnusedLineLongerThanTheLimitFails) {
    auto lines = testlog::Lines(testlog::Log{});
    // The second line of the log gives no field of the record, yet the limit holds for it too. As
    // the failure comes this early, even the battle type stays empty.
    lines[1] = std::string(kMaxLineLength + 1, '=');
    const BattleRecord battle = ParseInvalid(testlog::Join(lines));
    EXPECT_EQ(battle.BattleType, "");
}

// 65538 * 32767 is 2147483646, one below the largest 32-bit number. Another 32767 must fail the
// unit and not wrap round to a negative sum.
TEST_F(ParserTest, FriendlyKillsAddUpInThirtyTwoBits) {
    testlog::Unit unit;
    // 65538 soldiers with 32767 friendly kills each just fit; one more does not.
    unit.soldiers.assign(65538, Soldier(1, "ALIVE", 1, 1, 1, 32767));
    EXPECT_EQ(ParseUnit(unit).FriendlyKills, 2147483646);
    unit.soldiers.push_back(unit.soldiers.back());
    ExpectUnitFails(unit);
}

// No figure is held at zero: killed is losses less captured, -5 - 1 = -6, and remaining is men
// less losses, -2 + 5 = 3.
TEST_F(ParserTest, NegativeFiguresPassThrough) {
    testlog::Unit unit;
    unit.kills = "-3";
    unit.losses = "-5";
    unit.soldiers = {Soldier(-2, "CAPTURED", -1, -1, -1, -4)};
    const UnitRecord u = ParseUnit(unit);
    EXPECT_EQ(u.Kills, -3);
    EXPECT_EQ(u.MenCount, -2);
    EXPECT_EQ(u.FriendlyKills, -4);
    EXPECT_EQ(u.MenKilled, -6);
    EXPECT_EQ(u.MenRemaining, 3);
}

// Two limits, tested one at a time. The first list is too long by itself, at 32768 characters. The
// second has 32767, which still fits, but its commas plus one make 32768 defenders, which does
// not.
TEST_F(ParserTest, AListLongerThanSixteenBitsFailsInTheHeader) {
    testlog::Log log;
    log.attackers = std::string(32768, 'a');
    BattleRecord battle = ParseInvalid(log);
    EXPECT_TRUE(battle.Players.empty());
    log.attackers = "A";
    log.defenders = std::string(32767, ',');
    battle = ParseInvalid(log);
    EXPECT_TRUE(battle.Players.empty());
}

TEST_F(ParserTest, UpTo32768PlayersAreTriedAndMoreFailInTheHeader) {
    // 32767 attackers and one defender: the last player's index still fits.
    testlog::Log log;
    // 32766 commas make 32767 attackers, the most a list may count.
    log.attackers = std::string(32766, ',');
    log.defenders = "D";
    // A single section is enough: the second player meets the end of the file, which shows that
    // the count was accepted and reading began.
    log.players.resize(1);
    BattleRecord battle = ParseInvalid(log);
    EXPECT_EQ(battle.PlayerCount, 32768);
    ASSERT_EQ(battle.Players.size(), 32768u);
    EXPECT_TRUE(battle.Players[0].Valid) << "the first player was read";
    EXPECT_FALSE(battle.Players[1].Valid);

    // Two defenders now, 32769 players in all. Although Alice's section is there and valid, it
    // must not be read.
    log.defenders = ",";
    battle = ParseInvalid(log);
    EXPECT_EQ(battle.PlayerCount, 32769);
    ASSERT_FALSE(battle.Players.empty());
    EXPECT_EQ(battle.Players[0], PlayerRecord{}) << "no player was read";
}

// A missing log is treated like a broken one: an invalid record, one message and no exception to
// the caller.
TEST_F(ParserTest, ParsingWithoutAnOpenLogFailsOnce) {
    CloseLogFile();
    const BattleRecord battle = ReadBattleLog();
    EXPECT_FALSE(battle.Valid);
    EXPECT_EQ(capture_.messages(), std::vector<platform::Message>{kInvalidMessage});
    EXPECT_EQ(LogFileNumber(), 0);
}

// ReadPlayerSection can be called on its own and reads from where the log stands. Unlike
// ReadBattleLog it does not close the log, so a second call goes on after the first section.
TEST_F(ParserTest, ReadPlayerSectionLeavesTheLogOpenAndReportsItsOwnFailure) {
    const auto lines = testlog::Lines(testlog::Log{});
    const std::size_t bob = testlog::FindLine(lines, "Player Name:: Bob");
    std::vector<std::string> fromBob(lines.begin() + static_cast<std::ptrdiff_t>(bob), lines.end());
    // Bob's section is whole. Nobody's breaks off after the name, so the second call fails at the
    // end of the file.
    OpenLogBytes(testlog::Join(fromBob) + "Player Name:: Nobody\r\n");
    const PlayerRecord player = ReadPlayerSection();
    EXPECT_TRUE(player.Valid);
    EXPECT_EQ(player.PlayerName, "Bob");
    EXPECT_NE(LogFileNumber(), 0);
    EXPECT_TRUE(capture_.messages().empty());

    const PlayerRecord nobody = ReadPlayerSection();
    EXPECT_FALSE(nobody.Valid);
    EXPECT_EQ(nobody.PlayerName, "Nobody");
    EXPECT_EQ(capture_.messages(), std::vector<platform::Message>{kInvalidMessage});
    EXPECT_NE(LogFileNumber(), 0);
    // The fixture does not close a log, so the test that leaves one open has to.
    CloseLogFile();
}

// The failure comes in the second player's section, when much has already been read, so anything
// carried over to the next parse would make its record differ from the first.
TEST_F(ParserTest, AParseStartsAfreshAfterAFailedOne) {
    const BattleRecord before = ParseValid(testlog::Log{});
    testlog::Log broken;
    broken.players[1].units[0].soldiers = {"   "};
    ParseInvalid(broken);
    EXPECT_EQ(ParseValid(testlog::Log{}), before);
}

} // namespace
} // namespace logreading
