// The rules that turn a parsed log into its summary: dates, lengths,
// winners, and texts that are or are not whole numbers.
#include "LogBuilder.h"
#include "battles/BattleSummary.h"
#include "logreading/ParseLog.h"

#include <climits>
#include <gtest/gtest.h>

namespace battles {
namespace {

// One row of the date table. `name` ends the test's name, `date` and `time` are the two texts
// handed over together, and `expected` is nullopt where the pair has to be refused whole: a good
// date such as "12/03/2003" with the clock "21:14" gives no date at all, not one at midnight.
struct DateCase {
    const char* name;
    const char* date;
    const char* time;
    std::optional<BattleDateTime> expected;
};

class DateTimeTest : public testing::TestWithParam<DateCase> {};

// The table holds both kinds of refusal: texts of the wrong shape (ISO order, a two-digit year,
// text after the year) and well-shaped ones that name no real moment. "12/13/2003" is of the
// second kind: 13 stands in the month's place and is not swapped with the day.
TEST_P(DateTimeTest, ReadsDayMonthYearAndClock) {
    EXPECT_EQ(ReadBattleDateTime(GetParam().date, GetParam().time), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateTimeTest,
    testing::Values(
        DateCase{"DayFirst", "02/11/2003", "18:43:29", BattleDateTime{2003, 11, 2, 18, 43, 29}},
        DateCase{"OneDigitDayAndMonth", "2/1/2003", "00:00:00",
                 BattleDateTime{2003, 1, 2, 0, 0, 0}},
        DateCase{"LeapDay", "29/02/2004", "23:59:59", BattleDateTime{2004, 2, 29, 23, 59, 59}},
        DateCase{"NoLeapDay", "29/02/2003", "12:00:00", std::nullopt},
        DateCase{"MonthThirteen", "12/13/2003", "12:00:00", std::nullopt},
        DateCase{"DayZero", "00/12/2003", "12:00:00", std::nullopt},
        DateCase{"TwoDigitYear", "12/03/03", "12:00:00", std::nullopt},
        DateCase{"IsoOrder", "2003-03-12", "12:00:00", std::nullopt},
        DateCase{"TrailingText", "12/03/2003 x", "12:00:00", std::nullopt},
        DateCase{"ClockWithoutSeconds", "12/03/2003", "21:14", std::nullopt},
        DateCase{"HourTwentyFour", "12/03/2003", "24:00:00", std::nullopt},
        DateCase{"MinuteSixty", "12/03/2003", "10:60:00", std::nullopt},
        DateCase{"EmptyDate", "", "10:00:00", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The hours are open-ended and may have one digit, while the minutes stop at 59 and the seconds
// need two digits. So "1:02:03" is 3600 + 120 + 3 = 3723 and "100:00:00" is 360000, but "26:28" is
// not taken as minutes and seconds.
TEST(GameTimeTest, ReadsHoursMinutesSeconds) {
    EXPECT_EQ(ReadGameTimeSeconds("00:26:28"), 26 * 60 + 28);
    EXPECT_EQ(ReadGameTimeSeconds("1:02:03"), 3723);
    EXPECT_EQ(ReadGameTimeSeconds("100:00:00"), 360000);
    EXPECT_EQ(ReadGameTimeSeconds("26:28"), std::nullopt);
    EXPECT_EQ(ReadGameTimeSeconds("00:60:00"), std::nullopt);
    EXPECT_EQ(ReadGameTimeSeconds("00:00:5"), std::nullopt);
    EXPECT_EQ(ReadGameTimeSeconds(""), std::nullopt);
}

// `won` and `lost` are separate because both can be false: with no winner, or with a victory text
// the rule does not recognise, a player neither won nor lost.
struct StanceCase {
    const char* name;
    const char* stance;
    const char* victoryFor;
    bool won;
    bool lost;
};

class StanceTest : public testing::TestWithParam<StanceCase> {};

// Only the stance is put into capitals before the comparison. "attacker" becomes "ATTACKERS" and
// wins, while a victory for "Attackers" matches nobody. Losing is no mere opposite of winning:
// "Ally" does not win against "ATTACKERS", but does not lose either.
TEST_P(StanceTest, WinsOnTheStanceInCapitalsAndS) {
    EXPECT_EQ(StanceWon(GetParam().stance, GetParam().victoryFor), GetParam().won);
    EXPECT_EQ(StanceLost(GetParam().stance, GetParam().victoryFor), GetParam().lost);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StanceTest,
    testing::Values(StanceCase{"AttackerWins", "Attacker", "ATTACKERS", true, false},
                    StanceCase{"DefenderLoses", "Defender", "ATTACKERS", false, true},
                    StanceCase{"AttackerLoses", "Attacker", "DEFENDERS", false, true},
                    StanceCase{"VictoryNotInCapitals", "Attacker", "Attackers", false, false},
                    StanceCase{"StanceInSmallLetters", "attacker", "ATTACKERS", true, false},
                    StanceCase{"NoWinner", "Defender", "", false, false},
                    StanceCase{"OtherStance", "Ally", "ATTACKERS", false, false},
                    StanceCase{"OtherStanceWins", "Ally", "ALLYS", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole text has to be the number, so blanks, separators and exponents give nullopt rather
// than the digits before them. INT64_MAX is taken and one more is refused as overflow. The lowest
// 64-bit value is refused too, although it would fit the type.
TEST(WholeNumberTest, TakesSignedDigitsOnly) {
    EXPECT_EQ(ReadWholeNumber("171"), 171);
    EXPECT_EQ(ReadWholeNumber("-4"), -4);
    EXPECT_EQ(ReadWholeNumber("+7"), 7);
    EXPECT_EQ(ReadWholeNumber("9223372036854775807"), INT64_MAX);
    for (const char* text : {"", "-", "3.5", "1,000", "12 ", "\t12", "n/a", "1e3", "0x10",
                             "9223372036854775808", "-9223372036854775808"}) {
        EXPECT_EQ(ReadWholeNumber(text), std::nullopt) << text;
    }
}

// Writes the built log out as text and parses it again, so these tests cover the parser and the
// summary together. The parse error goes along, because an invalid log has a summary as well.
BattleSummary SummaryOf(const testlog::Log& log) {
    const auto result = logreading::ParseLogBytes(testlog::Text(log));
    return SummarizeBattle(result.record, result.error);
}

TEST(SummarizeBattleTest, TakesSidesFromTheStancesAndTotalsAsNumbers) {
    testlog::Log log;
    log.date = "23/01/2003";
    log.time = "17:49:45";
    log.victoryFor = "ATTACKERS";
    log.attackers = "Alice, Carol";
    log.defenders = "Bob";
    log.attackersFlorins = "5000";
    log.defendersFlorins = "lots";
    // Copied before player 0's unit and captures are changed below, so those changes reach Alice
    // alone. Carol then goes in at index 1 and moves the former second player to index 2, the
    // order the checks rely on.
    testlog::Player carol = log.players[0];
    carol.name = "Carol";
    carol.stance = "attacker"; // not "Attacker": on no side, yet wins by the capitals rule
    carol.enemyKilled = "3.5";
    log.players.insert(log.players.begin() + 1, carol);
    log.players[0].units[0].isGeneral = "YES";
    // One man alive and one captured: the unit should count 2 men, 1 captured, none killed and 1
    // remaining. The two men's figures differ, so the checks can tell whose were taken.
    log.players[0].units[0].soldiers = {testlog::GeneralSoldier(1, "ALIVE", 4, 5, 6, 2),
                                        testlog::Soldier(2, "CAPTURED", 1, 2, 3, 1)};
    log.players[0].menCaptured = "7";
    log.season = "Winter";
    log.morale = "NO";
    log.players[0].units[0].losses = "1";

    const BattleSummary s = SummaryOf(log);
    ASSERT_TRUE(s.valid) << s.error;
    EXPECT_EQ(s.date, (BattleDateTime{2003, 1, 23, 17, 49, 45}));
    EXPECT_EQ(s.lastedSeconds, 25 * 60 + 13);
    // The header names "Alice, Carol", but the sides are built from the players' stances, which
    // have to match exactly here. Carol's "attacker" therefore leaves Alice alone on the list.
    EXPECT_EQ(s.attackers, (std::vector<std::string>{"Alice"}));
    EXPECT_EQ(s.defenders, (std::vector<std::string>{"Bob"}));
    EXPECT_EQ(s.playerCount, 3);
    EXPECT_EQ(s.attackersFlorins, 5000);
    // "lots" is no whole number, and an unknown sum has to stay distinct from a sum of 0.
    EXPECT_EQ(s.defendersFlorins, std::nullopt);
    ASSERT_EQ(s.players.size(), 3U);
    EXPECT_TRUE(s.players[0].won);
    EXPECT_TRUE(s.players[1].won);
    EXPECT_FALSE(s.players[2].won);
    EXPECT_EQ(s.players[0].enemyKilled, 4);
    EXPECT_EQ(s.players[1].enemyKilled, std::nullopt);
    EXPECT_EQ(s.players[0].florinsSpent, 4850);
    EXPECT_EQ(s.players[0].unitCount, 1);
    EXPECT_EQ(s.players[0].menCaptured, 7);
    // The texts stand in the order of the Condition values, which serve as indexes into this list.
    // A new or moved value has to be matched here. Only "Winter" and the morale's "NO" are set by
    // this test; the others come from the log builder.
    EXPECT_EQ(s.conditions, (std::vector<std::string>{"Winter", "Normal", "Normal", "60", "YES",
                                                      "NO", "YES", "NO", "Rout"}));
    EXPECT_EQ(ConditionOf(s, Condition::Morale), "NO");
    EXPECT_EQ(ConditionOf(BattleSummary(), Condition::Morale), "");

    const UnitSummary& general = s.players[0].units.at(0);
    EXPECT_TRUE(general.general);
    EXPECT_FALSE(general.factionLeader);
    EXPECT_EQ(general.men, 2);
    // Valor, armour and weapon are the general's 4, 5 and 6, not the captured soldier's 1, 2 and
    // 3.
    EXPECT_EQ(general.valor, 4);
    EXPECT_EQ(general.armour, 5);
    EXPECT_EQ(general.weapon, 6);
    EXPECT_EQ(general.captured, 1);
    EXPECT_EQ(general.killed, 0);
    EXPECT_EQ(general.remaining, 1);
    EXPECT_EQ(general.friendlyKills, 3);
}

// The unreadable soldier line belongs to the second player, so the header has been read by then.
// The map and the player count survive, but the players and sides are dropped whole rather than
// kept up to the failure.
TEST(SummarizeBattleTest, InvalidLogKeepsItsHeaderAndNoPlayers) {
    testlog::Log log;
    log.players[1].units[0].soldiers = {"x"};
    const BattleSummary s = SummaryOf(log);
    EXPECT_FALSE(s.valid);
    EXPECT_FALSE(s.error.empty());
    EXPECT_EQ(s.map, "Sussex");
    EXPECT_EQ(s.playerCount, 2);
    EXPECT_TRUE(s.players.empty());
    EXPECT_TRUE(s.attackers.empty());
}

// The two sources are far apart, 2003 against five seconds after 1970, so a mix-up would show. The
// date is counted as UTC, so the result does not depend on the machine's time zone.
TEST(PlayedAtTest, DateWhenReadElseModificationTime) {
    BattleSummary dated;
    dated.date = BattleDateTime{2003, 1, 23, 17, 49, 45};
    dated.modified = 5'000'000'000;
    EXPECT_EQ(PlayedAtSeconds(dated), 1043344185);
    BattleSummary undated;
    // The modification time is in nanoseconds, and the half second is dropped. Rounding goes down,
    // not towards zero: -1 ns belongs to second -1, where plain integer division would give 0.
    undated.modified = 1043344185'500'000'000;
    EXPECT_EQ(PlayedAtSeconds(undated), 1043344185);
    undated.modified = -1;
    EXPECT_EQ(PlayedAtSeconds(undated), -1);
    // A date that is none (a damaged cache's) counts as no date.
    for (const BattleDateTime& none :
         {BattleDateTime{2003, 1, 23, INT_MAX, 0, 0}, BattleDateTime{INT_MAX, 12, 31, 23, 59, 59},
          BattleDateTime{2003, 2, 29, 0, 0, 0}}) {
        // `modified` is still -1 from above, so a result of -1 shows that the date was passed
        // over. 29 February 2003 is refused because 2003 is no leap year.
        undated.date = none;
        EXPECT_EQ(PlayedAtSeconds(undated), -1);
    }
}

} // namespace
} // namespace battles
