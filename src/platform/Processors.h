// How many processors the program may use.
#pragma once

namespace platform {

// The number of processors this process may run on: those of its affinity
// mask (so `taskset -c 0` gives 1), or the machine's when the mask cannot be
// read. Always at least 1.
unsigned UsableProcessorCount();

// Makes the calling thread give way to the program's others, so that work
// in the background leaves the window answering. Threads it starts
// afterwards give way too where threads take their starter's priority
// (Linux). Nothing happens where the system refuses.
void LowerThisThreadsPriority();

} // namespace platform
