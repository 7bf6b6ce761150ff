#pragma once

// A shared pool of worker threads (asio::thread_pool) that runs tasks and reports each result, or the
// exception it threw, through a std::future. Tasks handed to Run start in no defined order, side by
// side; tasks of one SerialTaskQueue made on the scheduler run one after another, in order.

#include <cstddef>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "mapping/ScheduledTask.h"

namespace quillmere::mapping {

class SerialTaskQueue;

class TaskScheduler {
  public:
    // Starts `workerCount` threads (at least one).
    explicit TaskScheduler(std::size_t workerCount);
    // Runs what is still queued, then joins the workers. Every queue made on this scheduler must be
    // gone by then.
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    // The scheduler of the process: one worker per hardware thread, never fewer than four. Made on
    // first use and never destroyed, so that queues held by static objects stay valid whatever order
    // those are destroyed in. When the thread that started the process ends it (returning from main
    // or calling std::exit), Stop runs before any static object is destroyed, so no task still runs,
    // or starts, while statics go: tasks still queued are cancelled, and the exit waits for running
    // ones (which must not wait for the exiting thread).
    static TaskScheduler& Default();

    // Queues `body` and returns at once; the future yields the body's result, or rethrows the very
    // exception object it threw. Never throws itself: a failure to queue arrives through the future.
    template <class F>
    std::future<std::invoke_result_t<F&>> Run(F body) {
        return StartScheduledTask<FunctionTask<F>>(
            [this](std::unique_ptr<ScheduledTask> task) { Post(std::move(task)); }, std::move(body));
    }

    // A new serial queue on this scheduler's workers.
    SerialTaskQueue NewQueue();

    // Takes no more work: tasks that have not started are cancelled (their futures fail with
    // InvalidOperationError, TaskCancelledMessage), running ones finish, and the workers are joined.
    // Tasks handed in later are cancelled at once. Never call it from a task; a second call does nothing.
    void Stop();

    // Whether Stop has begun.
    bool Stopped() const;

  private:
    friend class SerialTaskQueue;
    struct Context;

    void Post(std::unique_ptr<ScheduledTask> task);

    std::unique_ptr<Context> context_;
};

}  // namespace quillmere::mapping
