#pragma once

// A serial queue on a TaskScheduler's workers (an asio strand): its tasks run one after another, in
// the order they were queued, each on whichever worker is free, while tasks of other queues run side
// by side. No worker ever waits for a queue: a queue with nothing runnable occupies none.
//
// A task that cannot start yet (its ScheduledTask::TryRun returned false, because a lock it needs is
// held by a thread that took it by hand) holds back the tasks queued after it and is offered again
// shortly; meanwhile the queue occupies no worker either. Copies refer to the same queue. A queue
// must not outlive the scheduler it was made on.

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
