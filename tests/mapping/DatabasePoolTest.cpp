/*
 * Exercises a pool that hands out one shared database per key text, opens it on first request and
 * forgets it when everything is closed. The tests compare the pointers that Acquire returns to
 * tell a reused database from a newly opened one. Lock ownership is probed from a second thread
 * while the test's own thread holds or has released a scope. Concurrent work runs through
 * std::async and is collected with Await, with promises fixing the order where a test depends on
 * it.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mapping/DatabaseLockScope.h"
#include "mapping/DatabasePool.h"
#include "mapping/DatabaseSource.h"
#include "mapping/LockableRecordDatabase.h"
#include "mapping/MappingErrors.h"
#include "tests/mapping/AsyncTestSupport.h"
#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using asynctest::Await;
using asynctest::PooledDatabaseTest;

constexpr std::int32_t ReadWriteCreate = 6;
constexpr std::int32_t ReadOnly = 1;

// Whether another thread could take the lock right now.
bool FreeForOtherThreads(DatabaseLock& lock) {
    // The attempt needs a thread of its own: the lock is re-entrant, so try_lock on the holder's
    // thread would succeed and hide that it is held. Waiting for the result here also keeps the
    // captured reference valid.
    return Await(std::async(std::launch::async, [&lock] {
        if (!lock.try_lock()) return false;
        lock.unlock();
        return true;
    }));
}

class DatabasePoolTest : public PooledDatabaseTest {
  protected:
    DatabasePool pool_;
};

TEST_F(DatabasePoolTest, OneKeySharesOneDatabaseOpenedAsTheFirstRequestAsked) {
    const DatabaseSource first(PathOf(), true);
    EXPECT_EQ(first.Key, PathOf());
    EXPECT_EQ(first.FilePath, PathOf());

    const auto database = pool_.Acquire(first, ReadWriteCreate);
    // Differs from the first request in both the date flag and the open flags, so only the equal
    // path can make the two match.
    const auto again = pool_.Acquire(DatabaseSource(PathOf(), false), ReadOnly);

    EXPECT_EQ(again, database);
    EXPECT_TRUE(again->DatesAsTicks());
    // Opened read-write by the first request, whatever the second asked for.
    EXPECT_NO_THROW(again->ExecuteSql("create table T (A integer)"));
}

TEST_F(DatabasePoolTest, TextsThatNameOneFileDifferentlyAreDifferentKeysWithTheirOwnLocks) {
    std::filesystem::create_directories(folder_.Path() / "sub");
    const std::string path = PathOf("sub/x.db");
    const std::string variants[] = {
        PathOf("sub//x.db"), std::filesystem::relative(path).string(),
        PathOf("SUB/x.db"),  // a folder of its own on a case-sensitive file system
    };
    // On a file system that ignores case this finds the existing folder and changes nothing;
    // elsewhere the third variant needs it to open.
    std::filesystem::create_directories(folder_.Path() / "SUB");
    const auto original = pool_.Acquire(DatabaseSource(path, false), ReadWriteCreate);
    // Held throughout the loop, so a variant that shared this lock would still look taken after
    // its own scope is disposed.
    DatabaseLockScope held = original->AcquireLock();

    for (const std::string& variant : variants) {
        SCOPED_TRACE(variant);
        const auto other = pool_.Acquire(DatabaseSource(variant, false), ReadWriteCreate);
        EXPECT_NE(other, original);
        DatabaseLockScope otherScope = other->AcquireLock();
        EXPECT_FALSE(FreeForOtherThreads(otherScope.Lock()));
        otherScope.Dispose();
        EXPECT_TRUE(FreeForOtherThreads(otherScope.Lock()));
    }
    EXPECT_FALSE(FreeForOtherThreads(held.Lock()));
}

TEST_F(DatabasePoolTest, CloseAllClosesEveryDatabaseOnceAndTheNextRequestOpensAnew) {
    pool_.CloseAll();  // an empty pool: nothing to do

    const DatabaseSource source(PathOf(), false);
    const auto first = pool_.Acquire(source, ReadWriteCreate);
    const auto second = pool_.Acquire(DatabaseSource(PathOf("second.db"), false), ReadWriteCreate);
    first->ExecuteSql("create table T (A integer)");

    pool_.OnAppSuspended();
    EXPECT_FALSE(first->IsOpen());
    EXPECT_FALSE(second->IsOpen());
    pool_.OnAppSuspended();  // finds the pool empty

    // The closed object stays usable as an object and fails as a closed database does.
    EXPECT_THROW(first->ExecuteSql("insert into T values (1)"), DatabaseException);
    const auto reopened = pool_.Acquire(source, ReadWriteCreate);
    // The test still owns the closed object, so a new database cannot reuse its address and the
    // pointer comparison is meaningful.
    EXPECT_NE(reopened, first);
    EXPECT_TRUE(reopened->IsOpen());
    // The table was created before the suspension, so the one inserted row also shows that the
    // same file was opened again.
    EXPECT_EQ(reopened->ExecuteSql("insert into T values (1)"), 1);
}

TEST_F(DatabasePoolTest, AFailedOpenKeepsNothingAndTheNextRequestTriesAgain) {
    // Gives the pool an entry before the failure, so the last check can show that a failed open
    // leaves other databases in place.
    const auto other = pool_.Acquire(DatabaseSource(PathOf(), false), ReadWriteCreate);
    const DatabaseSource missingFolder(PathOf("missing/x.db"), false);

    const auto failure =
        testing::Thrown<DatabaseException>([&] { pool_.Acquire(missingFolder, ReadWriteCreate); });
    // SQLite creates a missing file but not a missing folder, even when opened with the create
    // flag.
    EXPECT_EQ(failure.ResultCode(), SqliteResultCode::CantOpen);

    std::filesystem::create_directories(folder_.Path() / "missing");
    const auto opened = pool_.Acquire(missingFolder, ReadWriteCreate);
    EXPECT_TRUE(opened->IsOpen());
    EXPECT_EQ(pool_.Acquire(DatabaseSource(PathOf(), false), ReadWriteCreate), other);
}

TEST_F(DatabasePoolTest, AFailingCloseStillClosesTheOthersAndPassesOn) {
    const auto blocked = pool_.Acquire(DatabaseSource(PathOf("blocked.db"), false), ReadWriteCreate);
    const auto plain = pool_.Acquire(DatabaseSource(PathOf("plain.db"), false), ReadWriteCreate);
    // A statement the layer does not know of keeps SQLite from closing the connection.
    sqlite3* const connection = blocked->Handle();
    sqlite3_stmt* statement = nullptr;
    // Prepared directly on the handle, so the database object has no record of it and cannot
    // finalize it before closing.
    ASSERT_EQ(sqlite3_prepare_v2(connection, "select 1", -1, &statement, nullptr), SQLITE_OK);

    const auto failure = testing::Thrown<DatabaseException>([&] { pool_.CloseAll(); });
    EXPECT_EQ(failure.ResultCode(), SqliteResultCode::Busy);
    EXPECT_FALSE(plain->IsOpen());
    // The close reported Busy, yet the object counts as closed and the pool has dropped it, as the
    // fresh database below shows.
    EXPECT_FALSE(blocked->IsOpen());
    EXPECT_NE(pool_.Acquire(DatabaseSource(PathOf("blocked.db"), false), ReadWriteCreate), blocked);

    // The connection closes with its last statement; nothing is left to close by hand.
    sqlite3_finalize(statement);
}

TEST_F(DatabasePoolTest, ConcurrentFirstRequestsOpenOneDatabase) {
    const DatabaseSource source(PathOf(), false);
    std::vector<std::future<std::shared_ptr<LockableRecordDatabase>>> requests;
    for (int i = 0; i < 8; ++i)
        requests.push_back(
            std::async(std::launch::async, [&] { return pool_.Acquire(source, ReadWriteCreate); }));
    std::set<LockableRecordDatabase*> opened;
    // The raw pointers serve only as identities: eight requests that share one database leave a
    // single element in the set.
    for (auto& request : requests) opened.insert(Await(std::move(request)).get());
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(DatabasePoolTest, ADatabasesLockSerialisesThreadsAndIsReentrant) {
    const auto database = pool_.Acquire(DatabaseSource(PathOf(), false), ReadWriteCreate);
    constexpr int Threads = 4;
    constexpr int Rounds = 200;
    int counter = 0;  // guarded only by the database's lock
    std::vector<std::future<void>> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.push_back(std::async(std::launch::async, [&] {
            for (int i = 0; i < Rounds; ++i) {
                DatabaseLockScope outer = database->AcquireLock();
                DatabaseLockScope inner = database->AcquireLock();  // the same thread again
                // Reading, yielding and then writing invites a lost update: without the lock two
                // threads could both read 5 and both write 6. With it, 4 threads of 200 rounds end
                // at exactly 800.
                const int seen = counter;
                std::this_thread::yield();
                counter = seen + 1;
            }
        }));
    }
    for (auto& worker : workers) Await(std::move(worker));
    EXPECT_EQ(counter, Threads * Rounds);

    DatabaseLockScope scope = database->AcquireLock();
    EXPECT_TRUE(scope.HoldsLock());
    EXPECT_FALSE(FreeForOtherThreads(scope.Lock()));
    scope.Dispose();
    scope.Dispose();  // a second release does nothing
    EXPECT_FALSE(scope.HoldsLock());
    EXPECT_TRUE(FreeForOtherThreads(scope.Lock()));
}

TEST_F(DatabasePoolTest, CloseAllWaitsForWorkHoldingTheLockAndNeverDeadlocksWithIt) {
    const DatabaseSource source(PathOf(), false);
    const auto database = pool_.Acquire(source, ReadWriteCreate);
    database->ExecuteSql("create table T (A integer)");

    // These two signals make sure the worker holds the lock inside an open transaction before the
    // close begins, and that it carries on only once the closing thread is about to call CloseAll.
    std::promise<void> workHoldsLock, closeStarted;
    auto work = std::async(std::launch::async, [&] {
        DatabaseLockScope scope = database->AcquireLock();
        database->StartTransaction();
        database->ExecuteSql("insert into T values (1)");
        workHoldsLock.set_value();
        asynctest::AwaitReady(closeStarted.get_future());
        // Holding the database's lock while asking the pool must not wait for the close.
        pool_.Acquire(source, ReadWriteCreate);
        database->ExecuteSql("insert into T values (2)");
        database->CommitTransaction();
    });
    auto close = std::async(std::launch::async, [&] {
        asynctest::AwaitReady(workHoldsLock.get_future());
        // Signalled before the call, because CloseAll waits for the worker's lock while the worker
        // waits for this signal; the other order would deadlock.
        closeStarted.set_value();
        pool_.CloseAll();
    });

    Await(std::move(close));
    Await(std::move(work));  // fails here had the close cut into the work
    EXPECT_FALSE(database->IsOpen());
    // Timing decides whether the worker's Acquire met the old database or opened another; emptying
    // the pool again makes the next request open the file anew either way.
    pool_.CloseAll();
    const auto reopened = pool_.Acquire(source, ReadWriteCreate);
    // Two rows mean that the inserts made before and after the close was requested were committed
    // together.
    EXPECT_EQ(reopened->ExecuteSqlScalar<std::int32_t>("select count(*) from T"), 2);
}

}  // namespace
}  // namespace quillmere::mapping
