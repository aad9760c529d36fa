/*
 * Lists the ways to split the named players into two sides as even in number as can be, the
 * fairest first. Each split is a bit mask over the names, rated by WinChance, sorted by distance
 * from an even chance, and turned into names at the end. The masks walked double with each name,
 * which is why their number is capped.
 */
#include "Ladder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_set>

namespace ladder {

std::vector<Split> Balance(const Ladder& table, std::span<const std::string> names) {
    const std::size_t n = names.size();
    if (n < 2) {
        throw std::invalid_argument("two names at least are needed");
    }
    if (n > kMostBalanceNames) {
        throw std::invalid_argument("at most " + std::to_string(kMostBalanceNames) +
                                    " names can be balanced, not " + std::to_string(n));
    }
    std::unordered_set<std::string> seen;
    for (const auto& name : names) {
        if (!seen.insert(name).second) {
            throw std::invalid_argument("\"" + name + "\" is given twice");
        }
    }
    std::vector<Rating> ratings;
    ratings.reserve(n);
    for (const auto& name : names) {
        ratings.push_back(table.ratingOf(name));
    }

    // Side A holds the first name, so that each split is met once.
    struct Candidate {
        std::uint32_t sideA = 0;
        double chance = 0.5;
    };
    std::vector<Candidate> candidates;
    const std::size_t small = n / 2;
    const std::size_t large = n - small;
    std::vector<Rating> a;
    std::vector<Rating> b;
    // Odd masks alone hold bit 0, the first name. For four names the masks kept are 3, 5 and 9.
    // The cap on n must stay below 32 for the shift.
    for (std::uint32_t mask = 1; mask < (std::uint32_t{1} << n); mask += 2) {
        const auto size = static_cast<std::size_t>(std::popcount(mask));
        // With five names the first may be in the pair or in the trio, so both sizes count: 4 + 6
        // = 10 splits.
        if (size != small && size != large) {
            continue;
        }
        a.clear();
        b.clear();
        for (std::size_t i = 0; i < n; ++i) {
            ((mask >> i) & 1U ? a : b).push_back(ratings[i]);
        }
        candidates.push_back({mask, WinChance(a, b)});
    }
    // Side A's names in the order given, as a list: the lower bits first.
    const auto namesBefore = [](std::uint32_t x, std::uint32_t y) {
        while (x != 0 && y != 0) {
            const int bx = std::countr_zero(x);
            const int by = std::countr_zero(y);
            if (bx != by) {
                return bx < by;
            }
            x &= x - 1;
            y &= y - 1;
        }
        return x == 0 && y != 0;
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const Candidate& x, const Candidate& y) {
                         const double dx = std::abs(x.chance - 0.5);
                         const double dy = std::abs(y.chance - 0.5);
                         // Chances of 0.25 and 0.75 are equally unfair, so the names settle the
                         // order.
                         return dx != dy ? dx < dy : namesBefore(x.sideA, y.sideA);
                     });
    std::vector<Split> out;
    out.reserve(candidates.size());
    for (const Candidate& c : candidates) {
        Split split;
        for (std::size_t i = 0; i < n; ++i) {
            split.sides[(c.sideA >> i) & 1U ? 0 : 1].push_back(names[i]);
        }
        split.chance[0] = c.chance;
        split.chance[1] = 1.0 - c.chance;
        out.push_back(std::move(split));
    }
    return out;
}

} // namespace ladder
