// Figures over battles: who counts, what adds up, and the order of rows.
#include "battles/Statistics.h"

#include "battles/Formats.h"

#include <gtest/gtest.h>
#include <memory>

namespace battles {
namespace {

// The player's won flag comes from StanceWon on the stance and victoryFor given here, so a caller
// passes the same victoryFor as to the Battle around it. Captures are fixed at 1 and men killed at
// 2, so a player in two counted battles totals 2 and 4.
PlayerSummary Player(std::string name, std::string stance, std::string_view victoryFor,
                     std::optional<std::int64_t> kills, std::vector<UnitSummary> units = {}) {
    PlayerSummary p;
    p.name = std::move(name);
    p.stance = std::move(stance);
    p.won = StanceWon(p.stance, victoryFor);
    p.enemyKilled = kills;
    p.enemyCaptured = 1;
    p.menKilled = 2;
    p.units = std::move(units);
    return p;
}

// Losses and cost are fixed at 1 and 100, so their totals show how many rows of a type were added
// up.
UnitSummary Unit(std::string type, std::int32_t men, std::int32_t kills) {
    UnitSummary u;
    u.type = std::move(type);
    u.men = men;
    u.kills = kills;
    u.losses = 1;
    u.cost = 100;
    return u;
}

// The players come ready made: victoryFor is kept for the battle alone and changes none of their
// won flags.
BattleSummary Battle(std::string map, std::string style, std::string victoryFor,
                     std::vector<PlayerSummary> players, bool valid = true) {
    BattleSummary b;
    b.valid = valid;
    b.map = std::move(map);
    b.style = std::move(style);
    b.victoryFor = std::move(victoryFor);
    b.players = std::move(players);
    return b;
}

// Between them the battles hold a win for each side, one without a winner, a player whose kills
// are unknown and an invalid one whose large figures would show in any total they reached.
std::vector<BattleSummary> Battles() {
    return {
        Battle("Sicily", "Early", "ATTACKERS",
               {Player("Ann", "Attacker", "ATTACKERS", 10,
                       {Unit("Spearmen", 60, 5), Unit("Archers", 40, 2)}),
                Player("Bo", "Defender", "ATTACKERS", std::nullopt, {Unit("Spearmen", 50, 1)})}),
        Battle(
            "Sicily", "Late", "DEFENDERS",
            {Player("Ann", "Attacker", "DEFENDERS", 5), Player("Cy", "Defender", "DEFENDERS", 7)}),
        Battle("Alps", "Late", "",
               {Player("Bo", "Attacker", "", 1), Player("Cy", "Defender", "", 1)}),
        // Invalid battles count nowhere.
        Battle("Alps", "Late", "ATTACKERS",
               {Player("Ann", "Attacker", "ATTACKERS", 100, {Unit("Spearmen", 99, 99)})}, false),
    };
}

TEST(StatisticsTest, ByPlayerCountsWinsLossesAndWholeNumberTotals) {
    const auto s = ComputeStats(Battles(), StatsBy::Player);
    ASSERT_EQ(s.players.size(), 3U);
    // Two battles each, so by name.
    EXPECT_EQ(s.players[0], (PlayerStats{"Ann", 2, 1, 1, 15, 2, 4}));
    // Bo loses the first battle, and the one without a winner is neither a win nor a loss. Unknown
    // kills add nothing, so the total is the 1 of the other battle.
    EXPECT_EQ(s.players[1], (PlayerStats{"Bo", 2, 0, 1, 1, 2, 4}));
    // Cy's kills are 7 + 1 = 8, with the win from the Sicily battle that went to the defenders.
    EXPECT_EQ(s.players[2], (PlayerStats{"Cy", 2, 1, 0, 8, 2, 4}));
}

TEST(StatisticsTest, ByUnitSumsEachType) {
    const auto s = ComputeStats(Battles(), StatsBy::Unit);
    ASSERT_EQ(s.units.size(), 2U);
    // Men are 60 + 50 = 110 and kills 5 + 1 = 6; the invalid battle would have made them 209 and
    // 105.
    EXPECT_EQ(s.units[0], (UnitStats{"Spearmen", 2, 110, 6, 2, 200}));
    EXPECT_EQ(s.units[1], (UnitStats{"Archers", 1, 40, 2, 1, 100}));
}

TEST(StatisticsTest, ByMapAndStyleCountSideWins) {
    const auto maps = ComputeStats(Battles(), StatsBy::Map);
    // The battle without a winner still counts as fought: Alps has 1 battle and no win for either
    // side.
    EXPECT_EQ(maps.sides, (std::vector<SideStats>{{"Sicily", 2, 1, 1}, {"Alps", 1, 0, 0}}));
    const auto styles = ComputeStats(Battles(), StatsBy::Style);
    EXPECT_EQ(styles.sides, (std::vector<SideStats>{{"Late", 2, 0, 1}, {"Early", 1, 1, 0}}));
}

TEST(StatisticsTest, SumsStopAtTheEndsOfSixtyFourBits) {
    std::vector<BattleSummary> battles;
    for (int i = 0; i < 3; ++i) {
        // Two of these already overflow a signed 64-bit sum, so the total has to stay at
        // INT64_MAX.
        battles.push_back(Battle("M", "S", "", {Player("Ann", "Attacker", "", INT64_MAX)}));
    }
    EXPECT_EQ(ComputeStats(battles, StatsBy::Player).players.at(0).kills, INT64_MAX);

    // Unit totals as a cache hands them over, at either end.
    const auto types = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"Spearmen", "Archers"});
    for (auto& b : battles) {
        // With the players gone, the figures can only come from unitTotals.
        b.players.clear();
        b.unitTotals.types = types;
        // The first number of a row is its index into types. Archers are counted once in each of
        // three battles, giving 3, while their other sums stay at INT64_MIN.
        b.unitTotals.rows = {{0, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX},
                             {1, 1, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN}};
    }
    EXPECT_EQ(
        ComputeStats(battles, StatsBy::Unit).units,
        (std::vector<UnitStats>{{"Spearmen", INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX},
                                {"Archers", 3, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN}}));
}

// Which units pay for themselves: kills and losses for each 1,000 florins,
// rounded; none for units that cost nothing.
TEST(StatisticsTest, UnitRowsGiveKillsAndLossesPerThousandFlorins) {
    Statistics stats;
    stats.by = StatsBy::Unit;
    // For Peasants 48 * 1000 / 605 is 79.3, giving 79, and 274 * 1000 / 605 is 452.9, giving 453,
    // where cutting off the fraction would give 452.
    stats.units = {{"Peasants", 15, 919, 48, 274, 605}, {"Free", 1, 10, 5, 2, 0}};
    const auto columns = StatsColumns(StatsBy::Unit);
    ASSERT_EQ(columns.size(), 8U);
    EXPECT_EQ(columns[6].key, "kills_per_1000_florins");
    EXPECT_EQ(columns[7].key, "losses_per_1000_florins");
    const auto rows = StatsCells(stats);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0][6], Cell(std::int64_t{79}));
    EXPECT_EQ(rows[0][7], Cell(std::int64_t{453}));
    // A cost of 0 leaves nothing to divide by, so the cells are empty and not 0.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rows[1][6]));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rows[1][7]));
}

} // namespace
} // namespace battles
