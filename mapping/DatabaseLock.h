#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <thread>

#include "mapping/SerialTaskQueue.h"

namespace quillmere::mapping {

// Asks DatabaseLockScope for the lock the way the database's own queue does.
struct ForQueueTag {};
inline constexpr ForQueueTag ForQueue{};

// A database's lock: re-entrant, without time-out, held by two kinds of holder. A thread that takes
// it by hand (lock) waits for it. The tasks of the database's serial queue never wait
// (TryLockForQueue): a task that finds the lock held leaves its queue held back without a worker,
// and the release that frees the lock wakes the queue at once. A queue woken so takes the lock before
// any thread that asks for it by hand after that release, the releasing thread included, so that a
// holder that takes the lock back at once cannot starve the queue.
//
// Meets the standard's Lockable requirements (lock, try_lock, unlock): std::unique_lock and
// std::lock_guard work with it. A thread releases only what it took: a release by a thread that does
// not hold the lock throws InvalidOperationError (NotHeldMessage) and changes nothing.
class DatabaseLock {
  public:
    // The longest a thread asking for the lock by hand lets a woken queue go first; a queue that has
    // not taken the lock by then (its scheduler has stopped) loses its turn.
    static constexpr std::chrono::milliseconds QueueTurnLimit{100};
    // Why a release by a thread that does not hold the lock is refused.
    static constexpr std::string_view NotHeldMessage =
        "The database's lock can only be released by the thread that holds it.";

    // `queue` is the queue whose tasks take the lock through TryLockForQueue.
    explicit DatabaseLock(SerialTaskQueue queue);
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

    // Waits until this thread holds the lock; a thread that holds it already takes it again at once.
    void lock();
    // Takes the lock when that needs no waiting: it is free and no woken queue has the turn, or this
    // thread holds it already.
    bool try_lock();
    void unlock();

    // For the queue's tasks: takes the lock when it is free, whatever the turn. When another thread
    // holds it, marks the queue as waiting for its release, then tries once more, so that a release
    // in between is never missed; false when it is still held, and the release will wake the queue.
    bool TryLockForQueue();
    // Releases what TryLockForQueue took. The queue is running, so there is nothing to wake.
    void UnlockForQueue();

    // Whether a task of the queue found the lock held and waits for its release.
    bool QueueWaiting() const { return queueWaiting_.load(std::memory_order_acquire); }

    const SerialTaskQueue& Queue() const { return queue_; }

  private:
    // Throws InvalidOperationError unless this thread holds the lock.
    void RequireHeldHere() const;
    void Acquired();
    // The lock is free: a queue that waits for it is woken and gets the turn.
    void HandToWaitingQueue();
    // The queue took the lock: its wait and its turn are over.
    void EndQueueWait();
    // Waits until a woken queue has taken the lock, at most QueueTurnLimit.
    void LetQueueGoFirst();

    std::recursive_mutex mutex_;
    // The thread holding the lock, and how often it took it (touched by that thread only).
    std::atomic<std::thread::id> owner_{};
    std::size_t depth_ = 0;

    // Guards the hand-over to the queue; the two flags are written under it.
    std::mutex handOver_;
    std::condition_variable queueTurnEnded_;
    std::atomic<bool> queueWaiting_{false};
    std::atomic<bool> queueHasTurn_{false};

    SerialTaskQueue queue_;
};

}  // namespace quillmere::mapping
