#include "Processors.h"

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace platform {

unsigned UsableProcessorCount() {
    // The mask may be larger than a cpu_set_t on a machine of many
    // processors: grow it until the system takes it.
    for (int size = CPU_SETSIZE; size <= (1 << 20); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(static_cast<unsigned>(size));
        if (set == nullptr) {
            break;
        }
        const std::size_t bytes = CPU_ALLOC_SIZE(static_cast<unsigned>(size));
        const int result = ::sched_getaffinity(0, bytes, set);
        const int error = errno;
        const int count = result == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (result == 0) {
            return count > 0 ? static_cast<unsigned>(count) : 1U;
        }
        if (error != EINVAL) {
            break;
        }
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1U;
}

unsigned BackgroundThreadCount() {
#ifdef __linux__
    return UsableProcessorCount();
#else
    // Elsewhere a thread's priority is not its starter's.
    return std::max(1U, UsableProcessorCount() - 1);
#endif
}

void LowerThisThreadsPriority() {
#ifdef __linux__
    // Linux keeps a nice value per thread, named by its own id here.
    constexpr int kBackgroundNice = 10;
    const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    if (now < kBackgroundNice) {
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNice);
    }
#endif
}

} // namespace platform
