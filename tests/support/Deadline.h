// A call that might hang, run so that a test fails instead: on a thread of
// its own, waited for until a deadline. When the deadline passes, `release`
// is called until the call returns (for a FIFO, opening its other end), so
// that the thread can be joined and the test goes on to report the failure.
#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <utility>

namespace testing_support {

template <typename Result> struct Timed {
    Result result;
    // Whether the call returned before the deadline.
    bool inTime = false;
};

template <typename Call, typename Release>
auto WithDeadline(std::chrono::milliseconds deadline, Call call, Release release)
    -> Timed<decltype(call())> {
    using Result = decltype(call());
    std::promise<Result> promise;
    std::future<Result> done = promise.get_future();
    std::thread worker([&promise, &call] { promise.set_value(call()); });
    const bool inTime = done.wait_for(deadline) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        release();
    }
    worker.join();
    return {done.get(), inTime};
}

} // namespace testing_support
