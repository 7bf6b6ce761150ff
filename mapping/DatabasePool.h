#pragma once

// The open databases of the asynchronous front: at most one per path text, each with its own lock,
// and one serial queue per path text on which the front's work for that file runs.
//
// Two kinds of lock exist, both re-entrant and without time-out: the pool's own, held only briefly
// inside its operations, and each database's lock (AcquireLock), held by whoever works on that
// database. The pool's lock is never held while a database's lock is requested; a thread holding a
// database's lock may call into the pool. So the two cannot deadlock each other.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "mapping/DatabasePoolEntry.h"
#include "mapping/DatabaseSource.h"
#include "mapping/LockableRecordDatabase.h"
#include "mapping/SerialTaskQueue.h"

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
    // again. The database stays owned by the pool; the caller only shares it. Never waits for a
    // database's lock: during CloseAll it may return a database that is about to be closed.
    std::shared_ptr<LockableRecordDatabase> Acquire(const DatabaseSource& source, std::int32_t openFlags);

    // The serial queue of the source's key on the default scheduler: made on the first request,
    // without opening anything, and kept as long as the pool, so that the key's work stays in one
    // order across closes and reopenings. Every database the pool opens for the key runs on it.
    SerialTaskQueue QueueOf(const DatabaseSource& source);

    // Closes every database in the pool, in the order they were opened, each while holding its own
    // lock, so that work in progress on it ends first. A database stays in the pool until it is
    // closed: until then Acquire hands out that database, never a second connection to the same file
    // beside it; after that, the next Acquire opens anew. When closes fail, every database is still
    // closed and let go, and the first failure is rethrown. Databases handed out earlier stay valid
    // objects, closed. It waits for work in progress, so call it from outside the front's tasks.
    void CloseAll();
    // The same as CloseAll.
    void OnAppSuspended() { CloseAll(); }

  private:
    // Closes the key's database and takes its entry out, unless the entry now holds another one.
    // The database's lock is held by the caller.
    void CloseEntry(const std::string& key, const std::shared_ptr<LockableRecordDatabase>& database);

    std::recursive_mutex entriesLock_;
    std::unordered_map<std::string, DatabasePoolEntry> entries_;
    // The keys in the order their entries were added.
    std::vector<std::string> insertionOrder_;
    std::unordered_map<std::string, SerialTaskQueue> queues_;
};

}  // namespace quillmere::mapping
