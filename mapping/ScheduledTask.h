#pragma once

// A unit of work for the task scheduler's workers, and the outcome through which its caller learns
// its result. Running the work and handing its outcome to the caller are two steps, so that the
// second happens after the work has let go of what it held.

#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "mapping/MappingErrors.h"

namespace quillmere::mapping {

inline constexpr std::string_view TaskCancelledMessage =
    "The task was cancelled: its scheduler stopped before the task could run.";

class ScheduledTask {
  public:
    virtual ~ScheduledTask() = default;

    // Runs the task's work and keeps its outcome for Complete, unless something it needs is held
    // elsewhere: then it does nothing and returns false, and is offered again later (see
    // SerialTaskQueue::Wake). Once the work has run, the task has let go of what it was handed (the
    // work's captures), so that nothing of it outlives the result the caller is given. Never throws.
    virtual bool TryRun() noexcept = 0;
    // Hands the kept outcome to the task's future; called once, after TryRun returned true, on any
    // thread.
    virtual void Complete() noexcept = 0;
    // Lets go of the work and fails the task's future with InvalidOperationError
    // (TaskCancelledMessage): it will never run.
    virtual void Cancel() noexcept = 0;
};

// A task's result, or the exception it threw, kept until it is handed to the future.
template <class R>
class TaskOutcome {
  public:
    std::future<R> Future() { return promise_.get_future(); }

    // Keeps what `body` returns, or the very exception it throws.
    template <class F>
    void Run(F&& body) noexcept {
        try {
            if constexpr (std::is_void_v<R>) {
                std::forward<F>(body)();
                value_.emplace();
            } else {
                value_.emplace(std::forward<F>(body)());
            }
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    void Fail(std::exception_ptr failure) noexcept { failure_ = std::move(failure); }

    // Hands what was kept to the future.
    void Complete() noexcept {
        if (failure_) {
            Deliver(std::move(failure_));
            return;
        }
        try {
            if constexpr (std::is_void_v<R>)
                promise_.set_value();
            else
                promise_.set_value(std::move(*value_));
        } catch (...) {
            // Moving the result out failed: the future gets that failure instead.
            Deliver(std::current_exception());
        }
    }
    void Cancel() noexcept {
        Deliver(std::make_exception_ptr(InvalidOperationError(std::string(TaskCancelledMessage))));
    }

  private:
    using Kept = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

    void Deliver(std::exception_ptr failure) noexcept {
        try {
            promise_.set_exception(std::move(failure));
        } catch (...) {
            // Already completed: a future is completed once.
        }
    }

    std::promise<R> promise_;
    std::optional<Kept> value_;
    std::exception_ptr failure_;
};

// A task that always runs its function. The function, and what it captured, is destroyed once it has
// run or been cancelled, before the future is completed: a caller woken by the result finds nothing
// it handed in still held by the task.
template <class F>
class FunctionTask final : public ScheduledTask {
  public:
    using Result = std::invoke_result_t<F&>;

    explicit FunctionTask(F body) : body_(std::in_place, std::move(body)) {}
    std::future<Result> Future() { return outcome_.Future(); }

    bool TryRun() noexcept override {
        outcome_.Run(*body_);
        body_.reset();
        return true;
    }
    void Complete() noexcept override { outcome_.Complete(); }
    void Cancel() noexcept override {
        body_.reset();
        outcome_.Cancel();
    }

  private:
    std::optional<F> body_;
    TaskOutcome<Result> outcome_;
};

// Makes the task from `args`, hands it to `post` and returns its future. Never throws: a failure to
// make or hand in the task arrives through the future.
template <class Task, class Post, class... Args>
auto StartScheduledTask(Post&& post, Args&&... args) -> decltype(std::declval<Task&>().Future()) {
    using Future = decltype(std::declval<Task&>().Future());
    try {
        auto task = std::make_unique<Task>(std::forward<Args>(args)...);
        Future future = task->Future();
        std::forward<Post>(post)(std::unique_ptr<ScheduledTask>(std::move(task)));
        return future;
    } catch (...) {
        using R = decltype(std::declval<Future&>().get());
        std::promise<R> failed;
        failed.set_exception(std::current_exception());
        return failed.get_future();
    }
}

}  // namespace quillmere::mapping
