// How many processors the program may use, and threads to use them with.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// The number of processors this process may run on: those of its affinity
// mask (so `taskset -c 0` gives 1), or the machine's when the mask cannot be
// read. Always at least 1.
unsigned UsableProcessorCount();

// How many threads work in the background may use beside a window that must
// keep answering: every usable processor where such threads give way to the
// window's (Linux, where they take the lowered priority of the worker that
// starts them), else all but one, which stays free for the window.
unsigned BackgroundThreadCount();

// Makes the calling thread give way to the program's others, so that work
// in the background leaves the window answering. Threads it starts
// afterwards give way too where threads take their starter's priority
// (Linux). Nothing happens where the system refuses.
void LowerThisThreadsPriority();

// Starts a thread running `work`. Throws std::system_error when the system
// will not make one (a task limit, no memory for its stack).
using ThreadStarter = std::function<std::thread(std::function<void()> work)>;

// std::thread itself.
ThreadStarter SystemThreadStarter();

// Starts a thread through `start` (SystemThreadStarter() when empty); an
// empty std::thread when the system will not make one.
std::thread TryStartThread(std::function<void()> work, const ThreadStarter& start = {});

// Threads that share out runs of a body over the numbers 0 to count - 1,
// made as first needed and kept for all runs, so that a walk over many
// small folders does not make threads for each. Where the system will not
// make a thread, the runs go on with those it made, down to the calling
// thread alone; nothing is said. One run at a time.
class ParallelFor {
public:
    // Up to `threads` threads at work in a run, the caller's counted; 0
    // counts as 1.
    explicit ParallelFor(unsigned threads, ThreadStarter start = {});
    // Waits for the threads to end.
    ~ParallelFor();
    ParallelFor(const ParallelFor&) = delete;
    ParallelFor& operator=(const ParallelFor&) = delete;

    // Calls body(i) for every i below `count`, on the calling thread and up
    // to threads() - 1 others, each of which takes part only for every
    // `perThread` numbers. Returns when all calls are done. When a call
    // throws, the numbers not begun are left and the first exception is
    // thrown here.
    void run(std::size_t count, const std::function<void(std::size_t)>& body,
             std::size_t perThread = 1);

    // run(), the calling thread first doing `meanwhile()` and then joining
    // in.
    void runBeside(std::size_t count, const std::function<void()>& meanwhile,
                   const std::function<void(std::size_t)>& body);

    // The threads a run may use, the caller's counted.
    unsigned threads() const { return limit_; }
    // The threads made so far, the caller's not counted.
    std::size_t started() const;

private:
    void prepare(std::size_t count, const std::function<void(std::size_t)>& body,
                 std::size_t helpers);
    void finish();
    void share();
    void serve(std::size_t id);

    unsigned limit_;
    ThreadStarter start_;
    bool refused_ = false; // the system would make no more threads
    std::vector<std::thread> workers_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool stopping_ = false;
    unsigned long long round_ = 0;
    std::size_t wanted_ = 0; // workers that take part in this round
    std::size_t busy_ = 0;
    const std::function<void(std::size_t)>* body_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::exception_ptr failure_;
};

} // namespace platform
