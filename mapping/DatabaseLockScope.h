#pragma once

#include <mutex>

namespace quillmere::mapping {

// Holds a database's lock from construction until Dispose or destruction, whichever comes first.
// Belongs to the thread that made it, which must also release it (the lock is re-entrant, so that
// thread may take it again meanwhile). Movable: the moved-from scope holds nothing.
class DatabaseLockScope {
  public:
    // Waits, without time-out, until this thread holds `lock`.
    explicit DatabaseLockScope(std::recursive_mutex& lock);
    // Takes `lock` only if that needs no waiting (it is free, or this thread holds it already);
    // HoldsLock tells whether it did.
    DatabaseLockScope(std::recursive_mutex& lock, std::try_to_lock_t);
    ~DatabaseLockScope() = default;
    DatabaseLockScope(DatabaseLockScope&&) noexcept = default;
    DatabaseLockScope& operator=(DatabaseLockScope&&) noexcept = default;

    // The lock this scope was made with.
    std::recursive_mutex& Lock() const { return *lockObject_; }
    // Whether the lock is still held by this scope.
    bool HoldsLock() const { return held_.owns_lock(); }
    // Releases the lock; later calls do nothing.
    void Dispose();

  private:
    std::recursive_mutex* lockObject_;
    std::unique_lock<std::recursive_mutex> held_;
};

}  // namespace quillmere::mapping
