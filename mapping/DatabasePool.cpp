#include "mapping/DatabasePool.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "mapping/TaskScheduler.h"

namespace quillmere::mapping {

DatabasePool::~DatabasePool() {
    try {
        CloseAll();
    } catch (...) {
        // A destructor must not throw; every database was closed all the same.
    }
}

DatabasePool& DatabasePool::Shared() {
    static DatabasePool pool;
    return pool;
}

std::shared_ptr<LockableRecordDatabase> DatabasePool::Acquire(const DatabaseSource& source,
                                                              std::int32_t openFlags) {
    const std::lock_guard lock(entriesLock_);
    auto found = entries_.find(source.Key);
    if (found == entries_.end()) {
        DatabasePoolEntry entry(source, openFlags, QueueOf(source));
        insertionOrder_.reserve(insertionOrder_.size() + 1);
        found = entries_.emplace(source.Key, std::move(entry)).first;
        insertionOrder_.push_back(source.Key);
    }
    return found->second.Database;
}

SerialTaskQueue DatabasePool::QueueOf(const DatabaseSource& source) {
    const std::lock_guard lock(entriesLock_);
    auto found = queues_.find(source.Key);
    if (found == queues_.end())
        found = queues_.emplace(source.Key, TaskScheduler::Default().NewQueue()).first;
    return found->second;
}

void DatabasePool::CloseAll() {
    std::vector<std::pair<std::string, std::shared_ptr<LockableRecordDatabase>>> open;
    {
        const std::lock_guard lock(entriesLock_);
        open.reserve(insertionOrder_.size());
        for (const std::string& key : insertionOrder_) open.emplace_back(key, entries_.at(key).Database);
    }
    // The pool's lock is released before any database's lock is taken: a thread that holds a
    // database's lock and asks the pool for a database must never wait for this one.
    std::exception_ptr firstFailure;
    for (const auto& [key, database] : open) {
        const DatabaseLockScope scope = database->AcquireLock();
        try {
            CloseEntry(key, database);
        } catch (...) {
            if (!firstFailure) firstFailure = std::current_exception();
        }
    }
    if (firstFailure) std::rethrow_exception(firstFailure);
}

void DatabasePool::CloseEntry(const std::string& key,
                              const std::shared_ptr<LockableRecordDatabase>& database) {
    const std::lock_guard lock(entriesLock_);
    const auto found = entries_.find(key);
    // Another CloseAll got there first.
    if (found == entries_.end() || found->second.Database != database) return;
    DatabasePoolEntry entry = std::move(found->second);
    entries_.erase(found);
    insertionOrder_.erase(std::find(insertionOrder_.begin(), insertionOrder_.end(), key));
    // Taken out before it is closed, so that a failing close lets go of it too; the pool's lock, held
    // until the close has ended, keeps Acquire from opening the file anew beside it meanwhile.
    entry.OnAppSuspended();
}

}  // namespace quillmere::mapping
