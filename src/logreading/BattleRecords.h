// The parsed battle, its players and their units.
//
// Plain records copied by value. Texts are the log's own bytes (Windows-1252),
// exactly as read; a fresh record is empty: texts empty, numbers 0, Booleans
// false, arrays empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace logreading {

struct UnitRecord {
    std::string UnitType;
    bool IsGeneral = false;
    bool IsFactionLeader = false;
    std::int32_t Kills = 0;
    std::int32_t Losses = 0;
    std::int32_t InitialCost = 0;
    std::int32_t MenCount = 0;
    std::int32_t Valor = 0;
    std::int32_t Weapon = 0;
    std::int32_t Armor = 0;
    std::int32_t FriendlyKills = 0;
    std::int32_t MenKilled = 0;
    std::int32_t MenRouted = 0;
    std::int32_t MenCaptured = 0;
    std::int32_t MenRemaining = 0;

    bool operator==(const UnitRecord&) const = default;
};

struct PlayerRecord {
    bool Valid = false;
    std::string PlayerType;
    std::string PlayerName;
    std::string Stance;
    std::string FlorinsAllocated;
    std::string FlorinsSpent;
    std::int16_t UnitCount = 0;
    std::int16_t TroopCount = 0;
    std::string TotalMenKilled;
    std::string TotalMenCaptured;
    std::string TotalMenRouted;
    std::string TotalEnemyKilled;
    std::string TotalEnemyCaptured;
    std::string GeneralsRank;
    // Indices 0 to UnitCount - 1 once the unit count is known; empty before.
    std::vector<UnitRecord> Units;

    bool operator==(const PlayerRecord&) const = default;
};

struct BattleRecord {
    bool Valid = false;
    std::string BattleType;
    std::string BattleDate;
    std::string BattleTime;
    std::string Host;
    std::string Attackers;
    std::string Defenders;
    std::string VictoryFor;
    std::string GameTime;
    std::string BattleName;
    std::string MapName;
    std::string IsCustomMap;
    std::string AttackersFlorins;
    std::string DefendersFlorins;
    std::string Season;
    std::string Difficulty;
    std::string TimeLimit;
    std::string GameStyle;
    std::string UnitSize;
    std::string LimitedAmmo;
    std::string Fatigue;
    std::string Morale;
    std::string RestrictedCamera;
    std::string TerminatedHow;
    std::int32_t AttackerCount = 0;
    std::int32_t DefenderCount = 0;
    std::int32_t PlayerCount = 0;
    // Indices 0 to PlayerCount - 1 once the player count is known; empty before.
    std::vector<PlayerRecord> Players;

    bool operator==(const BattleRecord&) const = default;
};

} // namespace logreading
