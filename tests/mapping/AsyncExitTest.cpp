#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mapping/AsyncRecordDatabase.h"
#include "mapping/DatabaseLockScope.h"
#include "tests/mapping/AsyncTestSupport.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace quillmere::mapping {
namespace {

using asynctest::AwaitReady;

// Set in the child process that this test starts: the folder for its database files.
constexpr const char* ChildFolderVariable = "QUILLMERE_ASYNC_EXIT_CHILD_FOLDER";
// What a sanitizer writes when it finds a fault.
const char* const SanitizerReports[] = {"AddressSanitizer", "LeakSanitizer", "ThreadSanitizer",
                                        "UndefinedBehaviorSanitizer", "runtime error:"};

// Described by nothing in the child before its tasks run: the description is first built on a
// worker, after the scheduler, and so is destroyed before it at exit.
struct ExitRecord {
    std::int64_t Id = 0;
    std::optional<std::string> Text;

    static const RecordDescription& Describe() {
        static const RecordDescription description =
            RecordDescription::For<ExitRecord>("ExitRecord")
                .Property(QUILLMERE_MEMBER(ExitRecord, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(ExitRecord, Text))
                .Build();
        return description;
    }
};

// The child: leaves the process while one task runs and hundreds wait on two files.
[[noreturn]] void ExitWithTasksRunningAndQueued(const std::string& folder) {
    const AsyncRecordDatabase first(folder + "/first.db", false);
    const AsyncRecordDatabase second(folder + "/second.db", false);
    for (const AsyncRecordDatabase* front : {&first, &second})
        AwaitReady(front->ExecuteSqlAsync("create table ExitRecord (Id integer primary key, Text text)"));

    std::promise<void> running;
    auto longTask = first.RunAsTransactionAsync([&running](RecordDatabase& database) {
        running.set_value();
        for (int i = 0; i < 10000; ++i) {
            ExitRecord record;
            record.Text = "running";
            database.InsertRecord(record);
        }
    });
    AwaitReady(running.get_future());
    std::vector<std::future<std::int32_t>> queued;
    for (int i = 0; i < 300; ++i) {
        queued.push_back(first.InsertRecordAsync(std::make_shared<ExitRecord>()));
        queued.push_back(second.InsertRecordAsync(std::make_shared<ExitRecord>()));
    }
    std::exit(EXIT_SUCCESS);
}

struct ChildOutcome {
    std::optional<int> status;  // none when it had to be killed
    std::string output;
};

// Runs the named test again in a child process, with its output in a file; bounded wait.
ChildOutcome RunChild(const std::filesystem::path& folder, const char* test) {
    const std::string outputPath = (folder / "child-output.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back(std::string(ChildFolderVariable) + "=" + folder.string());
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = std::string("--gtest_filter=") + test;
    char* argv[] = {program.data(), filter.data(), nullptr};

    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ChildOutcome outcome;
    if (spawned != 0) {
        ADD_FAILURE() << "could not start the child: " << spawned;
        return outcome;
    }

    const auto deadline = std::chrono::steady_clock::now() + asynctest::DeadlockLimit;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    } else {
        outcome.status = status;
    }
    std::ifstream output(outputPath);
    outcome.output.assign(std::istreambuf_iterator<char>(output), std::istreambuf_iterator<char>());
    return outcome;
}

// What the parent expects of a child that exited: on its own, successfully, without a sanitizer's
// report.
void ExpectCleanExit(const ChildOutcome& outcome) {
    ASSERT_TRUE(outcome.status) << "the child did not exit (deadlock?)\n" << outcome.output;
    EXPECT_TRUE(WIFEXITED(*outcome.status)) << "ended by signal " << WTERMSIG(*outcome.status) << "\n"
                                            << outcome.output;
    if (WIFEXITED(*outcome.status)) {
        EXPECT_EQ(WEXITSTATUS(*outcome.status), EXIT_SUCCESS) << outcome.output;
    }
    for (const char* report : SanitizerReports)
        EXPECT_EQ(outcome.output.find(report), std::string::npos) << outcome.output;
}

TEST(AsyncExitTest, ExitingWithTasksRunningAndQueuedIsClean) {
    if (const char* folder = std::getenv(ChildFolderVariable)) ExitWithTasksRunningAndQueued(folder);

    const quillmere::testing::TempFolder folder;
    ExpectCleanExit(RunChild(folder.Path(), "AsyncExitTest.ExitingWithTasksRunningAndQueuedIsClean"));
}

// The child: leaves the process while it holds one file's lock by hand, a transaction on another file
// waits for an operation held back by that lock, and more operations wait behind both. The exit
// cancels what waits, which ends the transaction's wait; nothing is left waiting for ever.
[[noreturn]] void ExitWhileTasksWaitForEachOther(const std::string& folder) {
    const AsyncRecordDatabase held(folder + "/held.db", false);
    const AsyncRecordDatabase waiting(folder + "/waiting.db", false);
    for (const AsyncRecordDatabase* front : {&held, &waiting})
        AwaitReady(front->ExecuteSqlAsync("create table ExitRecord (Id integer primary key, Text text)"));

    // Never released: std::exit destroys no local object.
    const DatabaseLockScope lockHeldByHand = held.AcquireDatabase()->AcquireLock();
    auto heldBack = held.InsertRecordAsync(std::make_shared<ExitRecord>()).share();
    std::promise<void> running;
    auto transaction = waiting.RunAsTransactionAsync([&running, heldBack](RecordDatabase& database) {
        ExitRecord record;
        database.InsertRecord(record);
        running.set_value();
        AwaitReady(heldBack, "the operation held back by the lock");
        heldBack.get();
    });
    AwaitReady(running.get_future());
    std::vector<std::future<std::int32_t>> queued;
    for (int i = 0; i < 100; ++i) {
        queued.push_back(held.InsertRecordAsync(std::make_shared<ExitRecord>()));
        queued.push_back(waiting.InsertRecordAsync(std::make_shared<ExitRecord>()));
    }
    std::exit(EXIT_SUCCESS);
}

TEST(AsyncExitTest, ExitingWhileTasksWaitForEachOtherBehindALockHeldByHandIsClean) {
    if (const char* folder = std::getenv(ChildFolderVariable)) ExitWhileTasksWaitForEachOther(folder);

    const quillmere::testing::TempFolder folder;
    ExpectCleanExit(RunChild(folder.Path(),
                             "AsyncExitTest.ExitingWhileTasksWaitForEachOtherBehindALockHeldByHandIsClean"));
}

}  // namespace
}  // namespace quillmere::mapping
