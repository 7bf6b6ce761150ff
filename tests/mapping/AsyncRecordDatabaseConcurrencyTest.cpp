#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mapping/AsyncRecordDatabase.h"
#include "mapping/DatabasePool.h"
#include "mapping/MappingErrors.h"
#include "tests/mapping/AsyncTestSupport.h"

namespace quillmere::mapping {
namespace {

using asynctest::Await;
using asynctest::AwaitReady;
using asynctest::Note;

class AsyncConcurrencyTest : public asynctest::PooledDatabaseTest {};

TEST_F(AsyncConcurrencyTest, OperationsOnOneDatabaseFromManyTasksAreSerialisedAndAllComplete) {
    const AsyncRecordDatabase setup(PathOf(), false);
    Await(setup.EnsureTablesAsync<Note>());
    Await(setup.ExecuteSqlAsync("create table Counter (Value integer)"));
    Await(setup.ExecuteSqlAsync("insert into Counter values (0)"));

    constexpr int Rounds = 40;
    int unguarded = 0;  // touched only under the database's lock
    std::vector<std::future<void>> transactions;
    std::vector<std::future<std::int32_t>> inserts;
    for (int i = 0; i < Rounds; ++i) {
        // Fronts of their own on the same path share the one database and its lock.
        const AsyncRecordDatabase front(PathOf(), i % 2 == 0);
        // Two transactions at once on one database would fail to start; a read and write of the
        // counter that interleaved would lose an increment.
        transactions.push_back(front.RunAsTransactionAsync([&unguarded](RecordDatabase& database) {
            const auto value = database.ExecuteSqlScalar<std::int32_t>("select Value from Counter");
            database.ExecuteSql("update Counter set Value = ?", {value + 1});
            ++unguarded;
        }));
        inserts.push_back(front.InsertRecordAsync(std::make_shared<Note>()));
    }
    for (auto& transaction : transactions) Await(std::move(transaction));
    for (auto& insert : inserts) EXPECT_EQ(Await(std::move(insert)), 1);

    EXPECT_EQ(unguarded, Rounds);
    EXPECT_EQ(Await(setup.ExecuteSqlScalarAsync<std::int32_t>("select Value from Counter")), Rounds);
    EXPECT_EQ(Await(setup.ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Notes")), Rounds);
}

TEST_F(AsyncConcurrencyTest, OperationsOnOtherDatabasesRunWhileOneIsBusy) {
    const AsyncRecordDatabase busy(PathOf("busy.db"), false);
    const AsyncRecordDatabase other(PathOf("other.db"), false);
    std::promise<void> release;
    std::promise<void> entered;
    auto blocked = busy.RunAsTransactionAsync([&](RecordDatabase&) {
        entered.set_value();
        AwaitReady(release.get_future(), "the release of the busy database");
    });
    AwaitReady(entered.get_future());

    EXPECT_EQ(Await(other.ExecuteSqlScalarAsync<std::int32_t>("select 42")), 42);
    release.set_value();
    Await(std::move(blocked));
}

TEST_F(AsyncConcurrencyTest, CloseAllDuringRunningWorkNeitherCrashesNorDeadlocks) {
    const std::vector<AsyncRecordDatabase> fronts{{PathOf("a.db"), false}, {PathOf("b.db"), true}};
    for (const auto& front : fronts) Await(front.EnsureTablesAsync<Note>());

    std::vector<std::future<std::int32_t>> work;
    for (int i = 0; i < 60; ++i) {
        const AsyncRecordDatabase& front = fronts[i % fronts.size()];
        work.push_back(front.InsertRecordAsync(std::make_shared<Note>()));
        if (i % 10 == 0) DatabasePool::Shared().CloseAll();
    }
    auto closer = std::async(std::launch::async, [] {
        for (int i = 0; i < 5; ++i) DatabasePool::Shared().CloseAll();
    });

    std::int32_t inserted = 0;
    for (auto& task : work) {
        AwaitReady(task);
        try {
            inserted += task.get();
        } catch (const DatabaseException&) {
            // It obtained its database just before a close and found it closed: a clean failure.
        }
    }
    Await(std::move(closer));

    std::int32_t stored = 0;
    for (const auto& front : fronts)
        stored += Await(front.ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Notes"));
    EXPECT_EQ(stored, inserted);  // every insert that reported success is kept
}

TEST_F(AsyncConcurrencyTest, CloseAllLetsARunningTransactionFinishBeforeClosingItsDatabase) {
    const AsyncRecordDatabase front(PathOf(), false);
    Await(front.EnsureTablesAsync<Note>());
    const auto original = front.AcquireDatabase();

    std::promise<void> entered, closeTookThePool;
    auto transaction = front.RunAsTransactionAsync([&](RecordDatabase& database) {
        Note first;
        database.InsertRecord(first);
        entered.set_value();
        AwaitReady(closeTookThePool.get_future(), "the close");
        Note second;
        database.InsertRecord(second);
    });
    AwaitReady(entered.get_future());
    auto close = std::async(std::launch::async, [] { DatabasePool::Shared().CloseAll(); });
    // Once the pool hands out another object the close has taken the entries and now needs the
    // database's lock, which the transaction holds.
    const auto deadline = std::chrono::steady_clock::now() + asynctest::DeadlockLimit;
    while (front.AcquireDatabase() == original && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    closeTookThePool.set_value();
    EXPECT_NE(front.AcquireDatabase(), original) << "the close never took the pool's entries";

    Await(std::move(transaction));
    Await(std::move(close));
    EXPECT_FALSE(original->IsOpen());
    EXPECT_EQ(Await(front.ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Notes")), 2);
}

}  // namespace
}  // namespace quillmere::mapping
