#include "Processors.h"

#include <algorithm>
#include <bit>
#include <thread>
#include <windows.h>

namespace platform {

unsigned UsableProcessorCount() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1U;
}

unsigned BackgroundThreadCount() {
    // A lowered priority is not handed on to the threads a thread starts.
    return std::max(1U, UsableProcessorCount() - 1);
}

void LowerThisThreadsPriority() {
    (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

} // namespace platform
