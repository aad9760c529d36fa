// Battle logs written for the window's tests: a battle described by its
// figures, turned into the text the game writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace windowtest {

struct TestUnit {
    std::string type = "Spearmen";
    bool general = false;
    bool leader = false;
    int kills = 0;
    int losses = 0;
    int cost = 100;
    // The soldier number of the last soldier line.
    int men = 60;
    int valor = 0;
    int weapon = 0;
    int armor = 0;
    int routed = 0;
    int captured = 0;
    int friendlyKills = 0;
};

struct TestPlayer {
    std::string name = "Player";
    std::string stance = "Attacker";
    std::string rank = "1";
    std::string menKilled = "0";
    std::string menCaptured = "0";
    std::string menRouted = "0";
    std::string enemyKilled = "0";
    std::string enemyCaptured = "0";
    std::vector<TestUnit> units{TestUnit{}};
};

struct TestBattle {
    std::string battleType = "Multiplayer Battle";
    std::string date = "14 March 2003";
    std::string time = "21:37";
    std::string host = "Host";
    std::string victoryFor = "ATTACKERS";
    std::string gameTime = "23 minutes";
    std::string mapName = "Toulouse";
    std::string attackersFlorins = "10000";
    std::string defendersFlorins = "9000";
    std::string season = "Summer";
    std::string difficulty = "Expert";
    std::string timeLimit = "60 minutes";
    std::string gameStyle = "Historical";
    std::string unitSize = "Large";
    std::string limitedAmmo = "YES";
    std::string fatigue = "YES";
    std::string morale = "NO";
    std::string restrictedCamera = "NO";
    std::string terminatedHow = "All enemy units routed";
    // The header's lists are made from the players' names by stance.
    std::vector<TestPlayer> players;
};

// `count` units named "Unit 1", "Unit 2"..., with figures that differ by unit.
std::vector<TestUnit> NumberedUnits(int count);

// A battle of one attacker and one defender, each with `units` units.
TestBattle TwoPlayerBattle(int attackerUnits = 3, int defenderUnits = 2);

// The log's text, 8-bit, CR LF line ends.
std::string LogText(const TestBattle& battle);

} // namespace windowtest
