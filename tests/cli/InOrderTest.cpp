/*
 * Drives cli::ForEachInOrder with short sleeping items and checks that the consumer gets each
 * result once, in index order, however the producers finish. The producer and consumer callbacks
 * share counters that measure how much is under way, and these are compared with the lookahead
 * bound in one test and with the weight budget in another. A last test caps the threads that can
 * be started and expects the same complete sequence.
 */
#include "InOrder.h"

#include "LimitedThreads.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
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
            // A failed exchange reloads `expected`, so the loop ends once this value is stored or
            // another worker has recorded one at least as large.
            while (waiting > expected && !mostWaiting.compare_exchange_weak(expected, waiting)) {
            }
            return i * i;
        },
        [&](std::size_t i, std::size_t value) {
            EXPECT_EQ(value, i * i);
            // Pushed without a lock: this relies on consumer calls never overlapping.
            seen.push_back(i);
            ++consumedCount;
        });
    ASSERT_EQ(seen.size(), c.count);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], i);
    }
    // Each worker holds at most one result beyond those waiting their turn.
    const std::size_t workers = std::max(c.workers, 1U);
    // Four workers with lookahead 2 give max(2, 4) + 4 = 8; zero workers count as one, giving 2.
    const std::size_t bound = std::max(c.lookahead, workers) + workers;
    EXPECT_LE(static_cast<std::size_t>(mostWaiting.load()), bound);
}

// Covers no items, a single item, zero workers with zero lookahead, a lookahead below the worker
// count, and more workers than items.
INSTANTIATE_TEST_SUITE_P(Cases, InOrderTest,
                         ::testing::Values(Case{0, 4, 8}, Case{1, 4, 8}, Case{50, 1, 1},
                                           Case{50, 0, 0}, Case{200, 4, 2}, Case{200, 8, 32},
                                           Case{3, 16, 4}));

struct WeightCase {
    std::string name;
    unsigned workers;
    std::size_t budget;
    // Item i weighs weights[i % size].
    std::vector<std::size_t> weights;
};

void PrintTo(const WeightCase& c, std::ostream* os) {
    *os << c.name;
}

class InOrderWeightTest : public ::testing::TestWithParam<WeightCase> {};

TEST_P(InOrderWeightTest, KeepsTheWeightUnderWayWithinTheBudgetUnlessAlone) {
    const WeightCase& c = GetParam();
    constexpr std::size_t kCount = 120;
    const auto weightOf = [&c](std::size_t i) { return c.weights[i % c.weights.size()]; };
    std::mutex mutex;
    std::size_t underWay = 0; // from an item's start to its consumption
    std::size_t itemsUnderWay = 0;
    std::size_t most = 0;
    std::vector<std::size_t> seen;
    cli::ForEachInOrder(
        kCount, cli::InOrderLimits{c.workers, 64, c.budget}, weightOf,
        [&](std::size_t i, unsigned) {
            {
                // Check and addition share one lock, so no other start can slip between them; it
                // is released before the sleep, or the items could not overlap.
                const std::lock_guard lock(mutex);
                // An item above the budget may start only when nothing else is under way: 250
                // against 100 has to wait until the 10 before it is consumed.
                if (itemsUnderWay > 0) {
                    EXPECT_LE(underWay + weightOf(i), c.budget) << "item " << i;
                }
                underWay += weightOf(i);
                ++itemsUnderWay;
                most = std::max(most, itemsUnderWay);
            }
            std::this_thread::sleep_for(std::chrono::microseconds((kCount - i) % 5 * 40));
            return i;
        },
        [&](std::size_t i, std::size_t value) {
            EXPECT_EQ(value, i);
            seen.push_back(i);
            const std::lock_guard lock(mutex);
            // Weight is given back on consumption, so finished results still waiting their turn
            // count against the budget.
            underWay -= weightOf(i);
            --itemsUnderWay;
        });
    ASSERT_EQ(seen.size(), kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(seen[i], i);
    }
    // Light items still run side by side.
    if (c.weights.front() * 2 <= c.budget) {
        EXPECT_GT(most, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InOrderWeightTest,
    ::testing::Values(WeightCase{"LightItems", 4, 100, {10}},
                      WeightCase{"MixedItems", 8, 100, {10, 60, 5, 90, 30, 1}},
                      WeightCase{"ItemsHeavierThanTheBudget", 4, 100, {10, 250, 10, 10, 500}},
                      WeightCase{"AllHeavy", 4, 100, {101}}, WeightCase{"Weightless", 4, 0, {0}}),
    [](const ::testing::TestParamInfo<WeightCase>& info) { return info.param.name; });

// Fewer threads than asked, or none: every result still comes, in order.
TEST(InOrderThreadsTest, GoesOnWithTheThreadsTheSystemMakes) {
    for (const int allowed : {0, 1, 3}) {
        testsupport::LimitedThreads limit(allowed);
        // All 100 items together weigh 100, so the budget of 1000 never holds one back.
        const cli::InOrderLimits limits{8, 16, 1000};
        std::vector<std::size_t> seen;
        cli::ForEachInOrder(
            100, limits, [](std::size_t) { return std::size_t{1}; },
            [](std::size_t i, unsigned) { return i; },
            [&](std::size_t i, std::size_t value) {
                EXPECT_EQ(value, i);
                seen.push_back(i);
            },
            limit.starter());
        EXPECT_EQ(seen.size(), 100U) << allowed;
        // Eight workers are wanted, yet with 3 allowed the expected count is 4: asking stops at
        // the first refusal.
        EXPECT_EQ(limit.asked(), allowed + 1);
    }
}

} // namespace
