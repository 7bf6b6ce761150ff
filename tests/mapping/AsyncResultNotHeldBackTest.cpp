// A task's result is complete before the next task of its queue starts, so every wait for a task
// queued earlier ends, whatever is queued behind either task: on the task's own queue, on another
// queue, through chains of such waits, and from transactions of the asynchronous front.
//
// Each wait inside a task is bounded by a deadline that the whole test shares: a task that would wait
// for ever gives up at the deadline and reports it, so a deadlock fails the test instead of hanging it
// (and its exit, which joins the workers).

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mapping/AsyncRecordDatabase.h"
#include "mapping/DatabaseLockScope.h"
#include "mapping/SerialTaskQueue.h"
#include "mapping/TaskScheduler.h"
#include "tests/mapping/AsyncTestSupport.h"

namespace quillmere::mapping {
namespace {

using asynctest::Await;
using asynctest::Note;
using asynctest::ReadyBy;
using Clock = std::chrono::steady_clock;

TEST(AsyncResultNotHeldBackTest, ATaskMayWaitForTheTaskBeforeItWhileMoreAreQueuedBehind) {
    TaskScheduler scheduler(2);
    const SerialTaskQueue queue = scheduler.NewQueue();
    const Clock::time_point deadline = Clock::now() + asynctest::DeadlockLimit;
    std::promise<void> gate;

    // The first task holds the queue until all four are queued.
    std::shared_future<int> first = queue.Run([opened = gate.get_future().share(), deadline] {
        return ReadyBy(opened, deadline) ? 1 : 0;
    }).share();
    auto second = queue.Run([first, deadline] { return ReadyBy(first, deadline); });
    auto third = queue.Run([] { return 3; });
    auto fourth = queue.Run([] { return 4; });
    gate.set_value();

    EXPECT_TRUE(Await(std::move(second))) << "the first task's result was held back behind the second";
    EXPECT_EQ(first.get(), 1);
    EXPECT_EQ(Await(std::move(third)), 3);
    EXPECT_EQ(Await(std::move(fourth)), 4);
}

// Random schedules in which every task waits only for tasks handed in before it: on its own queue,
// on other queues and as free tasks, directly or through the waits of those. Such waits form no
// cycle, so every one of them must end.
TEST(AsyncResultNotHeldBackTest, EveryWaitForATaskHandedInEarlierEndsInRandomSchedules) {
    constexpr int Rounds = 12;
    constexpr int TasksPerRound = 48;
    constexpr std::size_t QueueCount = 3;  // and free tasks beside them
    TaskScheduler scheduler(2);
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::mt19937 random(static_cast<std::mt19937::result_type>(round));
        std::vector<SerialTaskQueue> queues;
        for (std::size_t q = 0; q < QueueCount; ++q) queues.push_back(scheduler.NewQueue());
        const Clock::time_point deadline = Clock::now() + asynctest::DeadlockLimit;
        std::promise<void> gate;
        const std::shared_future<void> opened = gate.get_future().share();

        // A task's result: whether every wait of it ended in time, its own and those it waited for.
        std::vector<std::shared_future<bool>> results;
        for (int i = 0; i < TasksPerRound; ++i) {
            std::vector<std::shared_future<bool>> awaited;
            const int waits = i == 0 ? 0 : static_cast<int>(random() % 3);
            for (int w = 0; w < waits; ++w) awaited.push_back(results[random() % results.size()]);
            // Each queue's first task holds it until the whole round is handed in, so that tasks
            // pile up behind the ones that are awaited.
            auto body = [awaited, opened, deadline] {
                bool ended = ReadyBy(opened, deadline);
                for (const auto& result : awaited) ended = ReadyBy(result, deadline) && result.get() && ended;
                return ended;
            };
            const std::size_t target = random() % (QueueCount + 1);
            results.push_back(target < QueueCount ? queues[target].Run(std::move(body)).share()
                                                  : scheduler.Run(std::move(body)).share());
        }
        gate.set_value();
        for (int i = 0; i < TasksPerRound; ++i) {
            asynctest::AwaitReady(results[static_cast<std::size_t>(i)]);
            ASSERT_TRUE(results[static_cast<std::size_t>(i)].get()) << "a wait of task " << i << " never ended";
        }
    }
}

class AsyncFrontResultTest : public asynctest::PooledDatabaseTest {
  protected:
    // A front for the named file, with its notes table made.
    AsyncRecordDatabase NotesFile(const std::string& name) const {
        AsyncRecordDatabase front(PathOf(name), false);
        Await(front.EnsureTablesAsync<Note>());
        return front;
    }

    static std::int32_t CountNotes(const AsyncRecordDatabase& front) {
        return Await(front.ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Notes"));
    }

    const Clock::time_point deadline_ = Clock::now() + asynctest::DeadlockLimit;
};

// Inserts started one after another on `front`, to be queued behind whatever is being tested.
std::vector<std::future<std::int32_t>> QueueInserts(const AsyncRecordDatabase& front, int count) {
    std::vector<std::future<std::int32_t>> inserts;
    for (int i = 0; i < count; ++i) inserts.push_back(front.InsertRecordAsync(std::make_shared<Note>()));
    return inserts;
}

TEST_F(AsyncFrontResultTest, ATransactionMayWaitForAnOperationOnItsFileStartedBeforeIt) {
    const AsyncRecordDatabase front = NotesFile("notes.db");
    std::vector<std::future<std::int32_t>> behind;
    std::shared_future<std::int32_t> earlier;
    std::future<void> transaction;
    {
        // Held by hand, so that everything below is queued before the first of it runs.
        const DatabaseLockScope held = front.AcquireDatabase()->AcquireLock();
        earlier = front.InsertRecordAsync(std::make_shared<Note>()).share();
        transaction = front.RunAsTransactionAsync([earlier, this](RecordDatabase& database) {
            ASSERT_TRUE(ReadyBy(earlier, deadline_)) << "the earlier insert's result was held back";
            EXPECT_EQ(earlier.get(), 1);
            Note note;
            database.InsertRecord(note);
        });
        behind = QueueInserts(front, 3);
    }
    Await(std::move(transaction));
    for (auto& insert : behind) EXPECT_EQ(Await(std::move(insert)), 1);
    EXPECT_EQ(CountNotes(front), 5);
}

TEST_F(AsyncFrontResultTest, TransactionsWaitingAcrossFilesForEarlierOperationsAllFinish) {
    const AsyncRecordDatabase b = NotesFile("b.db");
    const AsyncRecordDatabase c = NotesFile("c.db");
    std::shared_future<std::int32_t> b1;
    std::shared_future<void> onC;
    std::future<void> nextOnB;
    std::vector<std::future<std::int32_t>> behind;
    {
        const DatabaseLockScope held = b.AcquireDatabase()->AcquireLock();
        b1 = b.InsertRecordAsync(std::make_shared<Note>()).share();
        // A transaction on c waits for b1; the next transaction on b waits for the one on c. Each
        // waits only for an operation on another file that was started before it.
        onC = c.RunAsTransactionAsync([b1, this](RecordDatabase& database) {
                   ASSERT_TRUE(ReadyBy(b1, deadline_)) << "b1's result was held back behind b's queue";
                   Note note;
                   database.InsertRecord(note);
               }).share();
        nextOnB = b.RunAsTransactionAsync([onC, this](RecordDatabase& database) {
            ASSERT_TRUE(ReadyBy(onC, deadline_)) << "the transaction on c never ended";
            onC.get();
            Note note;
            database.InsertRecord(note);
        });
        behind = QueueInserts(b, 3);
    }
    Await(std::move(nextOnB));
    asynctest::AwaitReady(onC);
    onC.get();
    for (auto& insert : behind) EXPECT_EQ(Await(std::move(insert)), 1);
    EXPECT_EQ(CountNotes(b), 5);
    EXPECT_EQ(CountNotes(c), 1);
}

TEST_F(AsyncFrontResultTest, AnOperationsResultArrivesWhileALongOperationQueuedBehindItRuns) {
    const AsyncRecordDatabase front = NotesFile("notes.db");
    std::promise<void> finishLong;
    std::future<std::int32_t> inserted;
    std::future<void> longOne;
    std::vector<std::future<std::int32_t>> behind;
    {
        const DatabaseLockScope held = front.AcquireDatabase()->AcquireLock();
        inserted = front.InsertRecordAsync(std::make_shared<Note>());
        longOne = front.RunAsTransactionAsync(
            [finished = finishLong.get_future().share(), this](RecordDatabase&) {
                EXPECT_TRUE(ReadyBy(finished, deadline_));
            });
        behind = QueueInserts(front, 3);
    }
    const bool arrived = ReadyBy(inserted, deadline_);
    const bool longStillRunning = longOne.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
    finishLong.set_value();
    EXPECT_TRUE(arrived) << "the insert's result waited for the operation queued behind it";
    EXPECT_TRUE(longStillRunning);
    EXPECT_EQ(Await(std::move(inserted)), 1);
    Await(std::move(longOne));
    for (auto& insert : behind) EXPECT_EQ(Await(std::move(insert)), 1);
}

}  // namespace
}  // namespace quillmere::mapping
