#pragma once

#include <cstdint>
#include <memory>

#include "mapping/DatabaseLock.h"
#include "mapping/DatabaseLockScope.h"
#include "mapping/DatabaseSource.h"
#include "mapping/RecordDatabase.h"
#include "mapping/SerialTaskQueue.h"

namespace quillmere::mapping {

// A RecordDatabase that carries a lock of its own and the serial queue its asynchronous work runs on.
// The database itself never takes the lock: it serialises only the work of those that take it
// (the asynchronous front's tasks, and callers that lock by hand through AcquireLock). Owned through
// a std::shared_ptr when pooled, so that what works on it can keep it alive.
class LockableRecordDatabase : public RecordDatabase,
                               public std::enable_shared_from_this<LockableRecordDatabase> {
  public:
    // Opens (or creates) the source's file with the source's dates choice; throws as RecordDatabase
    // does. The first form gets a serial queue of its own on the default scheduler.
    LockableRecordDatabase(const DatabaseSource& source, std::int32_t openFlags);
    LockableRecordDatabase(const DatabaseSource& source, std::int32_t openFlags, SerialTaskQueue queue);

    // Waits until this thread holds the database's lock (re-entrant, no time-out). Releasing it wakes
    // the database's queue if its tasks wait for it, and they take it first.
    [[nodiscard]] DatabaseLockScope AcquireLock();
    // For the tasks of the database's queue: takes the lock only if that needs no waiting; when
    // another thread holds it, that thread's release wakes the queue (DatabaseLock::TryLockForQueue).
    // See DatabaseLockScope::HoldsLock.
    [[nodiscard]] DatabaseLockScope TryAcquireLock();

    // The database's lock, which AcquireLock and TryAcquireLock take.
    DatabaseLock& LockObject() { return lockObject_; }

    // The queue whose tasks work on this database one at a time.
    const SerialTaskQueue& Queue() const { return lockObject_.Queue(); }

  private:
    DatabaseLock lockObject_;
};

}  // namespace quillmere::mapping
