#include "InOrder.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

struct Case {
    std::size_t count;
    unsigned workers;
    std::size_t lookahead;
};

class InOrderTest : public ::testing::TestWithParam<Case> {};

TEST_P(InOrderTest, HandsOnEveryResultInOrderWithBoundedLookahead) {
    const Case c = GetParam();
    std::atomic<int> produced{0};
    std::atomic<int> consumedCount{0};
    std::atomic<int> mostWaiting{0};
    std::vector<std::size_t> seen;
    cli::ForEachInOrder(
        c.count, c.workers, c.lookahead,
        [&](std::size_t i, unsigned worker) {
            EXPECT_LT(worker, std::max(c.workers, 1U));
            // Later items finish first now and then, so order has to be restored.
            std::this_thread::sleep_for(std::chrono::microseconds((c.count - i) % 7 * 50));
            const int waiting = ++produced - consumedCount.load();
            int expected = mostWaiting.load();
            while (waiting > expected && !mostWaiting.compare_exchange_weak(expected, waiting)) {
            }
            return i * i;
        },
        [&](std::size_t i, std::size_t value) {
            EXPECT_EQ(value, i * i);
            seen.push_back(i);
            ++consumedCount;
        });
    ASSERT_EQ(seen.size(), c.count);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], i);
    }
    // Each worker holds at most one result beyond those waiting their turn.
    const std::size_t workers = std::max(c.workers, 1U);
    const std::size_t bound = std::max(c.lookahead, workers) + workers;
    EXPECT_LE(static_cast<std::size_t>(mostWaiting.load()), bound);
}

INSTANTIATE_TEST_SUITE_P(Cases, InOrderTest,
                         ::testing::Values(Case{0, 4, 8}, Case{1, 4, 8}, Case{50, 1, 1},
                                           Case{50, 0, 0}, Case{200, 4, 2}, Case{200, 8, 32},
                                           Case{3, 16, 4}));

} // namespace
