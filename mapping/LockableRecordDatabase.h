#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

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

    // Waits until this thread holds the database's lock (re-entrant, no time-out).
    [[nodiscard]] DatabaseLockScope AcquireLock();
    // Takes the lock only if that needs no waiting; see DatabaseLockScope::HoldsLock.
    [[nodiscard]] DatabaseLockScope TryAcquireLock();

    // The queue whose tasks work on this database one at a time.
    const SerialTaskQueue& Queue() const { return queue_; }

  private:
    std::recursive_mutex lockObject_;
    SerialTaskQueue queue_;
};

}  // namespace quillmere::mapping
