#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "mapping/DatabaseLock.h"
#include "mapping/DatabaseLockScope.h"
#include "mapping/MappingErrors.h"
#include "mapping/ScheduledTask.h"
#include "mapping/TaskScheduler.h"
#include "tests/mapping/AsyncTestSupport.h"

namespace quillmere::mapping {
namespace {

// A task of the lock's queue that takes the lock as the front's tasks do, and lets it go at once.
class LockingTask final : public ScheduledTask {
  public:
    explicit LockingTask(DatabaseLock& lock) : lock_(lock) {}
    std::future<void> Future() { return outcome_.Future(); }

    bool TryRun() noexcept override {
        if (!lock_.TryLockForQueue()) return false;
        lock_.UnlockForQueue();
        outcome_.Run([] {});
        return true;
    }
    void Complete() noexcept override { outcome_.Complete(); }
    void Cancel() noexcept override { outcome_.Cancel(); }

  private:
    DatabaseLock& lock_;
    TaskOutcome<void> outcome_;
};

TEST(DatabaseLockTest, AQueueThatCanNoLongerTakeItsTurnDoesNotKeepTheLockFromOthers) {
    TaskScheduler scheduler(1);
    DatabaseLock lock(scheduler.NewQueue());
    lock.lock();
    auto task = std::make_unique<LockingTask>(lock);
    auto waiting = task->Future();
    lock.Queue().Post(std::move(task));
    ASSERT_TRUE(asynctest::Eventually([&] { return lock.QueueWaiting(); }));

    scheduler.Stop();
    const auto cancelled = asynctest::FailureOf<InvalidOperationError>(std::move(waiting));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->what(), std::string(TaskCancelledMessage));
    // The release hands the turn to a queue that will never take it; others get the lock all the same.
    lock.unlock();
    asynctest::Await(std::async(std::launch::async, [&lock] {
        lock.lock();
        lock.unlock();
    }));
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(DatabaseLockTest, OnlyItsHolderReleasesItAndOnlyTheOutermostReleaseWakesTheQueue) {
    TaskSchedulerLimits limits;
    limits.HeldBackRetry = std::chrono::hours(1);  // only a release offers the waiting task again
    TaskScheduler scheduler(1, limits);
    DatabaseLock lock(scheduler.NewQueue());
    DatabaseLockScope outer(lock);
    lock.lock();
    auto task = std::make_unique<LockingTask>(lock);
    auto waiting = task->Future();
    lock.Queue().Post(std::move(task));
    ASSERT_TRUE(asynctest::Eventually([&] { return lock.QueueWaiting(); }));

    // Another thread's release is refused and changes nothing, by hand or through the holder's scope.
    const auto releasedElsewhere = [](auto release) {
        return asynctest::Await(std::async(std::launch::async, [&release]() -> std::string {
            try {
                release();
                return "released";
            } catch (const InvalidOperationError& e) {
                return e.what();
            }
        }));
    };
    EXPECT_EQ(releasedElsewhere([&lock] { lock.unlock(); }), DatabaseLock::NotHeldMessage);
    EXPECT_EQ(releasedElsewhere([&outer] { outer.Dispose(); }), DatabaseLock::NotHeldMessage);
    EXPECT_TRUE(outer.HoldsLock());
    EXPECT_FALSE(asynctest::Await(std::async(std::launch::async, [&lock] { return lock.try_lock(); })));

    lock.unlock();  // still held once: the queue is not woken
    EXPECT_TRUE(lock.QueueWaiting());
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    outer.Dispose();
    asynctest::Await(std::move(waiting));
    EXPECT_FALSE(lock.QueueWaiting());
}

}  // namespace
}  // namespace quillmere::mapping
