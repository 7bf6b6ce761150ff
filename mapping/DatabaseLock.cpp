#include "mapping/DatabaseLock.h"

#include <string>
#include <utility>

#include "mapping/MappingErrors.h"

namespace quillmere::mapping {

DatabaseLock::DatabaseLock(SerialTaskQueue queue) : queue_(std::move(queue)) {}

void DatabaseLock::lock() {
    if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id() &&
        queueHasTurn_.load(std::memory_order_acquire))
        LetQueueGoFirst();
    mutex_.lock();
    Acquired();
}

bool DatabaseLock::try_lock() {
    if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id() &&
        queueHasTurn_.load(std::memory_order_acquire))
        return false;
    if (!mutex_.try_lock()) return false;
    Acquired();
    return true;
}

void DatabaseLock::unlock() {
    RequireHeldHere();
    if (--depth_ > 0) {
        mutex_.unlock();
        return;
    }
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
    HandToWaitingQueue();
}

bool DatabaseLock::TryLockForQueue() {
    if (mutex_.try_lock()) {
        Acquired();
        if (queueWaiting_.load(std::memory_order_acquire) || queueHasTurn_.load(std::memory_order_acquire))
            EndQueueWait();
        return true;
    }
    {
        const std::lock_guard handOver(handOver_);
        queueWaiting_.store(true, std::memory_order_release);
    }
    // A release before the flag was set found no queue to wake; this try sees that release.
    if (!mutex_.try_lock()) return false;
    Acquired();
    EndQueueWait();
    return true;
}

void DatabaseLock::UnlockForQueue() {
    RequireHeldHere();
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
}

void DatabaseLock::RequireHeldHere() const {
    // Only this thread ever writes its own id here, so another thread's id, or none, is what a
    // thread that does not hold the lock reads, whatever the order of the writes it sees.
    if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id())
        throw InvalidOperationError(std::string(NotHeldMessage));
}

void DatabaseLock::Acquired() {
    const std::thread::id self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return;
    }
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
}

void DatabaseLock::HandToWaitingQueue() {
    {
        // Read under the hand-over lock, which the queue holds while it sets the flag before its
        // second try: either the queue's try sees this release, or this sees the flag.
        const std::lock_guard handOver(handOver_);
        if (!queueWaiting_.load(std::memory_order_relaxed)) return;
        queueWaiting_.store(false, std::memory_order_relaxed);
        queueHasTurn_.store(true, std::memory_order_release);
    }
    queue_.Wake();
}

void DatabaseLock::EndQueueWait() {
    bool turnEnded = false;
    {
        const std::lock_guard handOver(handOver_);
        queueWaiting_.store(false, std::memory_order_relaxed);
        turnEnded = queueHasTurn_.exchange(false, std::memory_order_release);
    }
    if (turnEnded) queueTurnEnded_.notify_all();
}

void DatabaseLock::LetQueueGoFirst() {
    std::unique_lock handOver(handOver_);
    const bool taken = queueTurnEnded_.wait_for(
        handOver, QueueTurnLimit, [this] { return !queueHasTurn_.load(std::memory_order_relaxed); });
    if (!taken) queueHasTurn_.store(false, std::memory_order_relaxed);
}

}  // namespace quillmere::mapping
