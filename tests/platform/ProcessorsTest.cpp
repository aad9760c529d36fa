// The processors the program may use follow its affinity, not the machine.
#include "platform/Processors.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sched.h>
#endif

namespace platform {
namespace {

TEST(ProcessorsTest, FollowsTheAffinityMask) {
#ifdef _WIN32
    GTEST_SKIP() << "processor affinity masks are tested on Linux";
#else
    cpu_set_t original;
    ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
    const int allowed = CPU_COUNT(&original);
    EXPECT_EQ(UsableProcessorCount(), static_cast<unsigned>(allowed));

    // One processor only, as under `taskset -c N`.
    int first = 0;
    while (!CPU_ISSET(first, &original)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned pinned = UsableProcessorCount();
    ASSERT_EQ(::sched_setaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(pinned, 1U);
#endif
}

} // namespace
} // namespace platform
