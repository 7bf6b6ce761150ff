#include "mapping/TaskScheduler.h"

#include <asio/post.hpp>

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

}  // namespace

TaskScheduler::TaskScheduler(std::size_t workerCount)
    : context_(std::make_unique<Context>(std::max<std::size_t>(workerCount, 1))) {}

TaskScheduler::~TaskScheduler() {
    // Without a stop the workers end only when nothing is queued or running any more.
    context_->Workers.join();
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

void TaskScheduler::Stop() {
    {
        const std::unique_lock admission(context_->AdmissionLock);
        if (context_->Stopping.exchange(true)) return;
    }
    // Queued tasks now cancel themselves when their turn comes; join waits for them and for those
    // still running.
    context_->Workers.join();
}

bool TaskScheduler::Stopped() const { return context_->Stopping.load(); }

void TaskScheduler::Post(std::unique_ptr<ScheduledTask> task) {
    Context& context = *context_;
    context.Admit(std::move(task), [&context](std::unique_ptr<ScheduledTask> admitted) {
        asio::post(context.Workers, [&context, task = std::move(admitted)] {
            if (context.Stopping.load(std::memory_order_relaxed))
                task->Cancel();
            else
                task->TryRun();
        });
    });
}

}  // namespace quillmere::mapping
