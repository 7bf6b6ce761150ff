#include "mapping/SerialTaskQueue.h"

#include <deque>
#include <mutex>

#include "mapping/TaskSchedulerContext.h"

namespace quillmere::mapping {
namespace {

// How many tasks a queue runs in a row before it lets jobs that wait for a worker go first.
constexpr int TurnLength = 32;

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

    TaskScheduler::Context& Context;
    std::mutex Lock;
    std::deque<std::unique_ptr<ScheduledTask>> Tasks;
    Turn Now = Turn::Idle;
    // Wake was called while a task was being tried.
    bool WakeRequested = false;
    // The fallback retry is pending.
    bool RetryArmed = false;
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
    const auto leave = [&](Turn next, std::unique_ptr<WorkerJob> followUp = nullptr) {
        Now = next;
        lock.unlock();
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
        if (task->TryRun()) {
            // Completed here, before the next task can start: that task, or whatever it waits for,
            // may be waiting for this result. The queue stays running meanwhile, so that a caller
            // woken by it queues its next task here rather than posting a job for another worker.
            task->Complete();
            task.reset();
            ++ran;
            lock.lock();
            continue;
        }
        lock.lock();
        // The order stays as queued: the task goes back in front of those after it.
        Tasks.push_front(std::move(task));
        if (WakeRequested) continue;  // what it waited for was released meanwhile
        const bool arm = !RetryArmed;
        RetryArmed = true;
        leave(Turn::HeldBack);
        if (arm) Context.RetryLater(weak_from_this());
        return;
    }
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

SerialTaskQueue::SerialTaskQueue(TaskScheduler::Context& context)
    : state_(std::make_shared<State>(context)) {}

void SerialTaskQueue::Post(std::unique_ptr<ScheduledTask> task) const { state_->Post(std::move(task)); }

void SerialTaskQueue::Wake() const { state_->Wake(); }

}  // namespace quillmere::mapping
