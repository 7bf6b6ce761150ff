#pragma once

#include "mapping/DatabaseLock.h"

namespace quillmere::mapping {

// Holds a database's lock from construction until Dispose or destruction, whichever comes first.
// Belongs to the thread that made it, which must also release it (the lock is re-entrant, so that
// thread may take it again meanwhile). Movable: the moved-from scope holds nothing.
class DatabaseLockScope {
  public:
    // Waits, without time-out, until this thread holds `lock`.
    explicit DatabaseLockScope(DatabaseLock& lock);
    // As the tasks of the database's queue take it: only if that needs no waiting (see
    // DatabaseLock::TryLockForQueue); HoldsLock tells whether it did.
    DatabaseLockScope(DatabaseLock& lock, ForQueueTag);
    ~DatabaseLockScope() { Dispose(); }
    DatabaseLockScope(DatabaseLockScope&& other) noexcept;
    DatabaseLockScope& operator=(DatabaseLockScope&& other) noexcept;
    DatabaseLockScope(const DatabaseLockScope&) = delete;
    DatabaseLockScope& operator=(const DatabaseLockScope&) = delete;

    // The lock this scope was made with.
    DatabaseLock& Lock() const { return *lock_; }
    // Whether the lock is still held by this scope.
    bool HoldsLock() const { return held_; }
    // Releases the lock; later calls do nothing. On a thread that does not hold the lock, throws
    // InvalidOperationError and keeps holding it; the destructor, which cannot throw, then ends the
    // process (std::terminate), as a lock left held would hang every later user of the database.
    void Dispose();

  private:
    DatabaseLock* lock_;
    bool held_ = false;
    bool forQueue_ = false;
};

}  // namespace quillmere::mapping
