#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mapping/AsyncRecordDatabase.h"
#include "mapping/DatabaseLockScope.h"
#include "mapping/DatabasePool.h"
#include "mapping/MappingErrors.h"
#include "mapping/TaskScheduler.h"
#include "tests/mapping/AsyncTestSupport.h"

namespace quillmere::mapping {
namespace {

using asynctest::Await;
using asynctest::AwaitReady;
using asynctest::Note;

class AsyncConcurrencyTest : public asynctest::PooledDatabaseTest {
  protected:
    // A front for the named file, with its notes table made.
    AsyncRecordDatabase NotesFile(const std::string& name = "notes.db") const {
        AsyncRecordDatabase front(PathOf(name), false);
        Await(front.EnsureTablesAsync<Note>());
        return front;
    }
};

// Holds one database's lock through a transaction whose action waits until it is released; the
// action may write before it waits (SQLite's write lock is then held too) and after.
class BusyDatabase {
  public:
    using Action = std::function<void(RecordDatabase&)>;

    explicit BusyDatabase(const AsyncRecordDatabase& front, Action before = {}, Action after = {})
        : transaction_(front.RunAsTransactionAsync([this, before, after](RecordDatabase& database) {
              if (before) before(database);
              entered_.set_value();
              AwaitReady(release_.get_future(), "the release of the busy database");
              if (after) after(database);
          })) {
        AwaitReady(entered_.get_future(), "the busy transaction");
    }
    ~BusyDatabase() { Release(); }

    void Release() {
        if (released_) return;
        released_ = true;
        release_.set_value();
        Await(std::move(transaction_));
    }

  private:
    std::promise<void> entered_, release_;
    bool released_ = false;
    std::future<void> transaction_;
};

void InsertANote(RecordDatabase& database) {
    Note note;
    database.InsertRecord(note);
}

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
    BusyDatabase blocked(busy);

    EXPECT_EQ(Await(other.ExecuteSqlScalarAsync<std::int32_t>("select 42")), 42);
    blocked.Release();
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

    // An insert whose database is closed before it takes the lock runs on the file opened anew: none
    // fails, and none is lost.
    for (auto& task : work) EXPECT_EQ(Await(std::move(task)), 1);
    Await(std::move(closer));

    std::int32_t stored = 0;
    for (const auto& front : fronts)
        stored += Await(front.ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Notes"));
    EXPECT_EQ(stored, static_cast<std::int32_t>(work.size()));
}

TEST_F(AsyncConcurrencyTest, CloseAllLetsARunningTransactionFinishBeforeClosingItsDatabase) {
    const AsyncRecordDatabase front(PathOf(), false);
    Await(front.EnsureTablesAsync<Note>());
    const auto original = front.AcquireDatabase();

    BusyDatabase transaction(front, InsertANote, InsertANote);
    auto close = std::async(std::launch::async, [] { DatabasePool::Shared().CloseAll(); });
    // The close cannot end while the transaction holds the database; meanwhile the pool hands out
    // the database being closed, never a second connection to the file.
    EXPECT_EQ(close.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(front.AcquireDatabase(), original);
    transaction.Release();
    Await(std::move(close));
    EXPECT_FALSE(original->IsOpen());
    EXPECT_NE(front.AcquireDatabase(), original);
    EXPECT_EQ(Await(front.ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Notes")), 2);
}

TEST_F(AsyncConcurrencyTest, AnInsertStartedDuringCloseAllNeverMeetsASecondConnection) {
    const AsyncRecordDatabase front(PathOf(), false);
    Await(front.EnsureTablesAsync<Note>());
    const auto original = front.AcquireDatabase();

    // A transaction that has written holds SQLite's write lock on the file until it ends.
    BusyDatabase transaction(front, InsertANote);
    auto close = std::async(std::launch::async, [] { DatabasePool::Shared().CloseAll(); });
    // Let the close reach the database it waits for; a pool that had let go of the database by then
    // hands out a new connection from that moment on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (front.AcquireDatabase() == original && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();

    std::vector<std::future<std::int32_t>> inserts;
    for (int i = 0; i < 4; ++i) inserts.push_back(front.InsertRecordAsync(std::make_shared<Note>()));
    // An insert on a second connection would give up after its busy time-out (100 ms).
    inserts.front().wait_for(std::chrono::seconds(1));
    transaction.Release();
    Await(std::move(close));

    std::int32_t inserted = 0;
    for (auto& insert : inserts) {
        AwaitReady(insert);
        try {
            inserted += insert.get();
        } catch (const DatabaseException& e) {
            EXPECT_NE(e.ResultCode(), SqliteResultCode::Busy) << e.what();
            EXPECT_NE(e.ResultCode(), SqliteResultCode::Locked) << e.what();
        }
    }
    EXPECT_EQ(Await(front.ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Notes")), 1 + inserted);
}

TEST_F(AsyncConcurrencyTest, OperationsOnAnotherFileCompleteWhile64TasksWaitOnABusyOne) {
    const AsyncRecordDatabase busy = NotesFile("busy.db");
    const AsyncRecordDatabase other = NotesFile("other.db");

    BusyDatabase holder(busy);
    std::vector<std::future<std::int32_t>> waiting;
    for (int i = 0; i < 64; ++i) waiting.push_back(busy.InsertRecordAsync(std::make_shared<Note>()));
    // More operations than there are workers, each awaited before the next starts.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(Await(other.InsertRecordAsync(std::make_shared<Note>())), 1);

    holder.Release();
    for (auto& insert : waiting) EXPECT_EQ(Await(std::move(insert)), 1);
    EXPECT_EQ(Await(busy.ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Notes")), 64);
}

TEST_F(AsyncConcurrencyTest, ALockTakenByHandHoldsBackTheFilesOperationsInOrderWhileOthersGoOn) {
    const AsyncRecordDatabase busy = NotesFile("busy.db");
    const AsyncRecordDatabase other = NotesFile("other.db");

    const auto database = busy.AcquireDatabase();
    std::vector<std::future<std::int32_t>> held;
    {
        const DatabaseLockScope scope = database->AcquireLock();
        for (std::int32_t i = 0; i < 20; ++i) {
            auto note = std::make_shared<Note>();
            note->Count = i;
            held.push_back(busy.InsertRecordAsync(note));
        }
        for (int i = 0; i < 16; ++i) EXPECT_EQ(Await(other.InsertRecordAsync(std::make_shared<Note>())), 1);
        EXPECT_EQ(held.front().wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    }

    for (auto& insert : held) EXPECT_EQ(Await(std::move(insert)), 1);
    const auto stored = Await(busy.QueryRecordsAsync<Note>("select * from Notes order by Id"));
    ASSERT_EQ(stored.size(), 20u);
    for (std::int32_t i = 0; i < 20; ++i) EXPECT_EQ(stored[i].Count, i);  // in the order they were started
}

TEST_F(AsyncConcurrencyTest, ATransactionActionMayWaitForAnOperationOnAnotherFile) {
    const AsyncRecordDatabase first = NotesFile("first.db");
    const AsyncRecordDatabase second = NotesFile("second.db");

    std::vector<std::future<std::int32_t>> queued;
    Await(first.RunAsTransactionAsync([&](RecordDatabase& database) {
        // Work for this same file queued first, more of it than there are workers, must not hold
        // up the other file's operation.
        for (int i = 0; i < 64; ++i) queued.push_back(first.InsertRecordAsync(std::make_shared<Note>()));
        Note note;
        database.InsertRecord(note);
        EXPECT_EQ(Await(second.InsertRecordAsync(std::make_shared<Note>())), 1);
    }));

    for (auto& insert : queued) EXPECT_EQ(Await(std::move(insert)), 1);
    EXPECT_EQ(Await(first.ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Notes")), 65);
    EXPECT_EQ(Await(second.ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Notes")), 1);
}

TEST_F(AsyncConcurrencyTest, TransactionsWaitingForOtherFilesAllFinishWhenTheyOutnumberTheWorkers) {
    // Every worker waits in such an action, and as many again are queued behind them.
    const std::size_t count = 2 * TaskScheduler::Default().WorkerCount();
    std::vector<AsyncRecordDatabase> waiting, awaited;
    for (std::size_t i = 0; i < count; ++i) {
        waiting.push_back(NotesFile("waiting-" + std::to_string(i) + ".db"));
        awaited.push_back(NotesFile("awaited-" + std::to_string(i) + ".db"));
    }

    std::vector<std::future<void>> transactions;
    for (std::size_t i = 0; i < count; ++i) {
        transactions.push_back(waiting[i].RunAsTransactionAsync([&awaited, i](RecordDatabase& database) {
            InsertANote(database);
            EXPECT_EQ(Await(awaited[i].InsertRecordAsync(std::make_shared<Note>())), 1);
        }));
    }
    for (auto& transaction : transactions) Await(std::move(transaction));
    for (std::size_t i = 0; i < count; ++i) {
        for (const AsyncRecordDatabase* front : {&waiting[i], &awaited[i]})
            EXPECT_EQ(Await(front->ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Notes")), 1);
    }
}

TEST_F(AsyncConcurrencyTest, AReleasedLockGoesToTheWaitingOperationsBeforeAHolderThatTakesItBack) {
    const AsyncRecordDatabase busy = NotesFile("busy.db");
    const auto database = busy.AcquireDatabase();
    constexpr int Rounds = 3;
    for (int round = 0; round < Rounds; ++round) {
        DatabaseLockScope scope = database->AcquireLock();
        auto insert = busy.InsertRecordAsync(std::make_shared<Note>());
        ASSERT_TRUE(asynctest::Eventually([&] { return database->LockObject().QueueWaiting(); }));
        scope.Dispose();
        // Taken back at once: the insert that waited has the lock first and is done meanwhile.
        const DatabaseLockScope again = database->AcquireLock();
        ASSERT_EQ(insert.wait_for(asynctest::DeadlockLimit), std::future_status::ready) << "round " << round;
        EXPECT_EQ(insert.get(), 1);
    }
    EXPECT_EQ(Await(busy.ExecuteSqlScalarAsync<std::int32_t>("select count(*) from Notes")), Rounds);
}

TEST_F(AsyncConcurrencyTest, AnOperationsResultArrivesOnlyAfterItsLockIsReleased) {
    const AsyncRecordDatabase front = NotesFile();
    const auto database = front.AcquireDatabase();
    for (int i = 0; i < 50; ++i) {
        Await(front.InsertRecordAsync(std::make_shared<Note>()));
        const bool free = database->LockObject().try_lock();
        if (free) database->LockObject().unlock();
        ASSERT_TRUE(free) << "after operation " << i;
    }
}

TEST_F(AsyncConcurrencyTest, RecordsOfNeverWaitsForADatabasesLock) {
    const AsyncRecordDatabase first = NotesFile("first.db");
    const AsyncRecordDatabase second = NotesFile("second.db");
    Await(first.InsertRecordAsync(std::make_shared<Note>()));

    {
        // The caller gets its query while a task holds the database.
        BusyDatabase holder(first);
        const auto query = Await(std::async(std::launch::async, [&] { return first.RecordsOf<Note>(); }));
        holder.Release();
        EXPECT_EQ(Await(query.CountRowsAsync()), 1);
    }

    // Two actions, each holding its own database, ask for a query on the other's: neither waits.
    std::promise<void> firstEntered, secondEntered;
    std::shared_future<void> bothEntered[] = {firstEntered.get_future().share(),
                                              secondEntered.get_future().share()};
    auto crossing = [&bothEntered](std::promise<void>& entered, int other, const AsyncRecordDatabase& front) {
        return [&entered, &bothEntered, other, &front](RecordDatabase&) {
            entered.set_value();
            AwaitReady(bothEntered[other], "the other transaction");
            static_cast<void>(front.RecordsOf<Note>());
        };
    };
    auto one = first.RunAsTransactionAsync(crossing(firstEntered, 1, second));
    auto two = second.RunAsTransactionAsync(crossing(secondEntered, 0, first));
    Await(std::move(one));
    Await(std::move(two));
}

}  // namespace
}  // namespace quillmere::mapping
