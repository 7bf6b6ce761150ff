// Random schedules in which tasks fail, wait for tasks handed in before them and start tasks of
// their own, on the scheduler and on the asynchronous front, while the front's locks are taken by
// hand, its pool is closed, or the scheduler stops. Every task checks, as it starts, that the tasks
// queued before it on its queue are complete: a result is never held back behind the next task.
//
// Each wait inside a task is bounded by a deadline that the round shares: a task that would wait for
// ever gives up at the deadline and counts it, so a deadlock fails the test instead of hanging it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mapping/AsyncRecordDatabase.h"
#include "mapping/DatabaseLockScope.h"
#include "mapping/DatabasePool.h"
#include "mapping/MappingErrors.h"
#include "mapping/ScheduledTask.h"
#include "mapping/SerialTaskQueue.h"
#include "mapping/TaskScheduler.h"
#include "tests/mapping/AsyncTestSupport.h"

namespace quillmere::mapping {
namespace {

using asynctest::AwaitReady;
using asynctest::Note;
using asynctest::ReadyBy;
using Clock = std::chrono::steady_clock;

template <class Future>
bool ReadyNow(const Future& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// What a failing task throws: nothing a worker frees behind the reader's back.
struct TaskFailed {
    int Index;
};

// What the tasks of a round saw.
struct Findings {
    std::atomic<int> StartedBeforeAnEarlierResult{0};
    std::atomic<int> WaitsThatNeverEnded{0};
};

// One random task of a scheduler round.
struct PlannedTask {
    int Queue = 0;  // the number of queues for a free task
    bool Fails = false;
};

// Hands in `count` random tasks: each waits for the gate, then for up to two tasks handed in before
// it (on any queue, failed or not), sometimes starts a task of its own and waits for it, and
// sometimes fails. Returns the futures; `plan` says what each task was.
std::vector<std::shared_future<int>> HandInRandomTasks(TaskScheduler& scheduler,
                                                       const std::vector<SerialTaskQueue>& queues,
                                                       std::mt19937& random, int count,
                                                       std::shared_future<void> gate,
                                                       Clock::time_point deadline, Findings& findings,
                                                       std::vector<PlannedTask>& plan) {
    std::vector<std::shared_future<int>> results;
    for (int i = 0; i < count; ++i) {
        PlannedTask planned;
        planned.Queue = static_cast<int>(random() % (queues.size() + 1));
        planned.Fails = random() % 4 == 0;
        std::vector<std::shared_future<int>> earlierOnQueue;
        if (planned.Queue < static_cast<int>(queues.size()))
            for (int j = 0; j < i; ++j)
                if (plan[static_cast<std::size_t>(j)].Queue == planned.Queue)
                    earlierOnQueue.push_back(results[static_cast<std::size_t>(j)]);
        std::vector<std::shared_future<int>> awaited;
        const int waits = i == 0 ? 0 : static_cast<int>(random() % 3);
        for (int w = 0; w < waits; ++w) awaited.push_back(results[random() % results.size()]);
        const int nested = static_cast<int>(random() % 6);  // 0: on a queue of its own, 1: free

        auto body = [&scheduler, &findings, earlierOnQueue, awaited, gate, deadline, nested, i,
                     fails = planned.Fails]() -> int {
            for (const auto& earlier : earlierOnQueue)
                if (!ReadyNow(earlier)) ++findings.StartedBeforeAnEarlierResult;
            if (!ReadyBy(gate, deadline)) ++findings.WaitsThatNeverEnded;
            for (const auto& other : awaited)
                if (!ReadyBy(other, deadline)) ++findings.WaitsThatNeverEnded;
            if (nested <= 1) {
                auto inner = nested == 0 ? scheduler.NewQueue().Run([i] { return i; })
                                         : scheduler.Run([i] { return i; });
                if (!ReadyBy(inner, deadline)) ++findings.WaitsThatNeverEnded;
            }
            if (fails) throw TaskFailed{i};
            return i;
        };
        results.push_back(planned.Queue < static_cast<int>(queues.size())
                              ? queues[static_cast<std::size_t>(planned.Queue)].Run(std::move(body)).share()
                              : scheduler.Run(std::move(body)).share());
        plan.push_back(planned);
    }
    return results;
}

enum class Outcome { Value, Failed, Cancelled, Wrong };

Outcome OutcomeOf(const std::shared_future<int>& result, int index) {
    try {
        return result.get() == index ? Outcome::Value : Outcome::Wrong;
    } catch (const TaskFailed& failed) {
        return failed.Index == index ? Outcome::Failed : Outcome::Wrong;
    } catch (const InvalidOperationError& e) {
        return std::string(e.what()) == TaskCancelledMessage ? Outcome::Cancelled : Outcome::Wrong;
    }
}

TaskSchedulerLimits QuickToShrink() {
    TaskSchedulerLimits limits;
    limits.AddedWorkerIdle = std::chrono::milliseconds(50);
    return limits;
}

TEST(AsyncStressTest, RandomTasksThatFailWaitAndStartOthersAllEndWithTheirQueuesInOrder) {
    constexpr int Rounds = 16;
    constexpr int TasksPerRound = 64;
    TaskScheduler scheduler(2, QuickToShrink());
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::mt19937 random(static_cast<std::mt19937::result_type>(1000 + round));
        std::vector<SerialTaskQueue> queues;
        for (int q = 0; q < 3; ++q) queues.push_back(scheduler.NewQueue());
        std::promise<void> gate;
        Findings findings;
        std::vector<PlannedTask> plan;
        const auto results =
            HandInRandomTasks(scheduler, queues, random, TasksPerRound, gate.get_future().share(),
                              Clock::now() + asynctest::DeadlockLimit, findings, plan);
        gate.set_value();
        for (int i = 0; i < TasksPerRound; ++i) {
            const auto& result = results[static_cast<std::size_t>(i)];
            AwaitReady(result);
            EXPECT_EQ(OutcomeOf(result, i),
                      plan[static_cast<std::size_t>(i)].Fails ? Outcome::Failed : Outcome::Value)
                << "task " << i;
        }
        EXPECT_EQ(findings.StartedBeforeAnEarlierResult.load(), 0);
        EXPECT_EQ(findings.WaitsThatNeverEnded.load(), 0);
    }
}

TEST(AsyncStressTest, StopEndsEveryTaskWhileTasksWaitForEachOther) {
    constexpr int Rounds = 8;
    constexpr int TasksPerRound = 48;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::mt19937 random(static_cast<std::mt19937::result_type>(2000 + round));
        TaskScheduler scheduler(2, QuickToShrink());
        std::vector<SerialTaskQueue> queues;
        for (int q = 0; q < 3; ++q) queues.push_back(scheduler.NewQueue());
        std::promise<void> gate;
        Findings findings;
        std::vector<PlannedTask> plan;
        const auto results =
            HandInRandomTasks(scheduler, queues, random, TasksPerRound, gate.get_future().share(),
                              Clock::now() + asynctest::DeadlockLimit, findings, plan);

        // The tasks that started wait at the gate, the others are queued, while the stop begins.
        auto stop = std::async(std::launch::async, [&scheduler] { scheduler.Stop(); });
        ASSERT_TRUE(asynctest::Eventually([&] { return scheduler.Stopped(); }));
        gate.set_value();
        AwaitReady(stop, "the stop");

        std::vector<char> cancelledOnQueue(queues.size(), 0);
        for (int i = 0; i < TasksPerRound; ++i) {
            const auto& result = results[static_cast<std::size_t>(i)];
            ASSERT_TRUE(ReadyNow(result)) << "task " << i << " was left without a result by the stop";
            const Outcome outcome = OutcomeOf(result, i);
            EXPECT_NE(outcome, Outcome::Wrong) << "task " << i;
            const PlannedTask& planned = plan[static_cast<std::size_t>(i)];
            if (planned.Queue == static_cast<int>(queues.size())) continue;
            // A queue's tasks end in its order: none runs after one queued before it was cancelled.
            char& cancelled = cancelledOnQueue[static_cast<std::size_t>(planned.Queue)];
            if (cancelled != 0) {
                EXPECT_EQ(outcome, Outcome::Cancelled) << "task " << i << " ran after a cancelled one";
            }
            if (outcome == Outcome::Cancelled) cancelled = 1;
        }
        EXPECT_EQ(findings.StartedBeforeAnEarlierResult.load(), 0);
        EXPECT_EQ(findings.WaitsThatNeverEnded.load(), 0);
    }
}

// ---- The asynchronous front ----

// An operation started on a file, whatever its result's type.
struct StartedOperation {
    std::size_t File = 0;
    std::shared_future<std::int32_t> Count;  // operations with a result
    std::shared_future<void> Done;           // transactions

    bool EndedBy(Clock::time_point deadline) const {
        return Count.valid() ? Count.wait_until(deadline) == std::future_status::ready
                             : Done.wait_until(deadline) == std::future_status::ready;
    }
};

// What a transaction's action throws to be rolled back.
struct ActionFailed {};

class AsyncFrontStressTest : public asynctest::PooledDatabaseTest {
  protected:
    static constexpr std::size_t FileCount = 3;

    void SetUp() override {
        for (std::size_t f = 0; f < FileCount; ++f) {
            fronts_.emplace_back(PathOf("file-" + std::to_string(f) + ".db"), false);
            asynctest::Await(fronts_.back().EnsureTablesAsync<Note>());
        }
    }

    // Takes a random file's lock by hand for a moment, or closes the pool, now and then, until
    // stopped; never waits for a task meanwhile.
    std::thread Disturb(std::atomic<bool>& stop, unsigned seed) {
        return std::thread([this, &stop, seed] {
            std::mt19937 random(seed);
            while (!stop.load()) {
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
                if (random() % 4 == 0) {
                    DatabasePool::Shared().CloseAll();
                    continue;
                }
                const auto database = fronts_[random() % FileCount].AcquireDatabase();
                const DatabaseLockScope held = database->AcquireLock();
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
            }
        });
    }

    std::int32_t StoredNotes(std::size_t file) const {
        return asynctest::Await(
            fronts_[file].ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Notes"));
    }

    std::vector<AsyncRecordDatabase> fronts_;
};

// Operations of every kind on three files, started in a random order while the files' locks are
// held by hand (so that they pile up) and, afterwards, while another thread takes the locks by hand
// and closes the pool. Transactions check that the operations started before them on their file are
// complete, and wait for earlier operations on any file.
TEST_F(AsyncFrontStressTest, RandomOperationsWithLocksTakenByHandAndClosesAllEndAndAllAreStored) {
    constexpr int Rounds = 4;
    constexpr int OperationsPerRound = 60;
    std::vector<std::int32_t> expected(FileCount);
    for (std::size_t f = 0; f < FileCount; ++f) expected[f] = StoredNotes(f);

    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::mt19937 random(static_cast<std::mt19937::result_type>(3000 + round));
        const Clock::time_point deadline = Clock::now() + asynctest::DeadlockLimit;
        Findings findings;
        std::atomic<bool> stopDisturbing{false};
        std::thread disturber;

        std::vector<StartedOperation> started;
        std::vector<std::shared_future<std::int32_t>> inserts, failing, queries;
        // Inserts started by the front form's actions, handed out once the action has run.
        std::vector<std::shared_future<std::shared_future<std::int32_t>>> nested;
        std::vector<std::pair<std::shared_future<void>, bool>> transactions;  // and whether it fails
        {
            std::vector<DatabaseLockScope> held;
            for (const AsyncRecordDatabase& front : fronts_)
                held.push_back(front.AcquireDatabase()->AcquireLock());
            for (int i = 0; i < OperationsPerRound; ++i) {
                if (i == OperationsPerRound / 2) {
                    held.clear();
                    disturber = Disturb(stopDisturbing, static_cast<unsigned>(round));
                }
                // Spread over time, so that operations start during closes and while locks are held.
                if (i > OperationsPerRound / 2)
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
                const std::size_t file = random() % FileCount;
                const AsyncRecordDatabase& front = fronts_[file];
                std::vector<std::shared_future<std::int32_t>> earlierCounts;
                std::vector<std::shared_future<void>> earlierDone;
                for (const StartedOperation& operation : started) {
                    if (operation.File != file) continue;
                    if (operation.Count.valid())
                        earlierCounts.push_back(operation.Count);
                    else
                        earlierDone.push_back(operation.Done);
                }
                std::vector<StartedOperation> awaited;
                const int waits = started.empty() ? 0 : static_cast<int>(random() % 3);
                for (int w = 0; w < waits; ++w) awaited.push_back(started[random() % started.size()]);
                // Run first in every action: what was started before it on its file is complete.
                auto check = [&findings, earlierCounts, earlierDone, awaited, deadline] {
                    for (const auto& earlier : earlierCounts)
                        if (!ReadyNow(earlier)) ++findings.StartedBeforeAnEarlierResult;
                    for (const auto& earlier : earlierDone)
                        if (!ReadyNow(earlier)) ++findings.StartedBeforeAnEarlierResult;
                    for (const StartedOperation& other : awaited)
                        if (!other.EndedBy(deadline)) ++findings.WaitsThatNeverEnded;
                };

                StartedOperation operation;
                operation.File = file;
                switch (random() % 5) {
                    case 0:
                        operation.Count = front.InsertRecordAsync(std::make_shared<Note>()).share();
                        inserts.push_back(operation.Count);
                        ++expected[file];
                        break;
                    case 1:
                        operation.Count = front.ExecuteSqlAsync("insert into Missing values (1)").share();
                        failing.push_back(operation.Count);
                        break;
                    case 2: {
                        const bool fails = random() % 3 == 0;
                        operation.Done = front
                                             .RunAsTransactionAsync([check, fails](RecordDatabase& database) {
                                                 check();
                                                 Note note;
                                                 database.InsertRecord(note);
                                                 if (fails) throw ActionFailed{};
                                             })
                                             .share();
                        transactions.emplace_back(operation.Done, fails);
                        if (!fails) ++expected[file];
                        break;
                    }
                    case 3: {
                        auto handOut = std::make_shared<std::promise<std::shared_future<std::int32_t>>>();
                        nested.push_back(handOut->get_future().share());
                        operation.Done =
                            front
                                .RunAsTransactionAsync([check, handOut](const AsyncRecordDatabase& self) {
                                    check();
                                    handOut->set_value(
                                        self.InsertRecordAsync(std::make_shared<Note>()).share());
                                })
                                .share();
                        transactions.emplace_back(operation.Done, false);
                        ++expected[file];
                        break;
                    }
                    default:
                        operation.Count = front.RecordsOf<Note>().CountRowsAsync().share();
                        queries.push_back(operation.Count);
                        break;
                }
                started.push_back(std::move(operation));
            }
        }

        for (const auto& insert : inserts) {
            AwaitReady(insert);
            EXPECT_EQ(insert.get(), 1);
        }
        for (const auto& failed : failing) {
            AwaitReady(failed);
            EXPECT_THROW(failed.get(), DatabaseException);
        }
        for (const auto& [transaction, fails] : transactions) {
            AwaitReady(transaction);
            if (fails)
                EXPECT_THROW(transaction.get(), ActionFailed);
            else
                EXPECT_NO_THROW(transaction.get());
        }
        for (const auto& handOut : nested) {
            AwaitReady(handOut);
            AwaitReady(handOut.get());
            EXPECT_EQ(handOut.get().get(), 1);
        }
        for (const auto& query : queries) {
            // A query built just before a close runs on the closed database and fails as that does.
            AwaitReady(query);
            try {
                EXPECT_GE(query.get(), 0);
            } catch (const DatabaseException&) {
            }
        }
        stopDisturbing.store(true);
        disturber.join();
        EXPECT_EQ(findings.StartedBeforeAnEarlierResult.load(), 0);
        EXPECT_EQ(findings.WaitsThatNeverEnded.load(), 0);
        for (std::size_t f = 0; f < FileCount; ++f) EXPECT_EQ(StoredNotes(f), expected[f]) << "file " << f;
    }
}

}  // namespace
}  // namespace quillmere::mapping
