// A thread starter that makes the first threads asked for and then refuses,
// as a system at its task limit does (`ulimit -u`, a container's limit).
#pragma once

#include "platform/Processors.h"

#include <atomic>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace testsupport {

class LimitedThreads {
public:
    explicit LimitedThreads(int allowed) : state_(std::make_shared<State>(allowed)) {}

    platform::ThreadStarter starter() const {
        return [state = state_](std::function<void()> work) {
            if (state->asked++ >= state->allowed) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
            }
            return std::thread(std::move(work));
        };
    }

    // Threads asked for so far, made or not.
    int asked() const { return state_->asked; }

private:
    struct State {
        explicit State(int a) : allowed(a) {}
        const int allowed;
        std::atomic<int> asked{0};
    };
    std::shared_ptr<State> state_;
};

} // namespace testsupport
