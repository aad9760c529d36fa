/*
 * Turns a Log structure into the text of a battle log. Lines does the main work: it writes the
 * battle's details, then each player, and under each player the units with their soldier lines.
 * Text passes that list to Join, which adds the line ends. A test can change the structure
 * beforehand, or take the list from Lines, find a line with FindLine, alter it and call Join
 * itself, which allows texts that the structure cannot express.
 */
#include "LogBuilder.h"

#include <stdexcept>

namespace testlog {
namespace {

// Adds the space but no colon, so the colons belong to the label: two for battle and player
// fields, one for unit fields. An empty value still leaves the space at the end of the line.
std::string Field(std::string_view label, std::string_view value) {
    std::string line(label);
    line += ' ';
    line += value;
    return line;
}

} // namespace

std::string Tabbed(const std::vector<std::string>& entries) {
    std::string line;
    for (const std::string& entry : entries) {
        if (!line.empty()) {
            line += '\t';
        }
        line += entry;
    }
    return line;
}

// The status is the second parameter but the last entry. Soldier(3, "ROUTED") gives 3, 1, 0, 2, 3,
// 1, 0, ROUTED, which matches the eight column headings that Lines writes.
std::string Soldier(int number, std::string_view status, int valor, int armor, int weapon,
                    int friendlyKills) {
    return Tabbed({std::to_string(number), std::to_string(valor), "0", std::to_string(armor),
                   std::to_string(weapon), "1", std::to_string(friendlyKills),
                   std::string(status)});
}

// "General" in second place moves the later entries one column to the right, so this line has nine
// entries under eight headings.
std::string GeneralSoldier(int number, std::string_view status, int valor, int armor, int weapon,
                           int friendlyKills) {
    return Tabbed({std::to_string(number), "General", std::to_string(valor), "0",
                   std::to_string(armor), std::to_string(weapon), "1",
                   std::to_string(friendlyKills), std::string(status)});
}

// Runs whenever a Log is made, as the initial value of its `players`, so it must not create a Log
// itself or the calls would never end.
std::vector<Player> Log::DefaultPlayers() {
    Player alice;
    alice.name = "Alice";
    alice.stance = "Attacker";
    Player bob;
    bob.name = "Bob";
    bob.stance = "Defender";
    // front() relies on a new Player already holding one unit. The other type lets a test tell
    // Bob's unit from Alice's.
    bob.units.front().type = "Spearmen";
    return {alice, bob};
}

std::vector<std::string> Lines(const Log& log) {
    std::vector<std::string> lines{
        "Medieval: Total War - Battle Log",
        "================================",
        "",
        "Battle Details",
        Field("Battle Type::", log.battleType),
        Field("Date::", log.date),
        Field("Time::", log.time),
        Field("Host::", log.host),
        Field("Attackers::", log.attackers),
        Field("Defenders::", log.defenders),
        Field("Victory for::", log.victoryFor),
        Field("Game Time::", log.gameTime),
        Field("Battle Name::", log.battleName),
        Field("Map Name::", log.mapName),
        Field("Is Custom Map::", log.isCustomMap),
        Field("Attackers' Florins::", log.attackersFlorins),
        Field("Defenders' Florins::", log.defendersFlorins),
        Field("Season::", log.season),
        Field("Difficulty::", log.difficulty),
        Field("Time Limit::", log.timeLimit),
        Field("Game Style::", log.gameStyle),
        Field("Unit Size::", log.unitSize),
        Field("Limited Ammo::", log.limitedAmmo),
        Field("Fatigue::", log.fatigue),
        Field("Morale::", log.morale),
        Field("Restricted Camera::", log.restrictedCamera),
        Field("Battle Terminated How?::", log.terminatedHow),
        "",
        "Players",
    };
    for (const Player& p : log.players) {
        lines.push_back(Field("Player Name::", p.name));
        lines.push_back("--------------------------------");
        lines.push_back(Field("Player Type::", p.type));
        lines.push_back(Field("Stance::", p.stance));
        lines.push_back(Field("Florins Allocated::", p.florinsAllocated));
        lines.push_back(Field("Florins Spent::", p.florinsSpent));
        // An empty `numberOfUnits` makes the count follow the list, so adding a second unit gives
        // "2" without further change. Text set there is written as it stands, even if it disagrees
        // with the units that follow.
        lines.push_back(Field("Number of Units::", p.numberOfUnits.empty()
                                                       ? std::to_string(p.units.size())
                                                       : p.numberOfUnits));
        lines.push_back(Field("Total Troop Count::", p.troopCount));
        lines.push_back(Field("Total Men Killed::", p.menKilled));
        lines.push_back(Field("Total Men Captured::", p.menCaptured));
        lines.push_back(Field("Total Men Routed::", p.menRouted));
        lines.push_back(Field("Total Enemy Killed::", p.enemyKilled));
        lines.push_back(Field("Total Enemy Captured::", p.enemyCaptured));
        lines.push_back(Field("General's Rank::", p.generalsRank));
        lines.push_back("");
        lines.push_back("Units");
        for (const Unit& u : p.units) {
            lines.push_back(Field("Unit Type:", u.type));
            lines.push_back(Field("Is General:", u.isGeneral));
            lines.push_back(Field("Is Faction Leader:", u.isFactionLeader));
            lines.push_back("");
            lines.push_back(Field("Kills This Battle:", u.kills));
            lines.push_back(Field("Losses This Battle:", u.losses));
            // FindLine compares character by character, so a search for this line must use the
            // label exactly as spelled here.
            lines.push_back(Field("Inital Cost of Unit:", u.cost));
            lines.push_back("Soldier\tValor\tRank\tArmour\tWeapon\tKills\tFriendly\tStatus");
            // Soldier lines are copied unchecked, so a test can put in malformed ones. With none,
            // the empty line follows the headings directly.
            lines.insert(lines.end(), u.soldiers.begin(), u.soldiers.end());
            lines.push_back("");
        }
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines, std::string_view eol) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += eol;
    }
    return text;
}

std::string Text(const Log& log, std::string_view eol) {
    return Join(Lines(log), eol);
}

// To reach a later match, pass the previous index plus one as `from`: with the default players, a
// second search for "Player Name::" then finds Bob.
std::size_t FindLine(const std::vector<std::string>& lines, std::string_view label,
                     std::size_t from) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        // substr() shortens its count to what the line holds, so a line shorter than the label
        // simply does not match.
        if (std::string_view(lines[i]).substr(0, label.size()) == label) {
            return i;
        }
    }
    // Throwing ends the test at the missing label; an index past the end could be used by mistake
    // to change a line.
    throw std::out_of_range("no line begins with " + std::string(label));
}

} // namespace testlog
