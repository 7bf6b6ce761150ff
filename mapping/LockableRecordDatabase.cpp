#include "mapping/LockableRecordDatabase.h"

#include <sqlite3.h>

#include <utility>

#include "mapping/TaskScheduler.h"

namespace quillmere::mapping {
namespace {

// Pooled databases are worked on from several threads at once. SQLite's memory statistics take one
// process-wide mutex on every allocation, which serialises work on different files; nothing reads
// them, so they are turned off before SQLite starts (once it has started, the call is refused and
// changes nothing).
[[maybe_unused]] const int memoryStatisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

}  // namespace

LockableRecordDatabase::LockableRecordDatabase(const DatabaseSource& source, std::int32_t openFlags)
    : LockableRecordDatabase(source, openFlags, TaskScheduler::Default().NewQueue()) {}

LockableRecordDatabase::LockableRecordDatabase(const DatabaseSource& source, std::int32_t openFlags,
                                               SerialTaskQueue queue)
    : RecordDatabase(source.FilePath, openFlags, source.DatesAsTicks), lockObject_(std::move(queue)) {}

DatabaseLockScope LockableRecordDatabase::AcquireLock() { return DatabaseLockScope(lockObject_); }

DatabaseLockScope LockableRecordDatabase::TryAcquireLock() {
    return DatabaseLockScope(lockObject_, ForQueue);
}

}  // namespace quillmere::mapping
