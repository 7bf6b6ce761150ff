#pragma once

// A shared pool of worker threads that runs tasks and reports each result, or the exception it
// threw, through a std::future. Tasks handed to Run start in no defined order, side by side; tasks
// of one SerialTaskQueue made on the scheduler run one after another, in order.
//
// A task may wait for another task (a transaction's action waiting for an operation on another
// file). Should every worker wait so while tasks are queued, nothing would be left to run what they
// wait for. The scheduler therefore watches for that state and then adds a worker, one at a time,
// for as long as it lasts: when tasks are queued, no worker is idle, and no worker has used the CPU
// nor started a task for StallInterval, every worker is taken to be blocked. Workers that are busy
// computing keep their CPU clocks moving, so long work never adds workers; a wait on a disk counts
// as blocked, which costs at most a spare thread. Added workers leave after being idle for a while,
// and at most TaskSchedulerLimits::MaxAddedWorkers are added, so that a program that blocks without end
// cannot exhaust the threads of the process.
//
// The other way to the same end, running the awaited task on the waiting worker, is not open here:
// the wait happens inside std::future, which the scheduler cannot see into, and running an
// operation of another file inline could meet that file's lock held by its own caller. Watching
// costs nothing while a worker is idle, and nothing on the path of a task: the watcher sleeps until
// tasks queue up with every worker busy, which a program that does not block rarely sees.

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "mapping/ScheduledTask.h"

namespace quillmere::mapping {

class SerialTaskQueue;

// How far a scheduler goes in adding workers and how long its waits last.
struct TaskSchedulerLimits {
    // The most workers added beyond those the scheduler was made with.
    std::size_t MaxAddedWorkers = 256;
    // How long a worker added while all were blocked stays idle before it leaves.
    std::chrono::milliseconds AddedWorkerIdle{5000};
    // How soon a held-back queue is offered again when nothing woke it: what its task waits for wakes
    // the queue when it is released, so this only covers a release that bypassed that.
    std::chrono::milliseconds HeldBackRetry{1000};
};

class TaskScheduler {
  public:
    // How long every worker must have been blocked, with tasks queued, before a worker is added.
    static constexpr std::chrono::milliseconds StallInterval{2};

    // Starts `workerCount` threads (at least one), which stay until the scheduler stops.
    explicit TaskScheduler(std::size_t workerCount, TaskSchedulerLimits limits = {});
    // Runs what is still queued, then stops and joins the workers. Every queue made on this scheduler
    // must be gone by then.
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

    // The worker threads alive now: those the scheduler was made with and those added since.
    std::size_t WorkerCount() const;

  private:
    friend class SerialTaskQueue;
    class Context;

    void Post(std::unique_ptr<ScheduledTask> task);

    std::unique_ptr<Context> context_;
};

}  // namespace quillmere::mapping
