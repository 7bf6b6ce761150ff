#include "mapping/DatabaseLockScope.h"

namespace quillmere::mapping {

DatabaseLockScope::DatabaseLockScope(std::recursive_mutex& lock) : lockObject_(&lock), held_(lock) {}

DatabaseLockScope::DatabaseLockScope(std::recursive_mutex& lock, std::try_to_lock_t)
    : lockObject_(&lock), held_(lock, std::try_to_lock) {}

void DatabaseLockScope::Dispose() {
    if (held_.owns_lock()) held_.unlock();
}

}  // namespace quillmere::mapping
