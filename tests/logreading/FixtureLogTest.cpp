// Whole logs kept as files: a 2 v 2 battle with a general, faction leaders,
// Windows-1252 names and CR LF line ends, and two broken copies of it.
#include "RecordPrinters.h"
#include "logreading/modFileExist.h"
#include "logreading/modLogFile.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace logreading {
namespace {

// Checks the log reader from end to end on log files stored in a fixtures directory. Each test
// opens one file and parses it into a BattleRecord, then compares that record and the message
// boxes captured on the way with values written out by hand. The two broken logs pin down how much
// of the record stays filled in when reading stops early.
std::string Fixture(const char* name) {
    return std::string(LOGREADING_FIXTURES_DIR) + "/" + name;
}

// In every row below, remaining is menCount minus losses and is not clamped at zero: the Huscarles
// have 3 men and 6 losses, giving -3.
struct UnitSummary {
    std::string type;
    bool general, leader;
    int kills, losses, cost, menCount, valor, weapon, armor, friendlyKills;
    int killed, routed, captured, remaining;
};

// The values are matched by position, so a reordering of UnitRecord's int fields would still
// compile and silently compare the wrong ones.
UnitRecord ToRecord(const UnitSummary& s) {
    return UnitRecord{s.type,          s.general,  s.leader, s.kills,    s.losses,
                      s.cost,          s.menCount, s.valor,  s.weapon,   s.armor,
                      s.friendlyKills, s.killed,   s.routed, s.captured, s.remaining};
}

class FixtureLogTest : public testing::Test {
protected:
    BattleRecord ParseFixture(const char* name) {
        // EXPECT rather than ASSERT, because ASSERT's bare return does not compile in a function
        // that returns a value.
        EXPECT_TRUE(OpenLogFile(Fixture(name)));
        BattleRecord battle = ReadBattleLog();
        // Zero means no log is open, so the reader must close the file itself, after a failed
        // parse too.
        EXPECT_EQ(LogFileNumber(), 0);
        return battle;
    }
    // Built anew for each test, before its body runs, so messages never carry over from one test
    // to another.
    platform::MessageCapture capture_;
};

TEST_F(FixtureLogTest, TwoVersusTwo) {
    const BattleRecord battle = ParseFixture("two_v_two.log");
    EXPECT_TRUE(capture_.messages().empty());
    ASSERT_TRUE(battle.Valid);
    EXPECT_EQ(battle.BattleType, "Multiplayer Battle");
    EXPECT_EQ(battle.BattleDate, "14/02/2003");
    EXPECT_EQ(battle.BattleTime, "22:41:07");
    EXPECT_EQ(battle.Host, "Ren\xe9");
    // Each attacker's name is followed by two spaces, the last one included, while the defenders'
    // list has them only between names.
    EXPECT_EQ(battle.Attackers, "Ren\xe9  M\xfcller  ");
    EXPECT_EQ(battle.Defenders, "\xdeorvald  Anna");
    EXPECT_EQ(battle.VictoryFor, "Attackers");
    EXPECT_EQ(battle.MapName, "Riverlands");
    EXPECT_EQ(battle.UnitSize, "Large");
    EXPECT_EQ(battle.TerminatedHow, "Defenders routed");
    EXPECT_EQ(battle.AttackerCount, 2);
    EXPECT_EQ(battle.DefenderCount, 2);
    EXPECT_EQ(battle.PlayerCount, 4);
    ASSERT_EQ(battle.Players.size(), 4u);

    const std::vector<std::string> names{"Ren\xe9", "M\xfcller", "\xdeorvald", "Anna"};
    const std::vector<std::string> stances{"Attacker", "Attacker", "Defender", "Defender"};
    // The sum of menCount over a player's units: 4 + 5 = 9 for the first.
    const std::vector<int> troops{9, 2, 3, 3};
    const std::vector<std::vector<UnitSummary>> units{
        {{"Royal Knights", true, true, 14, 2, 1200, 4, 4, 2, 3, 1, 2, 0, 0, 2},
         {"Crossbowmen", false, false, 9, 5, 300, 5, 0, 1, 1, 2, 4, 2, 1, 0}},
        {{"Spearmen", false, false, 3, 1, 150, 2, 1, 0, 1, 0, 1, 0, 0, 1}},
        {{"Viking Huscarles", false, true, 20, 6, 800, 3, 5, 4, 4, 1, 5, 1, 1, -3}},
        {{"Peasants", false, false, 0, 4, 50, 3, 0, 0, 0, 3, 3, 1, 1, -1}},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        const PlayerRecord& p = battle.Players[i];
        EXPECT_TRUE(p.Valid);
        EXPECT_EQ(p.PlayerName, names[i]);
        EXPECT_EQ(p.PlayerType, "Human");
        EXPECT_EQ(p.Stance, stances[i]);
        EXPECT_EQ(p.FlorinsAllocated, "5000");
        EXPECT_EQ(p.FlorinsSpent, "4975");
        EXPECT_EQ(p.TroopCount, troops[i]);
        EXPECT_EQ(p.TotalMenRouted, "17");
        // A leader without a general still gives a rank, as player 2 shows; players with neither
        // get "0".
        EXPECT_EQ(p.GeneralsRank, i == 0 ? "3" : i == 2 ? "2" : "0");
        ASSERT_EQ(p.UnitCount, static_cast<int>(units[i].size()));
        ASSERT_EQ(p.Units.size(), units[i].size());
        for (std::size_t u = 0; u < units[i].size(); ++u) {
            EXPECT_EQ(p.Units[u], ToRecord(units[i][u])) << units[i][u].type;
        }
    }
}

TEST_F(FixtureLogTest, ALogThatEndsInsideItsLastUnit) {
    const BattleRecord battle = ParseFixture("ends_inside_a_unit.log");
    EXPECT_FALSE(battle.Valid);
    // Comparing the whole list also proves that the failure is reported just once.
    EXPECT_EQ(capture_.texts(), std::vector<std::string>{"Invalid logfile format"});
    ASSERT_EQ(battle.Players.size(), 4u);
    EXPECT_TRUE(battle.Players[0].Valid);
    EXPECT_TRUE(battle.Players[2].Valid);
    EXPECT_FALSE(battle.Players[3].Valid);
    EXPECT_EQ(battle.Players[3].PlayerName, "Anna");
    EXPECT_EQ(battle.Attackers, "Ren\xe9  M\xfcller  ");
}

TEST_F(FixtureLogTest, ALineOfSpacesAmongTheSoldierLines) {
    const BattleRecord battle = ParseFixture("blank_line_in_soldiers.log");
    EXPECT_FALSE(battle.Valid);
    EXPECT_EQ(capture_.texts(), std::vector<std::string>{"Invalid logfile format"});
    ASSERT_EQ(battle.Players.size(), 4u);
    // The name is already among the attackers although this player's units fail.
    EXPECT_FALSE(battle.Players[0].Valid);
    EXPECT_EQ(battle.Players[0].Units[0].UnitType, "Royal Knights");
    EXPECT_EQ(battle.Players[0].Units[1], UnitRecord{});
    // The list already holds four players, but those after the failure keep their default values.
    EXPECT_EQ(battle.Players[1], PlayerRecord{});
    EXPECT_EQ(battle.Attackers, "Ren\xe9  ");
}

} // namespace
} // namespace logreading
