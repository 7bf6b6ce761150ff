#pragma once

// A unit of work for the task scheduler's workers, and the promise through which its caller learns
// its result.

#include <exception>
#include <future>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "mapping/MappingErrors.h"

namespace quillmere::mapping {

inline constexpr std::string_view TaskCancelledMessage =
    "The task was cancelled: its scheduler stopped before the task could run.";

class ScheduledTask {
  public:
    virtual ~ScheduledTask() = default;

    // Runs the task and completes its future, unless something it needs is held elsewhere: then it
    // does nothing and returns false, and is offered again later. Never throws.
    virtual bool TryRun() noexcept = 0;
    // Fails the task's future with InvalidOperationError (TaskCancelledMessage): it will never run.
    virtual void Cancel() noexcept = 0;
};

// The promise of a task's result, completed once.
template <class R>
class TaskPromise {
  public:
    std::future<R> Future() { return promise_.get_future(); }

    // Completes the future with what `body` returns, or with the very exception it throws.
    template <class F>
    void Complete(F&& body) noexcept {
        try {
            if constexpr (std::is_void_v<R>) {
                std::forward<F>(body)();
                promise_.set_value();
            } else {
                promise_.set_value(std::forward<F>(body)());
            }
        } catch (...) {
            Fail(std::current_exception());
        }
    }
    void Fail(std::exception_ptr failure) noexcept {
        try {
            promise_.set_exception(std::move(failure));
        } catch (...) {
            // Already completed: a promise is completed once.
        }
    }
    void Cancel() noexcept {
        Fail(std::make_exception_ptr(InvalidOperationError(std::string(TaskCancelledMessage))));
    }

  private:
    std::promise<R> promise_;
};

// A task that always runs its function.
template <class F>
class FunctionTask final : public ScheduledTask {
  public:
    using Result = std::invoke_result_t<F&>;

    explicit FunctionTask(F body) : body_(std::move(body)) {}
    std::future<Result> Future() { return promise_.Future(); }

    bool TryRun() noexcept override {
        promise_.Complete(body_);
        return true;
    }
    void Cancel() noexcept override { promise_.Cancel(); }

  private:
    F body_;
    TaskPromise<Result> promise_;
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
