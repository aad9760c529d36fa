// The battle index run on a thread of its own while the calling thread
// takes its batches: what a command does with each summary (folding it into
// a ladder, say) then overlaps with the reading rather than holding it up.
#pragma once

#include "battles/BattleIndex.h"

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

// index.run(paths, callbacks), with callbacks.batch called on the calling
// thread, in the index's order, while the index reads on; at most `held`
// batches wait to be taken, so that memory stays bounded however slowly
// they are taken. callbacks.progress and .finished stay on the index's
// thread. Where the system makes no thread for it (through the index's
// IndexOptions::threadStarter), the run is made here as index.run() makes
// it. An exception from callbacks.batch ends the run and
// is thrown on.
battles::IndexOutcome RunTakingHere(battles::BattleIndex& index, std::vector<std::string> paths,
                                    battles::IndexCallbacks callbacks, std::size_t held = 4);

} // namespace cli
