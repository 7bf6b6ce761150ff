#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "mapping/TaskScheduler.h"
#include "tests/mapping/AsyncTestSupport.h"

namespace quillmere::mapping {
namespace {

using asynctest::Await;
using asynctest::AwaitReady;

TEST(AsyncTaskSchedulerTest, RunsBodiesOnItsWorkersAndPassesTheirFailuresOnUnchanged) {
    TaskScheduler scheduler(2);
    EXPECT_NE(Await(scheduler.Run([] { return std::this_thread::get_id(); })), std::this_thread::get_id());

    const std::exception_ptr thrown = std::make_exception_ptr(std::logic_error("body failed"));
    auto failed = scheduler.Run([thrown]() -> int { std::rethrow_exception(thrown); });
    AwaitReady(failed);
    try {
        failed.get();
        ADD_FAILURE() << "completed without failing";
    } catch (const std::logic_error& e) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::logic_error& original) {
            EXPECT_EQ(&e, &original);
        }
    }
}

TEST(AsyncTaskSchedulerTest, DestructionRunsWhatIsStillQueuedBeforeJoining) {
    auto scheduler = std::make_unique<TaskScheduler>(1);
    std::promise<void> release;
    auto blocker = scheduler->Run([&release] { AwaitReady(release.get_future(), "the release"); });
    int ran = 0;  // the one worker runs the bodies one after the other
    std::vector<std::future<int>> queued;
    for (int i = 0; i < 20; ++i) queued.push_back(scheduler->Run([&ran] { return ++ran; }));

    release.set_value();
    scheduler.reset();

    blocker.get();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(queued[i].get(), i + 1);  // none left without a result
}

}  // namespace
}  // namespace quillmere::mapping
