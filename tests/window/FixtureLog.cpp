/*
 * Turns a battle held in plain structs into log text, and makes ready battles for tests to start
 * from. LogText copies the header figures, builds both side lists with Names, converts each unit
 * with the help of SoldierLines, and leaves the formatting to testlog. TwoPlayerBattle fills its
 * players with NumberedUnits, and its result can go straight to LogText. No state is kept between
 * calls.
 */
#include "FixtureLog.h"

#include "LogBuilder.h"

#include <utility>

namespace windowtest {

namespace {

// Joins the matching names in player order with a bare comma. The stance is compared exactly, so a
// player whose stance is neither "Attacker" nor "Defender" appears in neither header list, and a
// side without players gives an empty string.
std::string Names(const TestBattle& battle, const std::string& stance) {
    std::string names;
    for (const TestPlayer& p : battle.players) {
        if (p.stance == stance) {
            if (!names.empty()) {
                names += ",";
            }
            names += p.name;
        }
    }
    return names;
}

// One soldier line a routed or captured man, then the rest of the unit as one
// line whose number is the unit's size; friendly kills all on the first line.
std::vector<std::string> SoldierLines(const TestUnit& u) {
    const int lines = u.routed + u.captured + 1;
    std::vector<std::string> soldiers;
    for (int i = 0; i < lines; ++i) {
        // With routed 2, captured 1 and men 60 there are four lines: 1 ROUTED, 2 ROUTED, 3
        // CAPTURED, 60 ALIVE. A unit with nobody routed or captured still gets the last one.
        const int number = i + 1 < lines ? i + 1 : u.men;
        const char* status = i < u.routed                ? "ROUTED"
                             : i < u.routed + u.captured ? "CAPTURED"
                                                         : "ALIVE";
        const int fk = i == 0 ? u.friendlyKills : 0;
        // The general takes the first line, so he is himself ROUTED or CAPTURED when the unit has
        // such men.
        soldiers.push_back(
            i == 0 && (u.general || u.leader)
                ? testlog::GeneralSoldier(number, status, u.valor, u.armor, u.weapon, fk)
                : testlog::Soldier(number, status, u.valor, u.armor, u.weapon, fk));
    }
    return soldiers;
}

} // namespace

// The remainders repeat at different lengths, so neighbouring units differ in several figures. At
// i = 5: kills 6, losses 10, cost 150, men 45, valor 1, routed 2, captured 1. A count of zero
// gives an empty list.
std::vector<TestUnit> NumberedUnits(int count) {
    std::vector<TestUnit> units;
    for (int i = 0; i < count; ++i) {
        TestUnit u;
        u.type = "Unit " + std::to_string(i + 1);
        u.kills = i + 1;
        u.losses = 2 * i;
        u.cost = 100 + 10 * i;
        u.men = 40 + i;
        u.valor = i % 4;
        u.weapon = i % 3;
        u.armor = i % 2;
        u.routed = i % 3;
        u.captured = i % 2;
        u.friendlyKills = i % 5;
        units.push_back(u);
    }
    return units;
}

// The two sides mirror each other: the 12 killed and 4 captured of one are the enemy figures of
// the other, and so are 30 and 5. Keep the pairs equal when changing one.
TestBattle TwoPlayerBattle(int attackerUnits, int defenderUnits) {
    TestBattle b;
    TestPlayer a;
    a.name = "Aldric";
    a.stance = "Attacker";
    a.rank = "3";
    a.menKilled = "12";
    a.menCaptured = "4";
    a.menRouted = "7";
    a.enemyKilled = "30";
    a.enemyCaptured = "5";
    a.units = NumberedUnits(attackerUnits);
    TestPlayer d;
    d.name = "Zaynab";
    d.stance = "Defender";
    d.rank = "2";
    d.menKilled = "30";
    d.menCaptured = "5";
    d.menRouted = "9";
    d.enemyKilled = "12";
    d.enemyCaptured = "4";
    d.units = NumberedUnits(defenderUnits);
    b.players = {a, d};
    b.host = a.name;
    return b;
}

std::string LogText(const TestBattle& b) {
    testlog::Log log;
    log.battleType = b.battleType;
    log.date = b.date;
    log.time = b.time;
    log.host = b.host;
    log.attackers = Names(b, "Attacker");
    log.defenders = Names(b, "Defender");
    log.victoryFor = b.victoryFor;
    log.gameTime = b.gameTime;
    log.mapName = b.mapName;
    log.attackersFlorins = b.attackersFlorins;
    log.defendersFlorins = b.defendersFlorins;
    log.season = b.season;
    log.difficulty = b.difficulty;
    log.timeLimit = b.timeLimit;
    log.gameStyle = b.gameStyle;
    log.unitSize = b.unitSize;
    log.limitedAmmo = b.limitedAmmo;
    log.fatigue = b.fatigue;
    log.morale = b.morale;
    log.restrictedCamera = b.restrictedCamera;
    log.terminatedHow = b.terminatedHow;
    // Cleared first so that the log holds exactly the battle's players, whatever a new Log starts
    // with. The units below are cleared for the same reason.
    log.players.clear();
    for (const TestPlayer& p : b.players) {
        testlog::Player player;
        player.name = p.name;
        player.stance = p.stance;
        player.menKilled = p.menKilled;
        player.menCaptured = p.menCaptured;
        player.menRouted = p.menRouted;
        player.enemyKilled = p.enemyKilled;
        player.enemyCaptured = p.enemyCaptured;
        player.generalsRank = p.rank;
        player.units.clear();
        for (const TestUnit& u : p.units) {
            testlog::Unit unit;
            unit.type = u.type;
            unit.isGeneral = u.general ? "YES" : "NO";
            unit.isFactionLeader = u.leader ? "YES" : "NO";
            unit.kills = std::to_string(u.kills);
            unit.losses = std::to_string(u.losses);
            unit.cost = std::to_string(u.cost);
            unit.soldiers = SoldierLines(u);
            player.units.push_back(std::move(unit));
        }
        log.players.push_back(std::move(player));
    }
    return testlog::Text(log);
}

} // namespace windowtest
