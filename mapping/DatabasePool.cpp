#include "mapping/DatabasePool.h"

#include <exception>
#include <utility>

namespace quillmere::mapping {
namespace {

// Closes the entries in order, each under its database's lock; the first failure, if any.
std::exception_ptr CloseEntries(std::vector<DatabasePoolEntry>& entries) {
    std::exception_ptr firstFailure;
    for (DatabasePoolEntry& entry : entries) {
        if (!entry.Database) continue;
        // The entry's own reference keeps the lock alive until the close has released it.
        const std::shared_ptr<LockableRecordDatabase> database = entry.Database;
        DatabaseLockScope scope = database->AcquireLock();
        try {
            entry.OnAppSuspended();
        } catch (...) {
            if (!firstFailure) firstFailure = std::current_exception();
        }
    }
    return firstFailure;
}

}  // namespace

DatabasePool::~DatabasePool() {
    std::vector<DatabasePoolEntry> entries = TakeEntries();
    CloseEntries(entries);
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
        DatabasePoolEntry entry(source, openFlags);
        insertionOrder_.reserve(insertionOrder_.size() + 1);
        found = entries_.emplace(source.Key, std::move(entry)).first;
        insertionOrder_.push_back(source.Key);
    }
    return found->second.Database;
}

void DatabasePool::CloseAll() {
    // The pool's lock is released before any database's lock is taken: a thread that holds a
    // database's lock and asks the pool for a database must never wait for this one.
    std::vector<DatabasePoolEntry> entries = TakeEntries();
    if (const std::exception_ptr failure = CloseEntries(entries)) std::rethrow_exception(failure);
}

std::vector<DatabasePoolEntry> DatabasePool::TakeEntries() {
    const std::lock_guard lock(entriesLock_);
    std::vector<DatabasePoolEntry> taken;
    taken.reserve(insertionOrder_.size());
    for (const std::string& key : insertionOrder_) {
        auto found = entries_.find(key);
        if (found != entries_.end()) taken.push_back(std::move(found->second));
    }
    entries_.clear();
    insertionOrder_.clear();
    return taken;
}

}  // namespace quillmere::mapping
