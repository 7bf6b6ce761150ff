#pragma once

// Helpers shared by the tests of the database pool and the asynchronous front.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "mapping/DatabasePool.h"
#include "mapping/RecordDescription.h"
#include "mapping/ValueTypes.h"
#include "tests/support/TempFolder.h"

namespace quillmere::mapping::asynctest {

// Long enough for a slow sanitizer build; reached only when something hangs.
inline constexpr std::chrono::seconds DeadlockLimit{120};

// Waits for the future within DeadlockLimit. A hung wait means stuck workers, which would also hang
// the process at exit when the scheduler joins them: the run ends here, failed, instead.
template <class Future>
void AwaitReady(const Future& future, const char* what = "a task") {
    if (future.wait_for(DeadlockLimit) == std::future_status::ready) return;
    std::fprintf(stderr, "FAILED: %s did not finish (deadlock?)\n", what);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

// Whether `future` became ready by `deadline`: for waits inside tasks, which must end (and report)
// rather than hang the worker they run on.
template <class Future>
bool ReadyBy(const Future& future, std::chrono::steady_clock::time_point deadline) {
    return future.wait_until(deadline) == std::future_status::ready;
}

// Polls `condition` until it holds, within DeadlockLimit; whether it came to hold.
template <class Condition>
bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + DeadlockLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The future's result (rethrowing its failure), after AwaitReady.
template <class T>
T Await(std::future<T> future) {
    AwaitReady(future);
    return future.get();
}

// The exception of type E the future fails with; fails the test when it completes without one.
template <class E, class T>
std::optional<E> FailureOf(std::future<T> future) {
    AwaitReady(future);
    try {
        future.get();
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "failed with another exception: " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "completed without failing";
    return std::nullopt;
}

// A record with an auto-numbered key, a text and a date-time.
struct Note {
    std::int64_t Id = 0;
    std::optional<std::string> Text;
    std::int32_t Count = 0;
    DateTime When;

    static const RecordDescription& Describe() {
        static const RecordDescription description =
            RecordDescription::For<Note>("Note")
                .Mark(StoreInTableAttribute("Notes"))
                .Property(QUILLMERE_MEMBER(Note, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Note, Text))
                .Property(QUILLMERE_MEMBER(Note, Count))
                .Property(QUILLMERE_MEMBER(Note, When))
                .Build();
        return description;
    }
};

// A second record type, in a table of its own; labels are unique.
struct Tag {
    std::int64_t Id = 0;
    std::optional<std::string> Label;

    static const RecordDescription& Describe() {
        static const RecordDescription description =
            RecordDescription::For<Tag>("Tag")
                .Property(QUILLMERE_MEMBER(Tag, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Tag, Label), UniqueIndexMemberAttribute{})
                .Build();
        return description;
    }
};

// A test with its own folder for database files; whatever it left in the shared pool is closed at
// its end, before the folder goes.
class PooledDatabaseTest : public ::testing::Test {
  protected:
    void TearDown() override { DatabasePool::Shared().CloseAll(); }

    std::string PathOf(const std::string& name = "pooled.db") const {
        return (folder_.Path() / name).string();
    }

    quillmere::testing::TempFolder folder_;
};

}  // namespace quillmere::mapping::asynctest
