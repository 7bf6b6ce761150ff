#pragma once

// What a TaskScheduler shares with the serial queues made on it: the workers, the jobs queued for
// them, and the watcher that adds workers when all are blocked and offers parked queues their
// fallback retry. Seen only by the scheduler's and the queues' sources.

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "mapping/TaskScheduler.h"

namespace quillmere::mapping {

// A unit of work for the workers.
class WorkerJob {
  public:
    virtual ~WorkerJob() = default;
    // Runs on a worker.
    virtual void Run() noexcept = 0;
    // Runs instead of Run, on the thread that handed the job in or stopped the scheduler, once the
    // scheduler has stopped: cancels what has not started, and completes what has.
    virtual void Abandon() noexcept = 0;
};

// Something offered again later, by the watcher.
class RetryTarget {
  public:
    virtual ~RetryTarget() = default;
    virtual void RetryNow() noexcept = 0;
};

class TaskScheduler::Context {
  public:
    using Clock = std::chrono::steady_clock;

    Context(std::size_t coreWorkers, TaskSchedulerLimits limits);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Queues the job for a worker; once stopping has begun, abandons it instead, on this thread.
    void Post(std::unique_ptr<WorkerJob> job);
    // Whether jobs wait with no worker idle to take them; a hint for queues deciding to let others go
    // first.
    bool Backlogged() const { return backlogged_.load(std::memory_order_relaxed); }
    // Offers `target` again after the held-back retry time, unless it is gone by then.
    void RetryLater(std::weak_ptr<RetryTarget> target);

    // Waits until no job is queued or running.
    void WaitUntilQuiet();
    void Stop();
    bool Stopping() const { return stopping_.load(std::memory_order_acquire); }
    std::size_t WorkerCount() const;

  private:
    struct Worker {
        std::thread Thread;
        clockid_t CpuClock{};
        bool HasCpuClock = false;
        bool RunningJob = false;
        bool Ended = false;
    };
    struct Retry {
        Clock::time_point Due;
        std::weak_ptr<RetryTarget> Target;
    };
    // What the watcher saw at the start of a stall interval.
    struct StallWatch {
        bool Active = false;
        Clock::time_point Until;
        std::uint64_t JobsStarted = 0;
        std::vector<std::pair<clockid_t, std::int64_t>> CpuTimes;
    };

    void StartWorker();  // lock_ held
    void Work(Worker& self);
    void Supervise();
    bool Saturated() const;  // lock_ held
    // Notes whether jobs wait with no worker idle, and wakes the watcher when they start to; lock_
    // held, after jobs_ or idle_ changed.
    void NoteBacklog();
    // The CPU clocks of the workers running a job now, with their readings; lock_ held to list them.
    std::vector<std::pair<clockid_t, std::int64_t>> ReadRunningClocks(std::unique_lock<std::mutex>& lock);
    bool EveryWorkerBlockedSince(const StallWatch& watch, std::unique_lock<std::mutex>& lock);
    // Joins the workers that ended; whether there were any (the lock was let go meanwhile).
    bool JoinEndedWorkers(std::unique_lock<std::mutex>& lock);

    const std::size_t coreWorkers_;
    const TaskSchedulerLimits limits_;

    mutable std::mutex lock_;
    std::condition_variable workReady_;    // idle workers wait here
    std::condition_variable watcherWake_;  // the watcher waits here
    std::condition_variable quiet_;        // WaitUntilQuiet and Stop wait here
    std::deque<std::unique_ptr<WorkerJob>> jobs_;
    std::atomic<bool> backlogged_{false};  // what Saturated says, readable without the lock
    std::list<Worker> workers_;
    std::size_t live_ = 0;
    std::size_t idle_ = 0;
    std::size_t running_ = 0;
    std::uint64_t jobsStarted_ = 0;
    // The watcher has been woken for, or is watching, a backlog; it clears this once none is left.
    bool watching_ = false;
    std::vector<Retry> retries_;
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
};

}  // namespace quillmere::mapping
