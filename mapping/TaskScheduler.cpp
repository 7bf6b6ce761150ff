#include "mapping/TaskScheduler.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "mapping/SerialTaskQueue.h"
#include "mapping/TaskSchedulerContext.h"

namespace quillmere::mapping {
namespace {

// Enough workers that operations on a few databases run side by side even on a small machine.
constexpr std::size_t MinimumDefaultWorkers = 4;

std::atomic<TaskScheduler*> defaultScheduler{nullptr};

// Stops the default scheduler when the thread that started the process ends it. The objects with
// thread storage duration of the thread that calls std::exit (returning from main does) are
// destroyed before any object with static storage duration, so this runs before any static object
// that a task may use (a record description first built on a worker, the shared pool) is destroyed.
struct StopDefaultAtExit {
    StopDefaultAtExit() noexcept {}
    ~StopDefaultAtExit() {
        if (TaskScheduler* scheduler = defaultScheduler.load()) scheduler->Stop();
    }
};
thread_local StopDefaultAtExit stopDefaultAtExit;
// Static initialisation runs on the thread that started the process: touching the guard here makes
// it that thread's, and only that thread's.
[[maybe_unused]] const bool stopDefaultAtExitArmed = (static_cast<void>(&stopDefaultAtExit), true);

// A task handed to TaskScheduler::Run; such tasks always start.
class FreeTaskJob final : public WorkerJob {
  public:
    explicit FreeTaskJob(std::unique_ptr<ScheduledTask> task) : task_(std::move(task)) {}
    void Run() noexcept override {
        if (task_->TryRun())
            task_->Complete();
        else
            task_->Cancel();
    }
    void Abandon() noexcept override { task_->Cancel(); }

  private:
    std::unique_ptr<ScheduledTask> task_;
};

}  // namespace

TaskScheduler::TaskScheduler(std::size_t workerCount, TaskSchedulerLimits limits)
    : context_(std::make_unique<Context>(std::max<std::size_t>(workerCount, 1), limits)) {}

TaskScheduler::~TaskScheduler() {
    context_->WaitUntilQuiet();
    context_->Stop();
}

TaskScheduler& TaskScheduler::Default() {
    // Never destroyed (see the header); leaked on purpose, and reachable until the process ends.
    static TaskScheduler* const scheduler = [] {
        auto* made = new TaskScheduler(
            std::max<std::size_t>(std::thread::hardware_concurrency(), MinimumDefaultWorkers));
        defaultScheduler.store(made);
        return made;
    }();
    return *scheduler;
}

SerialTaskQueue TaskScheduler::NewQueue() { return SerialTaskQueue(*context_); }

void TaskScheduler::Stop() { context_->Stop(); }

bool TaskScheduler::Stopped() const { return context_->Stopping(); }

std::size_t TaskScheduler::WorkerCount() const { return context_->WorkerCount(); }

void TaskScheduler::Post(std::unique_ptr<ScheduledTask> task) {
    context_->Post(std::make_unique<FreeTaskJob>(std::move(task)));
}

}  // namespace quillmere::mapping
