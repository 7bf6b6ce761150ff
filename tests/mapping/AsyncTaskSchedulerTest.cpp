#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mapping/MappingErrors.h"
#include "mapping/ScheduledTask.h"
#include "mapping/SerialTaskQueue.h"
#include "mapping/TaskScheduler.h"
#include "tests/mapping/AsyncTestSupport.h"

namespace quillmere::mapping {
namespace {

using asynctest::Await;
using asynctest::AwaitReady;

TEST(AsyncTaskSchedulerTest, RunsBodiesOnItsWorkersAndPassesTheirFailuresOnUnchanged) {
    TaskScheduler scheduler(2);
    EXPECT_NE(Await(scheduler.Run([] { return std::this_thread::get_id(); })), std::this_thread::get_id());

    const std::exception_ptr thrown = std::make_exception_ptr(std::logic_error("body failed"));
    auto failed = scheduler.Run([thrown]() -> int { std::rethrow_exception(thrown); });
    AwaitReady(failed);
    try {
        failed.get();
        ADD_FAILURE() << "completed without failing";
    } catch (const std::logic_error& e) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::logic_error& original) {
            EXPECT_EQ(&e, &original);
        }
    }
}

// One worker, and none added while it waits: tasks queued behind a waiting one stay queued.
TaskSchedulerLimits OneWorkerOnly() {
    TaskSchedulerLimits limits;
    limits.MaxAddedWorkers = 0;
    return limits;
}

TEST(AsyncTaskSchedulerTest, DestructionRunsWhatIsStillQueuedBeforeJoining) {
    auto scheduler = std::make_unique<TaskScheduler>(1, OneWorkerOnly());
    std::promise<void> release;
    auto blocker = scheduler->Run([&release] { AwaitReady(release.get_future(), "the release"); });
    int ran = 0;  // the one worker runs the bodies one after the other
    std::vector<std::future<int>> queued;
    for (int i = 0; i < 20; ++i) queued.push_back(scheduler->Run([&ran] { return ++ran; }));

    release.set_value();
    scheduler.reset();

    blocker.get();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(queued[i].get(), i + 1);  // none left without a result
}

TEST(AsyncTaskSchedulerTest, AQueuesTasksRunOneAfterAnotherInTheirOrderOnAnyWorker) {
    TaskScheduler scheduler(4);
    const SerialTaskQueue queue = scheduler.NewQueue();
    std::vector<int> order;  // touched by one task at a time, never guarded
    std::vector<std::future<void>> tasks;
    for (int i = 0; i < 200; ++i) tasks.push_back(queue.Run([&order, i] { order.push_back(i); }));
    for (auto& task : tasks) Await(std::move(task));
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

TEST(AsyncTaskSchedulerTest, QueuesRunSideBySide) {
    TaskScheduler scheduler(2);
    const SerialTaskQueue busy = scheduler.NewQueue();
    const SerialTaskQueue other = scheduler.NewQueue();
    std::promise<void> release;
    auto blocker = busy.Run([&release] { AwaitReady(release.get_future(), "the release"); });
    auto behind = busy.Run([] { return 1; });
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Await(other.Run([i] { return i; })), i);
    EXPECT_EQ(behind.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    release.set_value();
    Await(std::move(blocker));
    EXPECT_EQ(Await(std::move(behind)), 1);
}

TEST(AsyncTaskSchedulerTest, TasksMayWaitForOthersWhileEveryWorkerWaitsAndAddedWorkersLeaveWhenIdle) {
    TaskSchedulerLimits limits;
    limits.AddedWorkerIdle = std::chrono::milliseconds(20);
    TaskScheduler scheduler(1, limits);
    // Each waiting task starts the task it waits for from its worker: as many waiting tasks as there
    // are workers, and twice as many; on queues of their own, and as free tasks.
    struct Case {
        int Waiting;
        bool OnQueues;
    };
    for (const Case c : {Case{1, true}, Case{2, true}, Case{1, false}, Case{2, false}}) {
        SCOPED_TRACE(std::to_string(c.Waiting) + (c.OnQueues ? " on queues" : " free"));
        std::vector<SerialTaskQueue> queues;
        for (int i = 0; i < 2 * c.Waiting; ++i) queues.push_back(scheduler.NewQueue());
        std::vector<std::size_t> workersSeen(static_cast<std::size_t>(c.Waiting));
        const auto start = [&](int queue, auto body) {
            return c.OnQueues ? queues[static_cast<std::size_t>(queue)].Run(std::move(body))
                              : scheduler.Run(std::move(body));
        };

        std::vector<std::future<int>> waiting;
        for (int i = 0; i < c.Waiting; ++i) {
            waiting.push_back(start(2 * i, [&, i] {
                return Await(start(2 * i + 1, [&, i] {
                    workersSeen[static_cast<std::size_t>(i)] = scheduler.WorkerCount();
                    return i;
                }));
            }));
        }
        for (int i = 0; i < c.Waiting; ++i)
            EXPECT_EQ(Await(std::move(waiting[static_cast<std::size_t>(i)])), i);
        for (const std::size_t seen : workersSeen) EXPECT_GT(seen, 1u);
        EXPECT_TRUE(asynctest::Eventually([&] { return scheduler.WorkerCount() == 1; }));
    }
}

TEST(AsyncTaskSchedulerTest, TasksHandedInTogetherWhileOneWorkerIsIdleAllRunWhenTheFirstWaitsForTheLast) {
    // Both tasks are handed in before the idle worker wakes for the first (most rounds): the second
    // finds a worker idle, yet that worker takes the first, which waits for the second.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TaskScheduler scheduler(1);
        Await(scheduler.Run([] {}));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the worker is idle again
        std::promise<void> lastRan;
        auto first = scheduler.Run([ran = lastRan.get_future()] { AwaitReady(ran, "the last task"); });
        auto last = scheduler.Run([&lastRan] { lastRan.set_value(); });
        Await(std::move(first));
        Await(std::move(last));
    }
}

TEST(AsyncTaskSchedulerTest, AQueuesFuturesAreCompletedInTheOrderItsTasksRanFailuresIncluded) {
    // What a failing task throws: nothing a worker frees behind the reader's back (ThreadSanitizer
    // cannot see the reference count of an exception that both hold).
    struct TaskFailed {
        int Index;
    };
    // Tasks queued faster than they run, so that each is completed while others wait behind it.
    TaskScheduler scheduler(4);
    constexpr int Tasks = 40;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const SerialTaskQueue queue = scheduler.NewQueue();
        std::vector<std::future<int>> results;
        for (int i = 0; i < Tasks; ++i) {
            results.push_back(queue.Run([i]() -> int {
                if (i % 3 == 0) throw TaskFailed{i};
                return i;
            }));
        }
        AwaitReady(results.back());
        for (int i = 0; i < Tasks; ++i) {
            ASSERT_EQ(results[i].wait_for(std::chrono::seconds(0)), std::future_status::ready)
                << "task " << i;
            if (i % 3 != 0) {
                EXPECT_EQ(results[i].get(), i);
                continue;
            }
            try {
                results[i].get();
                ADD_FAILURE() << "task " << i << " completed without failing";
            } catch (const TaskFailed& failed) {
                EXPECT_EQ(failed.Index, i);
            }
        }
    }
}

// A task that cannot start until its gate opens, and notes when it ran.
class GatedTask final : public ScheduledTask {
  public:
    GatedTask(const std::atomic<bool>& gate, std::vector<std::string>& ran) : gate_(gate), ran_(ran) {}
    std::future<void> Future() { return outcome_.Future(); }

    // How often it was offered.
    int Tries() const { return tries_.load(); }

    bool TryRun() noexcept override {
        ++tries_;
        if (!gate_.load()) return false;
        outcome_.Run([this] { ran_.push_back("gated"); });
        return true;
    }
    void Complete() noexcept override { outcome_.Complete(); }
    void Cancel() noexcept override { outcome_.Cancel(); }

  private:
    const std::atomic<bool>& gate_;
    std::vector<std::string>& ran_;
    std::atomic<int> tries_{0};
    TaskOutcome<void> outcome_;
};

// A task that cannot start on its first try, during which what it waits for is released.
class ReleasedDuringItsFirstTry final : public ScheduledTask {
  public:
    explicit ReleasedDuringItsFirstTry(const SerialTaskQueue& queue) : queue_(queue) {}
    std::future<int> Future() { return outcome_.Future(); }

    bool TryRun() noexcept override {
        if (++tries_ == 1) {
            queue_.Wake();
            return false;
        }
        outcome_.Run([this] { return tries_; });
        return true;
    }
    void Complete() noexcept override { outcome_.Complete(); }
    void Cancel() noexcept override { outcome_.Cancel(); }

  private:
    SerialTaskQueue queue_;
    int tries_ = 0;
    TaskOutcome<int> outcome_;
};

TEST(AsyncTaskSchedulerTest, AHeldBackQueueGoesOnWhenWokenAndNoWakeIsMissed) {
    TaskSchedulerLimits limits;
    limits.HeldBackRetry = std::chrono::hours(1);  // only a wake offers a held-back task again
    TaskScheduler scheduler(1, limits);
    const SerialTaskQueue queue = scheduler.NewQueue();

    // Woken while its task is being tried: the queue tries it once more instead of holding it back.
    auto releasedTask = std::make_unique<ReleasedDuringItsFirstTry>(queue);
    auto released = releasedTask->Future();
    queue.Post(std::move(releasedTask));
    EXPECT_EQ(Await(std::move(released)), 2);

    // Woken after it held its task back.
    std::atomic<bool> gate{false};
    std::vector<std::string> ran;
    auto gatedTask = std::make_unique<GatedTask>(gate, ran);
    const GatedTask& gatedView = *gatedTask;
    auto gated = gatedTask->Future();
    queue.Post(std::move(gatedTask));
    auto after = queue.Run([&ran] { ran.push_back("after"); });
    ASSERT_TRUE(asynctest::Eventually([&] { return gatedView.Tries() == 1; }));
    queue.Wake();  // before the gate opens: tried again, and held back again
    ASSERT_TRUE(asynctest::Eventually([&] { return gatedView.Tries() == 2; }));
    gate.store(true);
    queue.Wake();
    Await(std::move(gated));
    Await(std::move(after));
    EXPECT_EQ(ran, (std::vector<std::string>{"gated", "after"}));
}

TEST(AsyncTaskSchedulerTest, ATaskThatCannotStartHoldsBackItsQueueInOrderWithoutTakingAWorker) {
    TaskSchedulerLimits limits;
    limits.HeldBackRetry = std::chrono::milliseconds(10);  // nothing wakes the queue: it is offered again
    TaskScheduler scheduler(1, limits);                    // a waiting task would take the only worker
    const SerialTaskQueue held = scheduler.NewQueue();
    const SerialTaskQueue other = scheduler.NewQueue();
    std::atomic<bool> gate{false};
    std::vector<std::string> ran;  // written by the held queue's tasks only

    auto before = held.Run([&ran] { ran.push_back("before"); });
    auto gatedTask = std::make_unique<GatedTask>(gate, ran);
    auto gated = gatedTask->Future();
    held.Post(std::move(gatedTask));
    auto after = held.Run([&ran] { ran.push_back("after"); });

    Await(std::move(before));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Await(other.Run([i] { return i; })), i);
    EXPECT_EQ(after.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    gate.store(true);
    Await(std::move(gated));
    Await(std::move(after));
    EXPECT_EQ(ran, (std::vector<std::string>{"before", "gated", "after"}));
}

TEST(AsyncTaskSchedulerTest, StopFinishesRunningTasksAndCancelsTheRestWithAClearError) {
    TaskScheduler scheduler(1, OneWorkerOnly());
    const SerialTaskQueue queue = scheduler.NewQueue();
    std::promise<void> release, started;
    auto running = scheduler.Run([&] {
        started.set_value();
        AwaitReady(release.get_future(), "the release");
        return 7;
    });
    AwaitReady(started.get_future());
    std::vector<std::future<int>> waiting;
    for (int i = 0; i < 10; ++i) {
        waiting.push_back(scheduler.Run([i] { return i; }));
        waiting.push_back(queue.Run([i] { return i; }));
    }
    std::atomic<bool> gate{false};
    std::vector<std::string> ran;
    auto gatedTask = std::make_unique<GatedTask>(gate, ran);
    auto gated = gatedTask->Future();
    queue.Post(std::move(gatedTask));

    auto stop = std::async(std::launch::async, [&scheduler] { scheduler.Stop(); });
    const auto deadline = std::chrono::steady_clock::now() + asynctest::DeadlockLimit;
    while (!scheduler.Stopped() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(scheduler.Stopped());
    release.set_value();
    Await(std::move(stop));

    EXPECT_EQ(Await(std::move(running)), 7);
    const auto expectCancelled = [](auto future) {
        const auto failure = asynctest::FailureOf<InvalidOperationError>(std::move(future));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->what(), std::string(TaskCancelledMessage));
    };
    for (auto& task : waiting) expectCancelled(std::move(task));
    expectCancelled(std::move(gated));
    EXPECT_TRUE(ran.empty());
    // Handed in after the stop: cancelled at once.
    expectCancelled(scheduler.Run([] { return 1; }));
    expectCancelled(queue.Run([] { return 1; }));
}

}  // namespace
}  // namespace quillmere::mapping
