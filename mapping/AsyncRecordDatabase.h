#pragma once

// The operations of RecordDatabase offered as tasks. A front names a database file instead of
// holding an open one: each operation, when its task runs on a worker thread, obtains the pooled
// database for the file (DatabasePool::Shared, opening it on first use), holds that database's lock
// for the whole synchronous call, and releases it on every path before the future is completed, so
// that a caller woken by the result finds the lock free; the future is complete before the file's
// next operation starts. Fronts with the same path text share one database, one lock and one serial
// queue; the first to reach the pool decides the open flags and dates choice. Operations on one file run one at a time, in the order they were started,
// on whichever worker is free; operations on different files run side by side. No worker ever waits
// for a database: while a caller holds a database's lock by hand, that file's operations wait in
// their queue, and the others go on; the caller's release hands the lock to them at once.
//
// A call returns at once and never throws: every failure, the failure to open the file included,
// arrives through the future, which rethrows the very exception object the operation threw.
//
// Records handed to a write are shared with the caller, so that a generated key reaches the
// caller's object; the caller must leave them alone until the future is ready.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mapping/AsyncRecordQuery.h"
#include "mapping/DatabaseLockScope.h"
#include "mapping/DatabasePool.h"
#include "mapping/DatabaseSource.h"
#include "mapping/DatabaseTask.h"
#include "mapping/LockableRecordDatabase.h"
#include "mapping/MappingErrors.h"
#include "mapping/QueryExpression.h"
#include "mapping/RecordDatabase.h"
#include "mapping/RecordDescription.h"
#include "mapping/RecordTableMap.h"
#include "mapping/SerialTaskQueue.h"
#include "mapping/TableCreationReport.h"
#include "mapping/Value.h"
#include "mapping/ValueTypes.h"

namespace quillmere::mapping {

class AsyncRecordDatabase {
  public:
    using RecordTypeList = std::vector<std::reference_wrapper<const RecordDescription>>;
    using FrontAction = std::function<void(const AsyncRecordDatabase&)>;
    using DatabaseAction = std::function<void(RecordDatabase&)>;

    // Neither constructor opens or checks anything. Read-write and create when missing by default.
    AsyncRecordDatabase(std::string path, bool datesAsTicks);
    AsyncRecordDatabase(std::string path, std::int32_t openFlags, bool datesAsTicks);

    const DatabaseSource& Source() const { return target_->Source; }
    std::int32_t OpenFlags() const { return target_->OpenFlags; }

    // The pooled database for this front's file, opened on first use; shared with the pool.
    std::shared_ptr<LockableRecordDatabase> AcquireDatabase() const;

    // ---- Schema ----
    // EnsureTable for each type in order (no mapping options); stops at the first failure, keeping
    // the tables made before it.
    std::future<TableCreationReport> EnsureTablesAsync(RecordTypeList recordTypes) const;
    // The same for one to five types given as type parameters, in their order.
    template <DescribedRecord... T>
    std::future<TableCreationReport> EnsureTablesAsync() const {
        static_assert(sizeof...(T) >= 1 && sizeof...(T) <= 5, "one to five record types");
        return EnsureTablesAsync(RecordTypeList{T::Describe()...});
    }
    template <DescribedRecord T>
    std::future<std::int32_t> DropRecordTableAsync() const {
        return Start([](RecordDatabase& database) { return database.DropRecordTable<T>(); });
    }

    // ---- Record writes and look-ups (a null record is no record: 0 rows) ----
    template <DescribedRecord T>
    std::future<std::int32_t> InsertRecordAsync(std::shared_ptr<T> record) const {
        return Start([record = std::move(record)](RecordDatabase& database) {
            return record ? database.InsertRecord(*record)
                          : database.InsertRecord(RecordRef(), T::Describe());
        });
    }
    template <DescribedRecord T>
    std::future<std::int32_t> UpdateRecordAsync(std::shared_ptr<T> record) const {
        return Start([record = std::move(record)](RecordDatabase& database) {
            return record ? database.UpdateRecord(*record)
                          : database.UpdateRecord(ConstRecordRef(), T::Describe());
        });
    }
    template <DescribedRecord T>
    std::future<std::int32_t> DeleteRecordAsync(std::shared_ptr<T> record) const {
        return Start([record = std::move(record)](RecordDatabase& database) {
            return record ? database.DeleteRecord(*record) : database.DeleteRecord(ConstRecordRef());
        });
    }
    // InvalidOperationError when no record has the key.
    template <DescribedRecord T>
    std::future<T> GetByKeyAsync(Value key) const {
        return Start([key = std::move(key)](RecordDatabase& database) { return database.GetByKey<T>(key); });
    }
    template <DescribedRecord T>
    std::future<std::optional<T>> FindByKeyAsync(Value key) const {
        return Start([key = std::move(key)](RecordDatabase& database) { return database.FindByKey<T>(key); });
    }
    // InvalidOperationError when no record matches.
    template <DescribedRecord T>
    std::future<T> GetFirstMatchAsync(ExpressionPtr predicate) const {
        return Start([predicate = std::move(predicate)](RecordDatabase& database) {
            return database.GetFirstMatch<T>(predicate);
        });
    }
    template <DescribedRecord T>
    std::future<std::optional<T>> FindFirstMatchAsync(ExpressionPtr predicate) const {
        return Start([predicate = std::move(predicate)](RecordDatabase& database) {
            return database.FindFirstMatch<T>(predicate);
        });
    }
    // All records in one savepoint. `records` is a range of records of one described type;
    // ArgumentError (records) for a null pointer.
    template <class Range>
    std::future<std::int32_t> InsertManyAsync(std::shared_ptr<Range> records) const {
        return Start([records = std::move(records)](RecordDatabase& database) {
            return database.InsertMany(RequireRecords(records));
        });
    }
    template <class Range>
    std::future<std::int32_t> UpdateManyAsync(std::shared_ptr<Range> records) const {
        return Start([records = std::move(records)](RecordDatabase& database) {
            return database.UpdateMany(RequireRecords(records));
        });
    }

    // ---- SQL text ----
    std::future<std::int32_t> ExecuteSqlAsync(std::string sql, std::vector<Value> args = {}) const;
    // The first column of the first row as T. Unlike RecordDatabase::ExecuteSqlScalar it is never
    // timed, whatever MeasureTime says.
    template <MappableValueType T>
    std::future<T> ExecuteSqlScalarAsync(std::string sql, std::vector<Value> args = {}) const {
        return Start([sql = std::move(sql), args = std::move(args)](RecordDatabase& database) {
            return database.BuildStatement(sql, args)->template ReadScalar<T>();
        });
    }
    template <DescribedRecord T>
    std::future<std::vector<T>> QueryRecordsAsync(std::string sql, std::vector<Value> args = {}) const {
        return Start([sql = std::move(sql), args = std::move(args)](RecordDatabase& database) {
            return database.QueryRecords<T>(sql, args);
        });
    }

    // ---- Transactions ----
    // Starts the transaction, runs the action, commits; when the action or the commit throws, rolls
    // back and rethrows that very exception (a failing rollback's exception leaves instead). A
    // failing start leaves at once, with nothing rolled back. The action runs on the worker that
    // holds the database's lock: operations it starts through a front for the same file wait for
    // the transaction to end and are not part of it, so it must never wait for them. It may wait
    // for operations on other files, and for operations on this file started before the
    // transaction (their results are complete before it starts), however many actions wait so at
    // once: it keeps its worker meanwhile, and the scheduler adds workers while every worker waits
    // (see TaskScheduler). What it waits for must not itself wait, directly or through the
    // operations queued before it on its file, for this transaction or for an operation started
    // after it on this file: such a circle never ends. The front form receives a front for the
    // same file; the database form receives the pooled database, on which work is part of the
    // transaction.
    std::future<void> RunAsTransactionAsync(FrontAction action) const;
    std::future<void> RunAsTransactionAsync(DatabaseAction action) const;

    // ---- Typed queries ----
    // A query over T's table, built at once in the caller's thread (not a task): opening the file
    // and mapping T may throw here. It never waits for the database's lock: the query reads through
    // a table map of its own, since the database's map cache belongs to the tasks running on it. The
    // query keeps its database object; after DatabasePool::CloseAll its tasks fail as work on a
    // closed database does, and a query obtained afresh works again.
    template <DescribedRecord T>
    AsyncRecordQuery<T> RecordsOf() const {
        std::shared_ptr<LockableRecordDatabase> database = AcquireDatabase();
        auto map = std::make_shared<const RecordTableMap>(T::Describe(), MappingOptions::None);
        RecordQuery<T> inner(*database, *map);
        return AsyncRecordQuery<T>(std::move(inner), std::move(database), std::move(map));
    }

  private:
    // What a front names; shared by its copies and by the tasks it starts.
    struct Target {
        DatabaseSource Source;
        std::int32_t OpenFlags;
        SerialTaskQueue Queue;
        // The pooled database the last task used, so that the next one need not ask the pool. Touched
        // only by tasks, which the queue runs one at a time.
        mutable std::shared_ptr<LockableRecordDatabase> LastDatabase;
    };

    // Runs `work` (RecordDatabase& -> result) as a task on the file's queue, under the pooled
    // database's lock. The task shares this front's target: the front may be gone before it runs.
    template <class Work>
    auto Start(Work work) const {
        return StartDatabaseTask(
            target_->Queue, [target = target_] { return LockPooledDatabase(*target); }, std::move(work));
    }
    // The pooled database with its lock, or nothing when another thread holds the lock.
    static std::optional<LockedDatabase> LockPooledDatabase(const Target& target);

    template <class Range>
    static Range& RequireRecords(const std::shared_ptr<Range>& records) {
        if (!records) ThrowNoRecords();
        return *records;
    }
    [[noreturn]] static void ThrowNoRecords();
    // The transaction steps, under the lock; `action` runs between start and commit.
    static void RunTransaction(RecordDatabase& database, const std::function<void()>& action);

    std::shared_ptr<const Target> target_;
};

}  // namespace quillmere::mapping
