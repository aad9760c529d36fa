// One run of the battle index with every summary it delivered kept, in the
// order delivered, for the tests that look at what a run gave.
#pragma once

#include "battles/BattleIndex.h"

#include <string>
#include <utility>
#include <vector>

namespace battles {

struct IndexRun {
    std::vector<BattleSummary> battles;
    IndexOutcome outcome;
};

inline IndexRun RunIndex(const std::vector<std::string>& paths, IndexOptions options) {
    IndexRun run;
    BattleIndex index(std::move(options));
    IndexCallbacks callbacks;
    callbacks.batch = [&](std::vector<BattleSummary>&& batch) {
        for (auto& b : batch) {
            run.battles.push_back(std::move(b));
        }
    };
    run.outcome = index.run(paths, std::move(callbacks));
    return run;
}

} // namespace battles
