#pragma once

#include <cstdint>
#include <memory>

#include "mapping/DatabaseSource.h"
#include "mapping/LockableRecordDatabase.h"
#include "mapping/SerialTaskQueue.h"

namespace quillmere::mapping {

// One row of the pool: the source of the request that created it and the database opened for it.
// The entry owns the database; those it is handed to share it only so that the object outlives a
// close that happens while they still use it.
class DatabasePoolEntry {
  public:
    // Stores the source, then opens the database, whose asynchronous work runs on `queue`; throws as
    // the RecordDatabase constructor does.
    DatabasePoolEntry(DatabaseSource source, std::int32_t openFlags, SerialTaskQueue queue);

    // Closes the database and lets go of it; Database is empty afterwards. A failing close throws
    // DatabaseException, and the database is closed and let go all the same.
    void OnAppSuspended();

    DatabaseSource Source;
    std::shared_ptr<LockableRecordDatabase> Database;
};

}  // namespace quillmere::mapping
