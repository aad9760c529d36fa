// Figures over many battles: by player, by unit type, by map and by game
// style. Only valid battles count.
#pragma once

#include "BattleSummary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace battles {

enum class StatsBy { Player, Unit, Map, Style };

// One player's battles, by name. kills, captures and deaths are the sums of
// the player's "Total Enemy Killed::", "Total Enemy Captured::" and "Total
// Men Killed::" (texts that are not whole numbers add nothing); a loss is a
// battle that the other side won (StanceLost).
struct PlayerStats {
    std::string player;
    std::int64_t battles = 0;
    std::int64_t wins = 0;
    std::int64_t losses = 0;
    std::int64_t kills = 0;
    std::int64_t captures = 0;
    std::int64_t deaths = 0;

    bool operator==(const PlayerStats&) const = default;
};

// One unit type: how many units of it were fielded, and the sums of their
// men, kills, losses and cost.
struct UnitStats {
    std::string unit;
    std::int64_t fielded = 0;
    std::int64_t men = 0;
    std::int64_t kills = 0;
    std::int64_t losses = 0;
    std::int64_t cost = 0;

    bool operator==(const UnitStats&) const = default;
};

// One map or one game style: battles, and those won by each side
// ("Victory for::" ATTACKERS or DEFENDERS).
struct SideStats {
    std::string name;
    std::int64_t battles = 0;
    std::int64_t attackerWins = 0;
    std::int64_t defenderWins = 0;

    bool operator==(const SideStats&) const = default;
};

// The rows of one grouping, most battles (for units: most fielded) first,
// then by name in byte order. Only the vector of `by` is filled. Names are
// the log's bytes.
struct Statistics {
    StatsBy by = StatsBy::Player;
    std::vector<PlayerStats> players;
    std::vector<UnitStats> units;
    std::vector<SideStats> sides;

    bool operator==(const Statistics&) const = default;
};

// Adds battles up one at a time, so that figures over any number of logs
// need memory only for the names met.
class StatsTally {
public:
    explicit StatsTally(StatsBy by);

    // Counts `battle` when it is valid; an invalid one changes nothing.
    // Units count only when the summary holds them, as players or as unit
    // totals.
    void add(const BattleSummary& battle);

    // The figures so far, sorted.
    Statistics result() const;

private:
    // Hashed, since a unit's type is looked up once per unit fielded:
    // sorted only once, by result().
    StatsBy by_;
    std::unordered_map<std::string, PlayerStats> players_;
    std::unordered_map<std::string, UnitStats> units_;
    std::unordered_map<std::string, SideStats> sides_;
    // The rows of the unit types that the last summaries' unit totals
    // named, by their numbers.
    std::shared_ptr<const std::vector<std::string>> types_;
    std::vector<UnitStats*> rowsByType_;
};

// The figures of `battles` grouped `by`.
Statistics ComputeStats(const std::vector<BattleSummary>& battles, StatsBy by);

} // namespace battles
