// Work handed to Qt's pool of workers away from the event loop: the rows a
// feed reads and makes, its looks at the folder, and the ladder.
#pragma once

#include "platform/Processors.h"

#include <QThreadPool>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace window {

// Runs `work` on a worker that gives way to the event loop's thread. A
// feed keeps one worker making rows and may have a few more reading, looking
// and ending, and the ladder is built on another, so that the pool has room
// for them however few processors there are; the pool's end at the
// program's end waits for them.
template <typename Work> void OnWorker(Work work) {
    QThreadPool* pool = QThreadPool::globalInstance();
    constexpr int kFewestWorkers = 4;
    if (pool->maxThreadCount() < kFewestWorkers) {
        pool->setMaxThreadCount(kFewestWorkers);
    }
    // The pool's own locks lie in Qt, which the thread checker does not see;
    // this flag makes the hand-over of `work` to the worker visible to it.
    auto handedOver = std::make_shared<std::atomic<bool>>(false);
    pool->start([work = std::move(work), handedOver]() mutable {
        while (!handedOver->load(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
        platform::LowerThisThreadsPriority();
        work();
    });
    handedOver->store(true, std::memory_order_release);
}

} // namespace window
