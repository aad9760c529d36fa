// Running one job per item on several threads while handing the results on
// in the items' order.
#pragma once

#include "platform/Processors.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace cli {

// How much ForEachInOrder may have under way at once: items started and not
// yet consumed.
struct InOrderLimits {
    // Threads that produce; with one (or one item) everything runs on the
    // calling thread, one item at a time.
    unsigned workers = 1;
    // Items at most (at least `workers`).
    std::size_t lookahead = 1;
    // Their weights together at most, unless one item alone is under way:
    // an item heavier than this still runs, but only by itself.
    std::size_t weightBudget = std::numeric_limits<std::size_t>::max();
};

// Calls weigh(i) and then produce(i, worker) for every i from 0 to count - 1
// on up to limits.workers threads (worker tells which one, from 0, so that
// each can keep state of its own), and consume(i, result) on the calling
// thread, in the order of i. Items start in the order of i, and only within
// the limits: the weight (say, the bytes an item will hold) of the items
// started and not yet consumed stays within the budget, so memory stays
// bounded however large the items and however slowly they are consumed.
// `weigh` and `produce` must not throw. The threads are made by `start`
// (empty: std::thread); where the system makes fewer, the items go to those
// it made, and with none everything runs on the calling thread.
template <class Weigh, class Produce, class Consume>
void ForEachInOrder(std::size_t count, InOrderLimits limits, Weigh weigh, Produce produce,
                    Consume consume, const platform::ThreadStarter& start = {}) {
    const auto workers =
        static_cast<unsigned>(std::min<std::size_t>(std::max(limits.workers, 1U), count));
    const auto alone = [&] {
        for (std::size_t i = 0; i < count; ++i) {
            (void)weigh(i);
            consume(i, produce(i, 0U));
        }
    };
    if (workers <= 1) {
        alone();
        return;
    }
    const std::size_t lookahead = std::max<std::size_t>(limits.lookahead, workers);
    const std::size_t budget = limits.weightBudget;

    using Result = decltype(produce(std::size_t{}, 0U));
    struct Slot {
        std::optional<Result> result;
        std::size_t weight = 0;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Slot> slots(lookahead);
    std::size_t next = 0;     // the next item to be taken by a worker
    std::size_t started = 0;  // items started so far, all before `next`
    std::size_t consumed = 0; // items handed to consume so far
    std::size_t underWay = 0; // the weight of the items started and not consumed

    const auto work = [&](unsigned worker) {
        for (;;) {
            std::size_t i = 0;
            {
                const std::lock_guard lock(mutex);
                if (next >= count) {
                    return;
                }
                i = next++;
            }
            const std::size_t weight = weigh(i);
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] {
                    return started == i && i < consumed + lookahead &&
                           (started == consumed ||
                            (weight <= budget && underWay <= budget - weight));
                });
                slots[i % lookahead].weight = weight;
                underWay += weight;
                ++started;
            }
            changed.notify_all();
            Result result = produce(i, worker);
            {
                const std::lock_guard lock(mutex);
                slots[i % lookahead].result.emplace(std::move(result));
            }
            changed.notify_all();
        }
    };

    struct Joined {
        std::vector<std::thread> threads;
        ~Joined() {
            for (auto& t : threads) {
                t.join();
            }
        }
    } joined;
    joined.threads.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) {
        std::thread thread = platform::TryStartThread([&work, w] { work(w); }, start);
        if (!thread.joinable()) {
            break;
        }
        joined.threads.push_back(std::move(thread));
    }
    if (joined.threads.empty()) {
        alone();
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<Result> result;
        std::size_t weight = 0;
        {
            std::unique_lock lock(mutex);
            Slot& slot = slots[i % lookahead];
            changed.wait(lock, [&] { return slot.result.has_value(); });
            result.swap(slot.result);
            weight = slot.weight;
        }
        consume(i, std::move(*result));
        // Its weight is given back only once what it held is gone.
        result.reset();
        {
            const std::lock_guard lock(mutex);
            ++consumed;
            underWay -= weight;
        }
        changed.notify_all();
    }
}

// The same without weights: at most `lookahead` results wait to be consumed.
template <class Produce, class Consume>
void ForEachInOrder(std::size_t count, unsigned workers, std::size_t lookahead, Produce produce,
                    Consume consume) {
    ForEachInOrder(
        count, InOrderLimits{workers, lookahead}, [](std::size_t) { return std::size_t{0}; },
        std::move(produce), std::move(consume));
}

} // namespace cli
