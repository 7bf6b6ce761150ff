#pragma once

#include <cstdint>
#include <mutex>

#include "mapping/DatabaseLockScope.h"
#include "mapping/DatabaseSource.h"
#include "mapping/RecordDatabase.h"

namespace quillmere::mapping {

// A RecordDatabase that carries a lock of its own. The database itself never takes it: the lock
// serialises only the work of those that take it through AcquireLock (the asynchronous front).
class LockableRecordDatabase : public RecordDatabase {
  public:
    // Opens (or creates) the source's file with the source's dates choice; throws as RecordDatabase does.
    LockableRecordDatabase(const DatabaseSource& source, std::int32_t openFlags);

    // Waits until this thread holds the database's lock (re-entrant, no time-out).
    [[nodiscard]] DatabaseLockScope AcquireLock();

  private:
    std::recursive_mutex lockObject_;
};

}  // namespace quillmere::mapping
