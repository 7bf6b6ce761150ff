/*
 * Turns synchronous database calls into tasks on a file's serial queue. Each public operation
 * packs its arguments into a closure and passes it to Start, which pairs it with
 * LockPooledDatabase; the closure then runs on the database obtained there. Copies of a front
 * share one target, and through it the queue and the last database used.
 */
#include "mapping/AsyncRecordDatabase.h"

namespace quillmere::mapping {
namespace {

constexpr std::string_view NoRecordsMessage = "No records were given.";
constexpr std::string_view RecordsParameterName = "records";

}  // namespace

AsyncRecordDatabase::AsyncRecordDatabase(std::string path, bool datesAsTicks)
    : AsyncRecordDatabase(std::move(path), RecordDatabase::DefaultOpenFlags, datesAsTicks) {}

AsyncRecordDatabase::AsyncRecordDatabase(std::string path, std::int32_t openFlags, bool datesAsTicks) {
    DatabaseSource source(std::move(path), datesAsTicks);
    // The queue is looked up before the next line moves source away.
    SerialTaskQueue queue = DatabasePool::Shared().QueueOf(source);
    target_ = std::make_shared<const Target>(Target{std::move(source), openFlags, std::move(queue), nullptr});
}

std::shared_ptr<LockableRecordDatabase> AsyncRecordDatabase::AcquireDatabase() const {
    return DatabasePool::Shared().Acquire(target_->Source, target_->OpenFlags);
}

std::optional<LockedDatabase> AsyncRecordDatabase::LockPooledDatabase(const Target& target) {
    DatabasePool& pool = DatabasePool::Shared();
    std::shared_ptr<LockableRecordDatabase> database =
        target.LastDatabase ? target.LastDatabase : pool.Acquire(target.Source, target.OpenFlags);
    for (;;) {
        std::optional<LockedDatabase> locked = TryLock(database);
        if (!locked) return locked;
        // CloseAll closes a database and lets go of it under its lock: an open one is still pooled.
        if (locked->Database->IsOpen()) {
            target.LastDatabase = std::move(database);
            return locked;
        }
        // Closed since it was obtained: the pool opens the file anew. A database closed by other
        // means stays the pool's, and the work fails on it as on any closed database.
        std::shared_ptr<LockableRecordDatabase> current = pool.Acquire(target.Source, target.OpenFlags);
        // The pool still holds this closed object, so another round would get it again and never
        // end. Forgetting it makes the next task ask the pool.
        if (current == database) {
            target.LastDatabase.reset();
            return locked;
        }
        // Unlocks the closed database while `database` still refers to it; the next round then
        // tries the lock of the new one.
        locked.reset();
        database = std::move(current);
    }
}

std::future<TableCreationReport> AsyncRecordDatabase::EnsureTablesAsync(RecordTypeList recordTypes) const {
    // The list holds references, so the descriptions must outlive the task. A type listed twice is
    // ensured twice and reported once: for A, B, A the report has two entries, A's from the third
    // call.
    return Start([recordTypes = std::move(recordTypes)](RecordDatabase& database) {
        TableCreationReport report;
        for (const RecordDescription& recordType : recordTypes)
            report.Results.insert_or_assign(recordType.Type(), database.EnsureTable(recordType));
        return report;
    });
}

std::future<std::int32_t> AsyncRecordDatabase::ExecuteSqlAsync(std::string sql,
                                                               std::vector<Value> args) const {
    return Start([sql = std::move(sql), args = std::move(args)](RecordDatabase& database) {
        return database.ExecuteSql(sql, args);
    });
}

std::future<void> AsyncRecordDatabase::RunAsTransactionAsync(FrontAction action) const {
    // Captures a copy of the front, since the caller's own may be gone when the task runs.
    return Start([front = *this, action = std::move(action)](RecordDatabase& database) {
        RunTransaction(database, [&] { action(front); });
    });
}

std::future<void> AsyncRecordDatabase::RunAsTransactionAsync(DatabaseAction action) const {
    return Start([action = std::move(action)](RecordDatabase& database) {
        RunTransaction(database, [&] { action(database); });
    });
}

void AsyncRecordDatabase::RunTransaction(RecordDatabase& database, const std::function<void()>& action) {
    database.StartTransaction();
    try {
        action();
        // Commits inside the try, so that a failed commit also reaches the rollback.
        database.CommitTransaction();
    } catch (...) {
        database.RollbackTransaction();
        throw;
    }
}

// Reached through RequireRecords inside the task, so the error arrives through the future.
void AsyncRecordDatabase::ThrowNoRecords() {
    throw ArgumentError(std::string(NoRecordsMessage), std::string(RecordsParameterName));
}

}  // namespace quillmere::mapping
