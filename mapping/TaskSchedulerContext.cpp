#include "mapping/TaskSchedulerContext.h"

#include <algorithm>

namespace quillmere::mapping {
namespace {

// A worker whose CPU clock moved less than this in a stall interval is taken to be blocked.
constexpr std::chrono::nanoseconds BlockedCpuShare =
    std::chrono::nanoseconds(TaskScheduler::StallInterval) / 4;

// The clock's reading in nanoseconds, or -1 when it cannot be read (its thread has ended).
std::int64_t ReadCpuClock(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return -1;
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

TaskScheduler::Context::Context(std::size_t coreWorkers, TaskSchedulerLimits limits)
    : coreWorkers_(coreWorkers), limits_(limits) {
    try {
        std::unique_lock lock(lock_);
        for (std::size_t i = 0; i < coreWorkers_; ++i) StartWorker();
        watcher_ = std::thread([this] { Supervise(); });
    } catch (...) {
        Stop();
        throw;
    }
}

TaskScheduler::Context::~Context() { Stop(); }

void TaskScheduler::Context::Post(std::unique_ptr<WorkerJob> job) {
    std::unique_lock lock(lock_);
    if (stopping_.load(std::memory_order_relaxed)) {
        lock.unlock();
        job->Abandon();
        return;
    }
    jobs_.push_back(std::move(job));
    NoteBacklog();
    const bool wakeWorker = idle_ > 0;
    lock.unlock();
    if (wakeWorker) workReady_.notify_one();
}

void TaskScheduler::Context::RetryLater(std::weak_ptr<RetryTarget> target) {
    std::unique_lock lock(lock_);
    if (stopping_.load(std::memory_order_relaxed)) {
        lock.unlock();
        if (auto now = target.lock()) now->RetryNow();
        return;
    }
    retries_.push_back(Retry{Clock::now() + limits_.HeldBackRetry, std::move(target)});
    lock.unlock();
    watcherWake_.notify_one();
}

void TaskScheduler::Context::WaitUntilQuiet() {
    std::unique_lock lock(lock_);
    quiet_.wait(lock, [this] { return (jobs_.empty() && running_ == 0) || stopping_.load(); });
}

std::size_t TaskScheduler::Context::WorkerCount() const {
    const std::lock_guard lock(lock_);
    return live_;
}

void TaskScheduler::Context::Stop() {
    std::deque<std::unique_ptr<WorkerJob>> abandoned;
    std::vector<Retry> retries;
    {
        const std::lock_guard lock(lock_);
        if (stopping_.exchange(true)) return;
        abandoned.swap(jobs_);
        NoteBacklog();
        retries.swap(retries_);
    }
    workReady_.notify_all();
    watcherWake_.notify_all();
    quiet_.notify_all();
    // Cancelling a task may end the wait of a worker that waits for it.
    for (auto& job : abandoned) job->Abandon();
    abandoned.clear();
    for (Retry& retry : retries)
        if (auto target = retry.Target.lock()) target->RetryNow();
    if (watcher_.joinable()) watcher_.join();
    // Only the watcher adds workers; with it gone the list changes no more.
    for (Worker& worker : workers_)
        if (worker.Thread.joinable()) worker.Thread.join();
}

void TaskScheduler::Context::StartWorker() {
    Worker& worker = workers_.emplace_back();
    try {
        worker.Thread = std::thread([this, &worker] { Work(worker); });
    } catch (...) {
        workers_.pop_back();
        throw;
    }
    ++live_;
}

void TaskScheduler::Context::Work(Worker& self) {
    std::unique_lock lock(lock_);
    self.HasCpuClock = pthread_getcpuclockid(pthread_self(), &self.CpuClock) == 0;
    const auto hasWork = [this] { return !jobs_.empty() || stopping_.load(std::memory_order_relaxed); };
    for (;;) {
        if (!jobs_.empty()) {
            std::unique_ptr<WorkerJob> job = std::move(jobs_.front());
            jobs_.pop_front();
            NoteBacklog();
            ++jobsStarted_;
            ++running_;
            self.RunningJob = true;
            lock.unlock();
            job->Run();
            job.reset();
            lock.lock();
            self.RunningJob = false;
            --running_;
            if (running_ == 0 && jobs_.empty()) quiet_.notify_all();
            continue;
        }
        if (stopping_.load(std::memory_order_relaxed)) break;
        ++idle_;
        NoteBacklog();
        bool timedOut = false;
        if (live_ > coreWorkers_)
            timedOut = !workReady_.wait_for(lock, limits_.AddedWorkerIdle, hasWork);
        else
            workReady_.wait(lock, hasWork);
        --idle_;
        NoteBacklog();
        // An added worker that found nothing to do for a while leaves; which one leaves does not matter.
        if (timedOut && live_ > coreWorkers_) break;
    }
    --live_;
    self.Ended = true;
    lock.unlock();
    watcherWake_.notify_one();
}

bool TaskScheduler::Context::Saturated() const {
    return !jobs_.empty() && idle_ == 0 && !stopping_.load(std::memory_order_relaxed);
}

void TaskScheduler::Context::NoteBacklog() {
    const bool saturated = Saturated();
    backlogged_.store(saturated, std::memory_order_relaxed);
    // Jobs wait with no worker idle to take them: the watcher must look, whatever made it so. Not
    // only a job handed in while every worker is busy: a worker counts as idle until it wakes, so
    // jobs handed in together may each find it idle, and only when it wakes for the first of them
    // does the state show that the others wait.
    if (saturated && !watching_) {
        watching_ = true;
        watcherWake_.notify_one();
    }
}

std::vector<std::pair<clockid_t, std::int64_t>> TaskScheduler::Context::ReadRunningClocks(
    std::unique_lock<std::mutex>& lock) {
    std::vector<std::pair<clockid_t, std::int64_t>> readings;
    for (const Worker& worker : workers_)
        if (worker.RunningJob && worker.HasCpuClock) readings.emplace_back(worker.CpuClock, 0);
    // A running worker cannot end before it is idle for a while, so its clock stays valid meanwhile;
    // one that does end reads as -1, which counts as not blocked.
    lock.unlock();
    for (auto& [clock, reading] : readings) reading = ReadCpuClock(clock);
    lock.lock();
    return readings;
}

bool TaskScheduler::Context::EveryWorkerBlockedSince(const StallWatch& watch,
                                                     std::unique_lock<std::mutex>& lock) {
    if (jobsStarted_ != watch.JobsStarted) return false;
    const std::int64_t blockedBelow = BlockedCpuShare.count();
    for (const auto& [clock, reading] : ReadRunningClocks(lock)) {
        const auto before = std::find_if(watch.CpuTimes.begin(), watch.CpuTimes.end(),
                                         [clock = clock](const auto& seen) { return seen.first == clock; });
        if (before == watch.CpuTimes.end() || reading < 0 || before->second < 0) return false;
        if (reading - before->second >= blockedBelow) return false;
    }
    return jobsStarted_ == watch.JobsStarted;
}

bool TaskScheduler::Context::JoinEndedWorkers(std::unique_lock<std::mutex>& lock) {
    std::list<Worker> ended;
    for (auto it = workers_.begin(); it != workers_.end();) {
        const auto next = std::next(it);
        if (it->Ended) ended.splice(ended.end(), workers_, it);
        it = next;
    }
    if (ended.empty()) return false;
    lock.unlock();
    for (Worker& worker : ended) worker.Thread.join();
    lock.lock();
    return true;
}

void TaskScheduler::Context::Supervise() {
    std::unique_lock lock(lock_);
    StallWatch watch;
    // Every step that lets go of the lock starts the loop again, so that the wait below always
    // follows a look at the state, stopping included, made under the lock: no wake is missed.
    while (!stopping_.load(std::memory_order_relaxed)) {
        if (JoinEndedWorkers(lock)) continue;

        Clock::time_point now = Clock::now();
        std::vector<std::shared_ptr<RetryTarget>> due;
        Clock::time_point wakeAt = Clock::time_point::max();
        for (auto it = retries_.begin(); it != retries_.end();) {
            if (it->Due <= now) {
                if (auto target = it->Target.lock()) due.push_back(std::move(target));
                it = retries_.erase(it);
            } else {
                wakeAt = std::min(wakeAt, it->Due);
                ++it;
            }
        }
        if (!due.empty()) {
            lock.unlock();
            for (const auto& target : due) target->RetryNow();
            due.clear();
            lock.lock();
            continue;
        }

        if (Saturated()) {
            watching_ = true;
            if (!watch.Active) {
                watch.Active = true;
                watch.JobsStarted = jobsStarted_;
                watch.CpuTimes = ReadRunningClocks(lock);
                watch.Until = Clock::now() + StallInterval;
                continue;
            }
            if (Clock::now() >= watch.Until) {
                watch.Active = false;
                if (EveryWorkerBlockedSince(watch, lock) && Saturated() &&
                    live_ < coreWorkers_ + limits_.MaxAddedWorkers) {
                    try {
                        StartWorker();
                    } catch (...) {
                        // No thread to be had now; the next stall interval tries again.
                    }
                }
                continue;
            }
            wakeAt = std::min(wakeAt, watch.Until);
        } else {
            watching_ = false;
            watch.Active = false;
        }
        if (wakeAt == Clock::time_point::max())
            watcherWake_.wait(lock);
        else
            watcherWake_.wait_until(lock, wakeAt);
    }
}

}  // namespace quillmere::mapping
