#include "mapping/SerialTaskQueue.h"

#include <deque>
#include <mutex>
#include <vector>

#include "mapping/TaskSchedulerContext.h"

namespace quillmere::mapping {
namespace {

// How many tasks a queue runs in a row before it lets jobs that wait for a worker go first.
constexpr int TurnLength = 32;
// How many tasks that ran may wait for their futures, while the queue's worker goes on with the
// queue's next tasks, before another worker is asked to complete them. Waking that worker costs the
// queue's worker about as much as waking a caller would, so it is asked once for several; they are
// handed over sooner when they outnumber the tasks still queued, so that the queue does not run dry
// while its callers wait for their results.
constexpr std::size_t CompletionBatch = 8;

}  // namespace

struct SerialTaskQueue::State final : RetryTarget, std::enable_shared_from_this<State> {
    enum class Turn {
        Idle,       // nothing queued
        Scheduled,  // a job to run the queue waits for a worker
        Running,    // a worker runs the queue's tasks
        HeldBack,   // the first task could not start; waiting for Wake
    };

    explicit State(TaskScheduler::Context& context) : Context(context) {}
    ~State() override {
        for (auto& task : Tasks) task->Cancel();
    }

    void Post(std::unique_ptr<ScheduledTask> task);
    void Wake();
    void RetryNow() noexcept override;
    // Runs the queue's tasks on the calling worker; the queue's job.
    void Drain() noexcept;
    // Cancels the queued tasks: the scheduler stopped.
    void Abandon() noexcept;
    // Completes the tasks handed over for completion.
    void CompleteFinished() noexcept;
    // A job to complete the tasks that ran, when they have none yet; Lock held.
    std::unique_ptr<WorkerJob> NewCompleterJobIfNeeded();

    std::unique_ptr<WorkerJob> NewDrainJob();

    // The job that runs the queue's tasks.
    class DrainJob final : public WorkerJob {
      public:
        explicit DrainJob(std::shared_ptr<State> state) : state_(std::move(state)) {}
        void Run() noexcept override { state_->Drain(); }
        void Abandon() noexcept override { state_->Abandon(); }

      private:
        std::shared_ptr<State> state_;
    };
    // The job that completes the futures of tasks that ran.
    class CompleterJob final : public WorkerJob {
      public:
        explicit CompleterJob(std::shared_ptr<State> state) : state_(std::move(state)) {}
        void Run() noexcept override { state_->CompleteFinished(); }
        // Tasks that ran are completed even when the scheduler stops.
        void Abandon() noexcept override { state_->CompleteFinished(); }

      private:
        std::shared_ptr<State> state_;
    };

    TaskScheduler::Context& Context;
    std::mutex Lock;
    std::deque<std::unique_ptr<ScheduledTask>> Tasks;
    Turn Now = Turn::Idle;
    // Wake was called while a task was being tried.
    bool WakeRequested = false;
    // The fallback retry is pending.
    bool RetryArmed = false;
    // Tasks that ran, waiting for another worker to complete their futures.
    std::vector<std::unique_ptr<ScheduledTask>> Finished;
    bool CompleterPosted = false;
    // The completer is handing a batch over: results that join Finished meanwhile are left to it.
    bool Completing = false;
};

std::unique_ptr<WorkerJob> SerialTaskQueue::State::NewDrainJob() {
    return std::make_unique<DrainJob>(shared_from_this());
}

void SerialTaskQueue::State::Post(std::unique_ptr<ScheduledTask> task) {
    if (Context.Stopping()) {
        task->Cancel();
        return;
    }
    std::unique_lock lock(Lock);
    std::unique_ptr<WorkerJob> job;
    // Made before anything changes, so that a failure to make it leaves the queue as it was.
    if (Now == Turn::Idle) job = NewDrainJob();
    Tasks.push_back(std::move(task));
    if (!job) return;
    Now = Turn::Scheduled;
    lock.unlock();
    Context.Post(std::move(job));
}

void SerialTaskQueue::State::Wake() {
    std::unique_lock lock(Lock);
    if (Now == Turn::Running) {
        WakeRequested = true;
        return;
    }
    if (Now != Turn::HeldBack) return;
    std::unique_ptr<WorkerJob> job = NewDrainJob();
    Now = Turn::Scheduled;
    lock.unlock();
    Context.Post(std::move(job));
}

void SerialTaskQueue::State::RetryNow() noexcept {
    {
        const std::lock_guard lock(Lock);
        RetryArmed = false;
    }
    Wake();
}

void SerialTaskQueue::State::Drain() noexcept {
    std::unique_lock lock(Lock);
    Now = Turn::Running;
    // Leaves the queue in `next`; tasks that ran are handed over for completion first.
    const auto leave = [&](Turn next, std::unique_ptr<WorkerJob> followUp = nullptr) {
        Now = next;
        std::unique_ptr<WorkerJob> completer = NewCompleterJobIfNeeded();
        lock.unlock();
        if (completer) Context.Post(std::move(completer));
        if (followUp) Context.Post(std::move(followUp));
    };
    for (int ran = 0;;) {
        if (Tasks.empty()) return leave(Turn::Idle);
        if (Context.Stopping()) {
            std::deque<std::unique_ptr<ScheduledTask>> cancelled;
            cancelled.swap(Tasks);
            leave(Turn::Idle);
            for (auto& task : cancelled) task->Cancel();
            return;
        }
        if (ran >= TurnLength && Context.Backlogged()) return leave(Turn::Scheduled, NewDrainJob());

        std::unique_ptr<ScheduledTask> task = std::move(Tasks.front());
        Tasks.pop_front();
        WakeRequested = false;
        lock.unlock();
        const bool started = task->TryRun();
        lock.lock();

        if (!started) {
            // The order stays as queued: the task goes back in front of those after it.
            Tasks.push_front(std::move(task));
            if (WakeRequested) continue;  // what it waited for was released meanwhile
            const bool arm = !RetryArmed;
            RetryArmed = true;
            leave(Turn::HeldBack);
            if (arm) Context.RetryLater(weak_from_this());
            return;
        }
        ++ran;
        Finished.push_back(std::move(task));
        // A completer handing results over right now takes these too, after its own: results reach
        // their futures in the order their tasks ran.
        if (Tasks.empty() && Completing) continue;
        if (Tasks.empty()) {
            // Nothing else waits for this worker: it completes what ran itself, and meanwhile the
            // queue stays running, so that the callers it wakes can queue their next tasks here.
            std::vector<std::unique_ptr<ScheduledTask>> finished;
            finished.swap(Finished);
            lock.unlock();
            for (auto& done : finished) done->Complete();
            finished.clear();
            lock.lock();
            continue;
        }
        if (Finished.size() < CompletionBatch && Finished.size() < Tasks.size()) continue;
        if (std::unique_ptr<WorkerJob> completer = NewCompleterJobIfNeeded()) {
            lock.unlock();
            Context.Post(std::move(completer));
            lock.lock();
        }
    }
}

std::unique_ptr<WorkerJob> SerialTaskQueue::State::NewCompleterJobIfNeeded() {
    if (Finished.empty() || CompleterPosted) return nullptr;
    auto job = std::make_unique<CompleterJob>(shared_from_this());
    CompleterPosted = true;
    return job;
}

void SerialTaskQueue::State::Abandon() noexcept {
    std::deque<std::unique_ptr<ScheduledTask>> cancelled;
    {
        const std::lock_guard lock(Lock);
        cancelled.swap(Tasks);
        Now = Turn::Idle;
    }
    for (auto& task : cancelled) task->Cancel();
}

void SerialTaskQueue::State::CompleteFinished() noexcept {
    std::vector<std::unique_ptr<ScheduledTask>> batch;
    for (;;) {
        {
            const std::lock_guard lock(Lock);
            if (Finished.empty()) {
                CompleterPosted = false;
                Completing = false;
                return;
            }
            batch.swap(Finished);
            Completing = true;
        }
        for (auto& task : batch) task->Complete();
        batch.clear();
    }
}

SerialTaskQueue::SerialTaskQueue(TaskScheduler::Context& context)
    : state_(std::make_shared<State>(context)) {}

void SerialTaskQueue::Post(std::unique_ptr<ScheduledTask> task) const { state_->Post(std::move(task)); }

void SerialTaskQueue::Wake() const { state_->Wake(); }

}  // namespace quillmere::mapping
