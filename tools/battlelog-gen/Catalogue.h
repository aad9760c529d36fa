// The period's data the generator draws from: unit types, factions and their
// rosters, player names, provinces and custom maps. Names are Windows-1252
// bytes, as the game writes them.
#pragma once

#include <span>
#include <string_view>

namespace gen {

enum class UnitKind { Cavalry, Infantry, Missile, Peasant };

struct UnitType {
    std::string_view name;
    UnitKind kind;
    // Where the unit's size lies in the men range: 0 the smallest, 1 the largest.
    double size;
    // Florins a man before upgrades and valour.
    double costPerMan;
    // How many of the enemy a man of this type tends to kill.
    double power;
    // Fit to carry a general or the faction leader.
    bool leads;
    int hitPoints;
};

struct Faction {
    // Also the name an AI player of this faction goes by.
    std::string_view name;
    std::span<const UnitType* const> roster;
};

std::span<const Faction> Factions();

// Handles and names of human players, unique, without commas.
std::span<const std::string_view> PlayerNames();

std::span<const std::string_view> Provinces();

std::span<const std::string_view> CustomMaps();

struct HistoricalBattle {
    std::string_view name;
    std::string_view province;
};

std::span<const HistoricalBattle> HistoricalBattles();

} // namespace gen
