#include "mapping/TaskScheduler.h"

#include <algorithm>

namespace quillmere::mapping {
namespace {

// Enough workers that operations on a few databases run side by side even on a small machine.
constexpr std::size_t MinimumDefaultWorkers = 4;

}  // namespace

TaskScheduler::TaskScheduler(std::size_t workerCount) {
    const std::size_t count = std::max<std::size_t>(workerCount, 1);
    workers_.reserve(count);
    try {
        for (std::size_t i = 0; i < count; ++i) workers_.emplace_back([this] { WorkLoop(); });
    } catch (...) {
        // The threads already started must be joined before the members they use go.
        {
            const std::lock_guard lock(queueLock_);
            stopping_ = true;
        }
        queueChanged_.notify_all();
        for (std::thread& worker : workers_) worker.join();
        throw;
    }
}

TaskScheduler::~TaskScheduler() {
    {
        const std::lock_guard lock(queueLock_);
        stopping_ = true;
    }
    queueChanged_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

TaskScheduler& TaskScheduler::Default() {
    static TaskScheduler scheduler(
        std::max<std::size_t>(std::thread::hardware_concurrency(), MinimumDefaultWorkers));
    return scheduler;
}

void TaskScheduler::Enqueue(Job job) {
    {
        const std::lock_guard lock(queueLock_);
        queue_.push_back(std::move(job));
    }
    queueChanged_.notify_one();
}

void TaskScheduler::WorkLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(queueLock_);
            queueChanged_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Stopping still drains the queue, so that no future is left without a result.
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // A packaged task stores whatever its function throws in its future.
        job();
    }
}

}  // namespace quillmere::mapping
