// Writes one realistic battle log from a seed: a battle between two sides of
// human and AI players, fought out roughly (who killed and captured whom, who
// routed), then written in the game's log format with consistent totals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gen {

struct Range {
    int min = 0;
    int max = 0;
};

struct GeneratorOptions {
    // Players in a battle, split as evenly as possible between the sides.
    Range players{2, 8};
    // Units of each player.
    Range units{4, 16};
    // Men in each unit.
    Range men{20, 120};
    // Written after every line.
    std::string lineEnd = "\r\n";
};

// One player of a planned battle. An AI player goes by its faction's name.
struct CastMember {
    std::string name;
    bool human = true;
    bool attacker = true;
};

// A battle decided beforehand, as a clan's season needs: who fights on which
// side, how likely the attackers are to win, where and when. The armies and
// the figures are still the seed's.
struct BattlePlan {
    // In the order they joined; both sides have a player, at least one human.
    std::vector<CastMember> players;
    double attackersChance = 0.5;
    // A multiplayer battle, or else a custom battle against the computer.
    bool multiplayer = true;
    // A province: the battle is the "Battle of" it.
    std::string map;
    // Seconds since 1970-01-01 00:00:00 on the clock of the log's writer.
    std::int64_t when = 0;
};

// A planned battle's log, with where its date and time stand, so that every
// player's copy can carry his own clock.
struct PlannedLog {
    std::string text;
    std::size_t dateAt = 0;
    std::size_t timeAt = 0;
};

// Writes the date and time of `when` (seconds since 1970) over the log's own.
void Restamp(PlannedLog& log, std::int64_t when);

class BattleGenerator {
public:
    // The limits the options must keep to: enough factions and names for the
    // players, and every figure of a log within a signed 16-bit number.
    static constexpr Range kPlayerLimits{2, 16};
    static constexpr Range kUnitLimits{1, 32767};
    static constexpr Range kMenLimits{1, 250};
    // A player's troop count, units times men, is a 16-bit number too.
    static constexpr int kMaxTroops = 32767;

    explicit BattleGenerator(GeneratorOptions options);

    // The bytes of one log (Windows-1252 text), fully determined by the
    // options and the seed.
    std::string generate(std::uint64_t seed) const;
    // The planned battle's log.
    PlannedLog generate(std::uint64_t seed, const BattlePlan& plan) const;

private:
    GeneratorOptions options_;
};

} // namespace gen
