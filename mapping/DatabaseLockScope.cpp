#include "mapping/DatabaseLockScope.h"

#include <utility>

namespace quillmere::mapping {

DatabaseLockScope::DatabaseLockScope(DatabaseLock& lock) : lock_(&lock) {
    lock.lock();
    held_ = true;
}

DatabaseLockScope::DatabaseLockScope(DatabaseLock& lock, ForQueueTag)
    : lock_(&lock), held_(lock.TryLockForQueue()), forQueue_(true) {}

DatabaseLockScope::DatabaseLockScope(DatabaseLockScope&& other) noexcept
    : lock_(other.lock_), held_(std::exchange(other.held_, false)), forQueue_(other.forQueue_) {}

DatabaseLockScope& DatabaseLockScope::operator=(DatabaseLockScope&& other) noexcept {
    if (this != &other) {
        Dispose();
        lock_ = other.lock_;
        held_ = std::exchange(other.held_, false);
        forQueue_ = other.forQueue_;
    }
    return *this;
}

void DatabaseLockScope::Dispose() {
    if (!held_) return;
    // Released before the scope lets go of it: a release refused on another thread leaves the scope
    // holding the lock, for its own thread to release.
    if (forQueue_)
        lock_->UnlockForQueue();
    else
        lock_->unlock();
    held_ = false;
}

}  // namespace quillmere::mapping
