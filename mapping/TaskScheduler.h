#pragma once

// A fixed set of worker threads that run functions handed to them and report each result, or the
// exception it threw, through a std::future. Functions start in the order they were handed in; a
// function that waits for another one of the same scheduler can starve it, so none should.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillmere::mapping {

class TaskScheduler {
  public:
    // Starts `workerCount` threads (at least one).
    explicit TaskScheduler(std::size_t workerCount);
    // Runs what is still queued, then joins the workers.
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    // The scheduler of the process: one worker per hardware thread, never fewer than four. Made on
    // first use; its workers are joined when static objects are destroyed at exit.
    static TaskScheduler& Default();

    // Queues `body` and returns at once; the future yields the body's result, or rethrows the very
    // exception object it threw. Never throws itself: a failure to queue arrives through the future.
    template <class F>
    std::future<std::invoke_result_t<F&>> Run(F body) {
        using R = std::invoke_result_t<F&>;
        try {
            std::packaged_task<R()> task(std::move(body));
            auto result = task.get_future();
            Enqueue(Job([task = std::move(task)]() mutable { task(); }));
            return result;
        } catch (...) {
            std::promise<R> failed;
            failed.set_exception(std::current_exception());
            return failed.get_future();
        }
    }

  private:
    using Job = std::packaged_task<void()>;

    void Enqueue(Job job);
    void WorkLoop();

    std::mutex queueLock_;
    std::condition_variable queueChanged_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace quillmere::mapping
