#pragma once

// What a TaskScheduler shares with the serial queues made on it: the worker pool and the gate that
// closes it when the scheduler stops. Seen only by the scheduler's and the queues' sources.

#include <asio/thread_pool.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "mapping/ScheduledTask.h"
#include "mapping/TaskScheduler.h"

namespace quillmere::mapping {

struct TaskScheduler::Context {
    explicit Context(std::size_t workerCount) : Workers(workerCount) {}

    // Hands the task to `post` (which queues it on the workers) unless the scheduler has stopped;
    // then cancels it. Shared admission keeps Stop from joining while a task is being queued.
    template <class Post>
    void Admit(std::unique_ptr<ScheduledTask> task, Post&& post) {
        const std::shared_lock admission(AdmissionLock);
        if (Stopping.load(std::memory_order_relaxed)) {
            task->Cancel();
            return;
        }
        std::forward<Post>(post)(std::move(task));
    }

    asio::thread_pool Workers;
    std::shared_mutex AdmissionLock;
    // Set once, under AdmissionLock held exclusively; tasks that find it set when their turn comes
    // are cancelled instead of run.
    std::atomic<bool> Stopping{false};
};

}  // namespace quillmere::mapping
