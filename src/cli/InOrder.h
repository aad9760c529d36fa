// Running one job per item on several threads while handing the results on
// in the items' order.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace cli {

// Calls produce(i, worker) for every i from 0 to count - 1 on up to
// `workers` threads (worker tells which one, from 0, so that each can keep
// state of its own), and consume(i, result) on the calling thread, in the
// order of i. At most `lookahead` results wait to be consumed at any time, so
// memory stays bounded however slowly they are consumed. With one worker, or
// one item, everything runs on the calling thread. `produce` must not throw.
template <class Produce, class Consume>
void ForEachInOrder(std::size_t count, unsigned workers, std::size_t lookahead, Produce produce,
                    Consume consume) {
    workers = static_cast<unsigned>(std::min<std::size_t>(std::max(workers, 1U), count));
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            consume(i, produce(i, 0U));
        }
        return;
    }
    lookahead = std::max<std::size_t>(lookahead, workers);

    using Result = decltype(produce(std::size_t{}, 0U));
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<Result>> waiting(lookahead);
    std::size_t next = 0;     // the next item to be taken by a worker
    std::size_t consumed = 0; // items handed to consume so far

    const auto work = [&](unsigned worker) {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return next >= count || next < consumed + lookahead; });
                if (next >= count) {
                    return;
                }
                i = next++;
            }
            Result result = produce(i, worker);
            {
                const std::lock_guard lock(mutex);
                waiting[i % lookahead].emplace(std::move(result));
            }
            changed.notify_all();
        }
    };

    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back(work, w);
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<Result> result;
        {
            std::unique_lock lock(mutex);
            auto& slot = waiting[i % lookahead];
            changed.wait(lock, [&] { return slot.has_value(); });
            result.swap(slot);
            ++consumed;
        }
        changed.notify_all();
        consume(i, std::move(*result));
    }
}

} // namespace cli
