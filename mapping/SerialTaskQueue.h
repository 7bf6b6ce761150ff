#pragma once

// A serial queue on a TaskScheduler's workers: its tasks run one after another, in the order they
// were queued, on whichever worker is free, while tasks of other queues run side by side. No worker
// ever waits for a queue: a queue with nothing runnable occupies none. While a queue has tasks, the
// worker that runs them keeps it, rather than handing it to another worker that must first be woken;
// after a run of tasks it lets jobs that wait for a worker go first.
//
// A task's future is completed by the worker that ran it, after the task has let go of what it held
// (a database's lock) and before the queue's next task starts. So a task may wait for any task queued
// before it, on its own queue or on another: the awaited result is never held back behind the tasks
// queued after it. Futures are completed in the order their tasks ran.
//
// A task that cannot start yet (its ScheduledTask::TryRun returned false, because a lock it needs is
// held by a thread that took it by hand) holds back the tasks queued after it; the queue then
// occupies no worker until Wake is called, which whatever the task waited for does when it is
// released. As a safety net, a held-back queue is also offered again now and then. Copies refer to
// the same queue. A queue must not outlive the scheduler it was made on.

#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "mapping/ScheduledTask.h"
#include "mapping/TaskScheduler.h"

namespace quillmere::mapping {

class SerialTaskQueue {
  public:
    // Queues the task. When the scheduler has stopped, the task is cancelled instead.
    void Post(std::unique_ptr<ScheduledTask> task) const;

    // Queues `body`; as TaskScheduler::Run, but in this queue's order.
    template <class F>
    std::future<std::invoke_result_t<F&>> Run(F body) const {
        return StartScheduledTask<FunctionTask<F>>(
            [this](std::unique_ptr<ScheduledTask> task) { Post(std::move(task)); }, std::move(body));
    }

    // Offers the task that could not start again, at once. A task that finds what it waits for still
    // held leaves the queue held back; a wake while it is being tried makes the queue try it once more,
    // so a release that comes between a task's failed try and its queue's stop is never missed. Does
    // nothing to a queue that holds nothing back.
    void Wake() const;

    friend bool operator==(const SerialTaskQueue& a, const SerialTaskQueue& b) {
        return a.state_ == b.state_;
    }

  private:
    friend class TaskScheduler;
    struct State;

    explicit SerialTaskQueue(TaskScheduler::Context& context);

    std::shared_ptr<State> state_;
};

}  // namespace quillmere::mapping
