#include "FixtureLog.h"

namespace windowtest {

namespace {

void Line(std::string& out, const std::string& text) {
    out += text;
    out += "\r\n";
}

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

void SoldierLines(std::string& out, const TestUnit& u) {
    const bool generalLayout = u.general || u.leader;
    const int lines = u.routed + u.captured + 1;
    for (int i = 0; i < lines; ++i) {
        const int number = i + 1 < lines ? i + 1 : u.men;
        const std::string status = i < u.routed                ? "ROUTED"
                                   : i < u.routed + u.captured ? "CAPTURED"
                                                               : "ALIVE";
        const int fk = i == 0 ? u.friendlyKills : 0;
        const std::string t = "\t";
        if (i == 0 && generalLayout) {
            Line(out, std::to_string(number) + t + "0" + t + std::to_string(u.valor) + t + "0" + t +
                          std::to_string(u.armor) + t + std::to_string(u.weapon) + t + "0" + t +
                          std::to_string(fk) + t + status);
        } else {
            Line(out, std::to_string(number) + t + std::to_string(u.valor) + t + "0" + t +
                          std::to_string(u.armor) + t + std::to_string(u.weapon) + t + "0" + t +
                          std::to_string(fk) + t + status);
        }
    }
    Line(out, "");
}

} // namespace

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
    std::string out;
    Line(out, "Medieval: Total War battle log");
    Line(out, "");
    Line(out, "");
    Line(out, "");
    Line(out, "Battle Type:: " + b.battleType);
    Line(out, "Date:: " + b.date);
    Line(out, "Time:: " + b.time);
    Line(out, "Host:: " + b.host);
    Line(out, "Attackers:: " + Names(b, "Attacker"));
    Line(out, "Defenders:: " + Names(b, "Defender"));
    Line(out, "Victory for:: " + b.victoryFor);
    Line(out, "Game Time:: " + b.gameTime);
    Line(out, "Battle Name:: A battle");
    Line(out, "Map Name:: " + b.mapName);
    Line(out, "Is Custom Map:: NO");
    Line(out, "Attackers' Florins:: " + b.attackersFlorins);
    Line(out, "Defenders' Florins:: " + b.defendersFlorins);
    Line(out, "Season:: " + b.season);
    Line(out, "Difficulty:: " + b.difficulty);
    Line(out, "Time Limit:: " + b.timeLimit);
    Line(out, "Game Style:: " + b.gameStyle);
    Line(out, "Unit Size:: " + b.unitSize);
    Line(out, "Limited Ammo:: " + b.limitedAmmo);
    Line(out, "Fatigue:: " + b.fatigue);
    Line(out, "Morale:: " + b.morale);
    Line(out, "Restricted Camera:: " + b.restrictedCamera);
    Line(out, "Battle Terminated How?:: " + b.terminatedHow);
    Line(out, "");
    Line(out, "");
    for (const TestPlayer& p : b.players) {
        Line(out, "Player Name:: " + p.name);
        Line(out, "");
        Line(out, "Player Type:: Human");
        Line(out, "Stance:: " + p.stance);
        Line(out, "Florins Allocated:: 10000");
        Line(out, "Florins Spent:: 9000");
        Line(out, "Number of Units:: " + std::to_string(p.units.size()));
        Line(out, "Total Troop Count:: 500");
        Line(out, "Total Men Killed:: " + p.menKilled);
        Line(out, "Total Men Captured:: " + p.menCaptured);
        Line(out, "Total Men Routed:: " + p.menRouted);
        Line(out, "Total Enemy Killed:: " + p.enemyKilled);
        Line(out, "Total Enemy Captured:: " + p.enemyCaptured);
        Line(out, "General's Rank:: " + p.rank);
        Line(out, "");
        Line(out, "");
        for (const TestUnit& u : p.units) {
            Line(out, "Unit Type: " + u.type);
            Line(out, std::string("Is General: ") + (u.general ? "YES" : "NO"));
            Line(out, std::string("Is Faction Leader: ") + (u.leader ? "YES" : "NO"));
            Line(out, "");
            Line(out, "Kills This Battle: " + std::to_string(u.kills));
            Line(out, "Losses This Battle: " + std::to_string(u.losses));
            Line(out, "Inital Cost of Unit: " + std::to_string(u.cost));
            Line(out, "Soldier\tValor\tArmour\tWeapon\tKills\tStatus");
            SoldierLines(out, u);
        }
    }
    return out;
}

} // namespace windowtest
