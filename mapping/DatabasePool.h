#pragma once

// The open databases of the asynchronous front: at most one per path text, each with its own lock.
//
// Two kinds of lock exist, both re-entrant and without time-out: the pool's own, held only inside
// Acquire and while CloseAll takes the entries out, and each database's lock (AcquireLock), held by
// whoever works on that database through the front. The pool's lock is never held while a
// database's lock is requested; a thread holding a database's lock may call Acquire. So the two
// cannot deadlock each other.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "mapping/DatabasePoolEntry.h"
#include "mapping/DatabaseSource.h"
#include "mapping/LockableRecordDatabase.h"

namespace quillmere::mapping {

class DatabasePool {
  public:
    DatabasePool() = default;
    // Closes what is still open, as CloseAll does, swallowing close failures.
    ~DatabasePool();
    DatabasePool(const DatabasePool&) = delete;
    DatabasePool& operator=(const DatabasePool&) = delete;

    // The single pool of the process: made on first use, never replaced.
    static DatabasePool& Shared();

    // The pooled database for the source's key, opened with the source and the open flags on the
    // first request; later requests get the same object whatever flags or dates choice they carry.
    // The file is opened under the pool's lock, so concurrent first requests open it once. When
    // opening fails, the exception passes on unchanged, nothing is kept, and the next request tries
    // again. The database stays owned by the pool; the caller only shares it.
    std::shared_ptr<LockableRecordDatabase> Acquire(const DatabaseSource& source, std::int32_t openFlags);

    // Empties the pool, then closes every database that was in it, in the order they were opened,
    // each while holding that database's own lock: work in progress on a database ends before it is
    // closed. When closes fail, every database is still closed and the first failure is rethrown.
    // Databases handed out earlier stay valid objects, closed; the next Acquire opens anew.
    void CloseAll();
    // The same as CloseAll.
    void OnAppSuspended() { CloseAll(); }

  private:
    // Takes every entry out, in the order they were added.
    std::vector<DatabasePoolEntry> TakeEntries();

    std::recursive_mutex entriesLock_;
    std::unordered_map<std::string, DatabasePoolEntry> entries_;
    // The keys in the order their entries were added.
    std::vector<std::string> insertionOrder_;
};

}  // namespace quillmere::mapping
