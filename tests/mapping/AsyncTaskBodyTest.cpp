// A task keeps nothing once it has ended: what its body captured (a record shared with the caller,
// an action and what that holds) is let go before the caller learns the result, whether the task
// ran, failed or was cancelled.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mapping/AsyncRecordDatabase.h"
#include "mapping/MappingErrors.h"
#include "mapping/SerialTaskQueue.h"
#include "mapping/TaskScheduler.h"
#include "tests/mapping/AsyncTestSupport.h"

namespace quillmere::mapping {
namespace {

using asynctest::AwaitReady;

// Captured by a body; notes its end a while after it was asked to go, so that an end still under
// way when the caller looks is seen as not yet come. (Were the note on the caller's stack, a body
// that outlived its task would write to it after the caller had moved on.)
class Capture {
  public:
    using Gone = std::shared_ptr<std::atomic<bool>>;
    explicit Capture(Gone gone) : gone_(std::move(gone)) {}
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    ~Capture() {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gone_->store(true);
    }

  private:
    Gone gone_;
};

// Hands in a task whose body holds the only reference to a Capture and returns its result.
using Start = std::function<std::future<int>(std::shared_ptr<Capture>)>;

TEST(AsyncTaskBodyTest, WhatABodyCapturedIsGoneWhenItsResultArrives) {
    TaskScheduler scheduler(1);
    const SerialTaskQueue queue = scheduler.NewQueue();
    struct Case {
        const char* Name;
        Start Begin;
        bool Fails;
    };
    const Case cases[] = {
        {"on a queue",
         [&](std::shared_ptr<Capture> held) { return queue.Run([held = std::move(held)] { return 1; }); },
         false},
        {"free",
         [&](std::shared_ptr<Capture> held) { return scheduler.Run([held = std::move(held)] { return 1; }); },
         false},
        {"failing on a queue",
         [&](std::shared_ptr<Capture> held) {
             return queue.Run([held = std::move(held)]() -> int { throw std::runtime_error("failed"); });
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto gone = std::make_shared<std::atomic<bool>>(false);
        auto result = c.Begin(std::make_shared<Capture>(gone));
        AwaitReady(result);
        EXPECT_TRUE(gone->load()) << "the body outlived its task";
        if (c.Fails)
            EXPECT_THROW(result.get(), std::runtime_error);
        else
            EXPECT_EQ(result.get(), 1);
    }
}

TEST(AsyncTaskBodyTest, ACancelledTasksBodyIsGoneWhenItsCancellationArrives) {
    TaskScheduler scheduler(1);
    const SerialTaskQueue queue = scheduler.NewQueue();
    std::promise<void> release, started;
    auto running = queue.Run([&] {
        started.set_value();
        AwaitReady(release.get_future(), "the release");
    });
    AwaitReady(started.get_future());
    const auto gone = std::make_shared<std::atomic<bool>>(false);
    auto cancelled = queue.Run([held = std::make_shared<Capture>(gone)] { return 1; });

    auto stop = std::async(std::launch::async, [&scheduler] { scheduler.Stop(); });
    ASSERT_TRUE(asynctest::Eventually([&] { return scheduler.Stopped(); }));
    release.set_value();
    AwaitReady(cancelled);
    EXPECT_TRUE(gone->load()) << "the body outlived its cancellation";
    EXPECT_THROW(cancelled.get(), InvalidOperationError);
    AwaitReady(stop, "the stop");
    running.get();
}

class AsyncFrontTaskBodyTest : public asynctest::PooledDatabaseTest {};

TEST_F(AsyncFrontTaskBodyTest, AnOperationsRecordAndATransactionsActionAreLetGoBeforeTheResult) {
    const AsyncRecordDatabase front(PathOf(), false);
    asynctest::Await(front.EnsureTablesAsync<asynctest::Note>());

    auto note = std::make_shared<asynctest::Note>();
    EXPECT_EQ(asynctest::Await(front.InsertRecordAsync(note)), 1);
    EXPECT_EQ(note.use_count(), 1) << "the insert still shares the caller's record";

    const auto gone = std::make_shared<std::atomic<bool>>(false);
    auto transaction =
        front.RunAsTransactionAsync([held = std::make_shared<Capture>(gone)](RecordDatabase&) {});
    AwaitReady(transaction);
    EXPECT_TRUE(gone->load()) << "the action outlived its transaction";
    transaction.get();
}

}  // namespace
}  // namespace quillmere::mapping
