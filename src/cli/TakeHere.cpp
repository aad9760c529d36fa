/*
 * Runs the index on a second thread and hands its batches to the calling thread through a bounded
 * queue. The reader pushes to waiting and the caller pops, takes, and returns the emptied batch
 * through spent. One mutex guards the queue, spent and the flags; one condition variable serves
 * both sides, so each waits with its own predicate.
 */
#include "TakeHere.h"

#include "platform/Processors.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace cli {

battles::IndexOutcome RunTakingHere(battles::BattleIndex& index, std::vector<std::string> paths,
                                    battles::IndexCallbacks callbacks, std::size_t held) {
    using Batch = std::vector<battles::BattleSummary>;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Batch> waiting;
    // Batches taken, let go on the index's thread when it hands on the
    // next: freeing a batch's summaries costs a good part of what taking
    // them does, and the taker is the slower of the two.
    std::vector<Batch> spent;
    bool done = false;
    bool stopped = false; // the taker failed: batches are dropped
    std::optional<battles::IndexOutcome> outcome;
    std::exception_ptr failure;

    auto take = std::move(callbacks.batch);
    battles::IndexCallbacks handed = std::move(callbacks);
    handed.batch = [&](Batch&& batch) {
        std::vector<Batch> freed;
        std::unique_lock lock(mutex);
        // With held at 4 the fifth batch waits for a pop; 0 counts as 1, since no batch could ever
        // enter otherwise.
        changed.wait(lock,
                     [&] { return stopped || waiting.size() < std::max<std::size_t>(held, 1); });
        if (!stopped) {
            waiting.push_back(std::move(batch));
            changed.notify_all();
        }
        // Swapped out under the lock but destroyed after it is released, so freeing does not hold
        // up the taker.
        freed.swap(spent);
        lock.unlock();
    };
    std::thread runner = platform::TryStartThread(
        [&] {
            try {
                battles::IndexOutcome result = index.run(paths, std::move(handed));
                const std::lock_guard lock(mutex);
                outcome = std::move(result);
            } catch (...) {
                const std::lock_guard lock(mutex);
                failure = std::current_exception();
            }
            const std::lock_guard lock(mutex);
            done = true;
            changed.notify_all();
        },
        index.options().threadStarter);
    // The lambda captures by reference, so without a thread paths and handed are still whole.
    if (!runner.joinable()) {
        // No thread to read on: the batches are taken as they come.
        battles::IndexCallbacks here = std::move(handed);
        here.batch = std::move(take);
        return index.run(std::move(paths), std::move(here));
    }

    try {
        for (;;) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return done || !waiting.empty(); });
            // The queue decides, not done: batches queued before the run ended or failed are still
            // taken.
            if (waiting.empty()) {
                break;
            }
            Batch batch = std::move(waiting.front());
            waiting.pop_front();
            changed.notify_all();
            lock.unlock();
            if (take) {
                take(std::move(batch));
            }
            lock.lock();
            spent.push_back(std::move(batch));
        }
    } catch (...) {
        {
            const std::lock_guard lock(mutex);
            // Set before joining, or a reader waiting on a full queue would never wake.
            stopped = true;
            waiting.clear();
            changed.notify_all();
        }
        index.cancel();
        // The thread uses this function's locals, so it must end before they are unwound.
        runner.join();
        throw;
    }
    runner.join();
    // Read without the lock, as join() has ordered the thread's writes before this.
    if (failure) {
        std::rethrow_exception(failure);
    }
    return std::move(*outcome);
}

} // namespace cli
