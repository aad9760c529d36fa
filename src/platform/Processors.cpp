/*
 * Shares numbered calls out between the calling thread and a pool of kept workers. A run goes
 * through prepare, which makes missing workers and publishes the round under the mutex, then
 * share, where each thread draws numbers from one atomic counter, then finish, which waits for the
 * workers and rethrows a failure. Between rounds the workers sleep in serve until the destructor
 * stops them. The members describe a single round, so runs must not overlap.
 */
#include "Processors.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace platform {

ThreadStarter SystemThreadStarter() {
    return [](std::function<void()> work) { return std::thread(std::move(work)); };
}

std::thread TryStartThread(std::function<void()> work, const ThreadStarter& start) {
    try {
        return start ? start(std::move(work)) : std::thread(std::move(work));
    } catch (const std::system_error&) {
        return {};
    }
}

ParallelFor::ParallelFor(unsigned threads, ThreadStarter start)
    : limit_(std::max(threads, 1U)), start_(std::move(start)) {}

ParallelFor::~ParallelFor() {
    {
        // Set under the lock, so that a worker about to sleep cannot miss the wake-up.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

std::size_t ParallelFor::started() const {
    const std::lock_guard lock(mutex_);
    return workers_.size();
}

void ParallelFor::run(std::size_t count, const std::function<void(std::size_t)>& body,
                      std::size_t perThread) {
    // With a limit of 8, 10 numbers and perThread 4, min(7, 2) gives 2 helpers; 3 numbers give
    // none, and the caller works alone.
    const std::size_t helpers =
        std::min<std::size_t>(limit_ - 1, count / std::max<std::size_t>(perThread, 1));
    prepare(count, body, helpers);
    share();
    finish();
}

void ParallelFor::runBeside(std::size_t count, const std::function<void()>& meanwhile,
                            const std::function<void(std::size_t)>& body) {
    prepare(count, body, std::min<std::size_t>(limit_ - 1, count));
    try {
        meanwhile();
    } catch (...) {
        // No further numbers are handed out, but workers may still be inside the body, so they are
        // waited for before the exception leaves. If the body failed too, finish throws that
        // failure instead.
        next_ = count_;
        finish();
        throw;
    }
    share();
    finish();
}

void ParallelFor::prepare(std::size_t count, const std::function<void(std::size_t)>& body,
                          std::size_t helpers) {
    // Threads are made only as a run first needs them, and never again once
    // the system has refused one.
    while (!refused_ && workers_.size() < helpers) {
        const std::size_t id = workers_.size();
        std::thread worker = TryStartThread([this, id] { serve(id); }, start_);
        if (!worker.joinable()) {
            refused_ = true;
            break;
        }
        const std::lock_guard lock(mutex_);
        workers_.push_back(std::move(worker));
    }
    {
        const std::lock_guard lock(mutex_);
        // Only the address is kept: the body must outlive the round, which finish sees to by
        // waiting.
        body_ = &body;
        count_ = count;
        next_ = 0;
        failure_ = nullptr;
        wanted_ = std::min(helpers, workers_.size());
        ++round_;
    }
    if (wanted_ > 0) {
        wake_.notify_all();
    }
}

void ParallelFor::finish() {
    std::unique_lock lock(mutex_);
    // A worker that wakes late takes no part in a round gone by.
    wanted_ = 0;
    // With no worker wanted and none busy, nobody can still be using the body.
    idle_.wait(lock, [&] { return busy_ == 0; });
    body_ = nullptr;
    if (failure_) {
        std::exception_ptr failure = std::exchange(failure_, nullptr);
        lock.unlock();
        std::rethrow_exception(failure);
    }
}

void ParallelFor::share() {
    // body_ and count_ were set before this thread was let in.
    const std::size_t count = count_;
    // Each number is drawn once. The counter runs past the end, as every thread draws one too
    // many: 3 numbers and 2 threads leave it at 5.
    for (std::size_t i = next_++; i < count; i = next_++) {
        try {
            (*body_)(i);
        } catch (...) {
            next_ = count;
            const std::lock_guard lock(mutex_);
            if (!failure_) {
                failure_ = std::current_exception();
            }
            return;
        }
    }
}

void ParallelFor::serve(std::size_t id) {
    unsigned long long seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        // The round number keeps a worker from joining the same round twice; with 2 wanted,
        // workers 0 and 1 go in.
        wake_.wait(lock, [&] { return stopping_ || (round_ != seen && id < wanted_); });
        if (stopping_) {
            return;
        }
        seen = round_;
        // Counted before the lock is let go, so finish cannot miss a worker that has joined.
        ++busy_;
        lock.unlock();
        share();
        lock.lock();
        if (--busy_ == 0) {
            idle_.notify_all();
        }
    }
}

} // namespace platform
