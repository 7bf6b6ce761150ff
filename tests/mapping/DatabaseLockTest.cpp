#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "mapping/DatabaseLock.h"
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

}  // namespace
}  // namespace quillmere::mapping
