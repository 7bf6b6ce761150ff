#pragma once

// A task of the asynchronous front: synchronous work on a database, run only while the task holds
// that database's lock. Taking the lock never waits: when another thread holds it, the task does not
// start, and that thread's release wakes the task's serial queue (see DatabaseLock). The task's
// future is completed after the lock is released and the work, with what it captured, destroyed.

#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "mapping/DatabaseLockScope.h"
#include "mapping/LockableRecordDatabase.h"
#include "mapping/RecordDatabase.h"
#include "mapping/ScheduledTask.h"
#include "mapping/SerialTaskQueue.h"

namespace quillmere::mapping {

// A database and its lock, held; the lock is released first.
struct LockedDatabase {
    std::shared_ptr<LockableRecordDatabase> Database;
    DatabaseLockScope Scope;
};

// The database `database` with its lock, or nothing when another thread holds the lock.
inline std::optional<LockedDatabase> TryLock(std::shared_ptr<LockableRecordDatabase> database) {
    DatabaseLockScope scope = database->TryAcquireLock();
    if (!scope.HoldsLock()) return std::nullopt;
    return LockedDatabase{std::move(database), std::move(scope)};
}

// `lock` () -> std::optional<LockedDatabase> finds and locks the database, or returns nothing when
// its lock is held elsewhere; `work` (RecordDatabase&) -> result runs under that lock. Whatever either
// throws fails the future with that very exception.
template <class Lock, class Work>
class DatabaseTask final : public ScheduledTask {
  public:
    using Result = std::invoke_result_t<Work&, RecordDatabase&>;

    DatabaseTask(Lock lock, Work work)
        : lock_(std::in_place, std::move(lock)), work_(std::in_place, std::move(work)) {}
    std::future<Result> Future() { return outcome_.Future(); }

    bool TryRun() noexcept override {
        if (!RunLocked()) return false;
        Discard();
        return true;
    }
    void Complete() noexcept override { outcome_.Complete(); }
    void Cancel() noexcept override {
        Discard();
        outcome_.Cancel();
    }

  private:
    // Runs the work under the lock, unless the lock is held elsewhere (false). The lock is released
    // on return, before the outcome reaches the future.
    bool RunLocked() noexcept {
        std::optional<LockedDatabase> locked;
        try {
            locked = (*lock_)();
        } catch (...) {
            outcome_.Fail(std::current_exception());
            return true;
        }
        if (!locked) return false;
        RecordDatabase& database = *locked->Database;
        outcome_.Run([&]() -> Result { return (*work_)(database); });
        return true;
    }
    // The task has ended: what it captured (records shared with the caller, an action) goes now,
    // before the caller is woken, not whenever the worker gets round to destroying the task.
    void Discard() noexcept {
        work_.reset();
        lock_.reset();
    }

    std::optional<Lock> lock_;
    std::optional<Work> work_;
    TaskOutcome<Result> outcome_;
};

// Queues the work on `queue` and returns its future; never throws.
template <class Lock, class Work>
auto StartDatabaseTask(const SerialTaskQueue& queue, Lock lock, Work work) {
    return StartScheduledTask<DatabaseTask<Lock, Work>>(
        [&queue](std::unique_ptr<ScheduledTask> task) { queue.Post(std::move(task)); }, std::move(lock),
        std::move(work));
}

}  // namespace quillmere::mapping
