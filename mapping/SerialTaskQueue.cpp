#include "mapping/SerialTaskQueue.h"

#include <asio/defer.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <chrono>
#include <deque>
#include <system_error>

#include "mapping/TaskSchedulerContext.h"

namespace quillmere::mapping {
namespace {

// How soon a task that could not start is offered again. Locks taken by hand are held briefly.
constexpr std::chrono::milliseconds RetryInterval{1};

}  // namespace

struct SerialTaskQueue::State : std::enable_shared_from_this<State> {
    explicit State(TaskScheduler::Context& context)
        : Context(context), Strand(asio::make_strand(context.Workers)), Retry(Strand) {}

    // The task's turn has come. Runs on the strand, like everything below.
    void Offer(std::unique_ptr<ScheduledTask> task) {
        if (Context.Stopping.load(std::memory_order_relaxed)) {
            task->Cancel();
            return;
        }
        if (HeldBack.empty() && task->TryRun()) return;
        // Behind a task that could not start, or one itself: the order stays as queued.
        HeldBack.push_back(std::move(task));
        if (HeldBack.size() == 1) ScheduleRetry();
    }

    void ScheduleRetry() {
        Retry.expires_after(RetryInterval);
        Retry.async_wait([self = shared_from_this()](const std::error_code&) { self->RetryHeldBack(); });
    }

    void RetryHeldBack() {
        while (!HeldBack.empty()) {
            if (Context.Stopping.load(std::memory_order_relaxed)) {
                for (auto& task : HeldBack) task->Cancel();
                HeldBack.clear();
                return;
            }
            if (!HeldBack.front()->TryRun()) {
                ScheduleRetry();
                return;
            }
            HeldBack.pop_front();
        }
    }

    TaskScheduler::Context& Context;
    asio::strand<asio::thread_pool::executor_type> Strand;
    std::deque<std::unique_ptr<ScheduledTask>> HeldBack;
    asio::steady_timer Retry;
};

SerialTaskQueue::SerialTaskQueue(TaskScheduler::Context& context)
    : state_(std::make_shared<State>(context)) {}

void SerialTaskQueue::Post(std::unique_ptr<ScheduledTask> task) const {
    state_->Context.Admit(std::move(task), [this](std::unique_ptr<ScheduledTask> admitted) {
        auto offer = [state = state_, task = std::move(admitted)]() mutable {
            state->Offer(std::move(task));
        };
        // Queued from outside the workers, the task is a continuation of the queue's work: while the
        // queue has tasks, the worker that runs them keeps it and goes on with the next batch, rather
        // than handing the queue to another worker that must first be woken. Queued from a worker
        // (a task of another queue), it must not wait for that worker's current task, which may be
        // waiting for it: it goes to whichever worker is free.
        if (state_->Context.Workers.get_executor().running_in_this_thread())
            asio::post(state_->Strand, std::move(offer));
        else
            asio::defer(state_->Strand, std::move(offer));
    });
}

}  // namespace quillmere::mapping
