// The processors the program may use follow its affinity, not the machine;
// a thread in the background gives way to the others, and so do the threads
// it starts.
#include "platform/Processors.h"

#include <gtest/gtest.h>
#include <thread>
#ifndef _WIN32
#include <sched.h>
#endif
#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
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

TEST(ProcessorsTest, AThreadThatGivesWayLeavesTheOthersAndPassesItOn) {
#ifndef __linux__
    GTEST_SKIP() << "threads take their starter's priority on Linux";
#else
    const auto niceOf = [] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); };
    const int before = niceOf();
    if (before >= 10) {
        GTEST_SKIP() << "the tests already run at a background priority";
    }
    int lowered = before;
    int started = before;
    std::thread([&] {
        LowerThisThreadsPriority();
        lowered = niceOf();
        std::thread([&] { started = niceOf(); }).join();
    }).join();
    EXPECT_GT(lowered, before);
    EXPECT_EQ(started, lowered);
    EXPECT_EQ(niceOf(), before);
#endif
}

} // namespace
} // namespace platform
