// Writes one realistic battle log from a seed: a battle between two sides of
// human and AI players, fought out roughly (who killed and captured whom, who
// routed), then written in the game's log format with consistent totals.
#pragma once

#include <cstdint>
#include <string>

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

private:
    GeneratorOptions options_;
};

} // namespace gen
