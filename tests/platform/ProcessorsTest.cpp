// The processors the program may use follow its affinity, not the machine;
// a thread in the background gives way to the others, and so do the threads
// it starts.
#include "platform/Processors.h"

#include "LimitedThreads.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>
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
    // Work in the background keeps a thread, whatever it leaves the window.
    const unsigned background = BackgroundThreadCount();
    ASSERT_EQ(::sched_setaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(pinned, 1U);
    EXPECT_EQ(background, 1U);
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

// Where the system makes fewer threads than asked, or none, every number
// is still run once, on those it made and the caller's; a refusal is not
// asked again.
TEST(ParallelForTest, RunsEveryNumberOnceWithTheThreadsTheSystemMakes) {
    for (const int allowed : {0, 2, 100}) {
        testsupport::LimitedThreads limit(allowed);
        ParallelFor pool(8, limit.starter());
        for (int round = 0; round < 3; ++round) {
            std::vector<std::atomic<int>> hits(1000);
            pool.run(hits.size(), [&](std::size_t i) { ++hits[i]; });
            bool beside = false;
            pool.runBeside(
                hits.size(), [&] { beside = true; }, [&](std::size_t i) { ++hits[i]; });
            EXPECT_TRUE(beside);
            EXPECT_TRUE(std::all_of(hits.begin(), hits.end(), [](const auto& h) { return h == 2; }))
                << allowed;
        }
        const int made = std::min(allowed, 7);
        EXPECT_EQ(pool.started(), static_cast<std::size_t>(made));
        EXPECT_EQ(limit.asked(), allowed < 7 ? made + 1 : made);
    }
}

TEST(ParallelForTest, MakesThreadsOnlyForRunsLargeEnoughAndPassesOnAFailure) {
    ParallelFor pool(4);
    std::atomic<std::size_t> sum{0};
    pool.run(
        100, [&](std::size_t i) { sum += i; }, 64);
    EXPECT_EQ(pool.started(), 1U);
    EXPECT_EQ(sum, 4950U);
    pool.run(
        10, [&](std::size_t) {}, 64);
    EXPECT_EQ(pool.started(), 1U);
    EXPECT_THROW(pool.run(1000,
                          [](std::size_t i) {
                              if (i == 500) {
                                  throw std::runtime_error("body");
                              }
                          }),
                 std::runtime_error);
    // And serves on.
    sum = 0;
    pool.run(1000, [&](std::size_t i) { sum += i; });
    EXPECT_EQ(sum, 499500U);
}

} // namespace
} // namespace platform
