#include "mapping/SerialTaskQueue.h"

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
        asio::post(state_->Strand,
                   [state = state_, task = std::move(admitted)]() mutable { state->Offer(std::move(task)); });
    });
}

}  // namespace quillmere::mapping
