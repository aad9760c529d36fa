// Builds the text of a valid battle log from parts, so that each test changes
// only the part it examines and leaves the rest well formed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testlog {

// A soldier line of the ordinary layout: number, valor, (unused), armour,
// weapon, (unused), friendly kills, status.
std::string Soldier(int number, std::string_view status = "ALIVE", int valor = 1, int armor = 2,
                    int weapon = 3, int friendlyKills = 0);

// The first soldier line of a general's or faction leader's unit: number,
// (unused), valor, (unused), armour, weapon, (unused), friendly kills, status.
std::string GeneralSoldier(int number, std::string_view status = "ALIVE", int valor = 4,
                           int armor = 5, int weapon = 6, int friendlyKills = 0);

// Joins entries with one tab between each.
std::string Tabbed(const std::vector<std::string>& entries);

struct Unit {
    std::string type = "Feudal Sergeants";
    std::string isGeneral = "NO";
    std::string isFactionLeader = "NO";
    std::string kills = "5";
    std::string losses = "2";
    std::string cost = "150";
    // Written as they stand; the empty line that ends the unit follows them.
    std::vector<std::string> soldiers{Soldier(1), Soldier(2), Soldier(3, "ROUTED")};
};

struct Player {
    std::string name = "Player";
    std::string type = "Human";
    std::string stance = "Attacker";
    std::string florinsAllocated = "5000";
    std::string florinsSpent = "4850";
    // Empty: the number of units below.
    std::string numberOfUnits;
    std::string troopCount = "60";
    std::string menKilled = "2";
    std::string menCaptured = "0";
    std::string menRouted = "1";
    std::string enemyKilled = "4";
    std::string enemyCaptured = "0";
    std::string generalsRank = "1";
    std::vector<Unit> units{Unit{}};
};

struct Log {
    std::string battleType = "Custom Battle";
    std::string date = "12/03/2003";
    std::string time = "21:14";
    std::string host = "Host";
    std::string attackers = "Alice";
    std::string defenders = "Bob";
    std::string victoryFor = "Defenders";
    std::string gameTime = "00:25:13";
    std::string battleName = "Hastings";
    std::string mapName = "Sussex";
    std::string isCustomMap = "NO";
    std::string attackersFlorins = "5000";
    std::string defendersFlorins = "5000";
    std::string season = "Summer";
    std::string difficulty = "Normal";
    std::string timeLimit = "60";
    std::string gameStyle = "Standard";
    std::string unitSize = "Normal";
    std::string limitedAmmo = "YES";
    std::string fatigue = "YES";
    std::string morale = "YES";
    std::string restrictedCamera = "NO";
    std::string terminatedHow = "Rout";
    std::vector<Player> players = DefaultPlayers();

    // Alice attacking and Bob defending, one unit each.
    static std::vector<Player> DefaultPlayers();
};

// The lines of `log`, without line ends.
std::vector<std::string> Lines(const Log& log);

// The lines joined, each followed by `eol`.
std::string Join(const std::vector<std::string>& lines, std::string_view eol = "\r\n");

// The whole text of `log` with CR LF line ends.
std::string Text(const Log& log, std::string_view eol = "\r\n");

// The index of the first line that begins with `label` at or after `from`;
// throws when there is none. For tests that change one line in place.
std::size_t FindLine(const std::vector<std::string>& lines, std::string_view label,
                     std::size_t from = 0);

} // namespace testlog
