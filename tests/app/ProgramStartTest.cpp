// The real program, started as a user starts it (on the offscreen platform), on a database it cannot
// use: it must keep running.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/TempFolder.h"

#ifndef QUILLMERE_PROGRAM
#error "QUILLMERE_PROGRAM must name the program under test"
#endif

namespace quillmere::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starting takes a while under the sanitizers; a start that does not get there in this time fails.
constexpr auto StartLimit = std::chrono::seconds(60);
// How long the program is watched after it has set up its database: the faulty program ended at once.
constexpr auto KeepsRunningFor = std::chrono::seconds(3);

std::string ReadWhole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The program running in a child process with the test's environment (its documents folder in a
// temporary folder); what it writes goes to a file. Killed when the object goes.
class RunningProgram {
  public:
    RunningProgram(const fs::path& output, bool fullDisk) {
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0) throw std::runtime_error("cannot make the output file");
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe between fork and exec.
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            if (fullDisk) {
                const rlimit none{0, 0};
                ::signal(SIGXFSZ, SIG_IGN);
                ::setrlimit(RLIMIT_FSIZE, &none);
            }
            char* const argv[] = {const_cast<char*>(QUILLMERE_PROGRAM), nullptr};
            ::execv(QUILLMERE_PROGRAM, argv);
            ::_exit(127);
        }
        ::close(out);
        if (pid_ < 0) throw std::runtime_error("cannot start the program");
    }
    ~RunningProgram() {
        if (!HasEnded()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool HasEnded() {
        if (!ended_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return ended_;
    }

    // Waits until `ready` holds or the program ends, at most `limit`; whether `ready` held.
    bool WaitFor(const std::function<bool()>& ready, Clock::duration limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (ready()) return true;
            if (HasEnded()) return ready();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ready();
    }

    // Whether it is still running after `period` (it is watched all along).
    bool KeepsRunningFor(Clock::duration period) {
        return !WaitFor([this] { return HasEnded(); }, period);
    }

  private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

TEST(ProgramStartTest, KeepsRunningOnADamagedDatabaseAndKeepsTheFileAside) {
    const quillmere::testing::TempFolder folder;
    const fs::path database = folder.DocumentsFolder() / "database";
    fs::create_directories(database);
    const std::string damaged = "notes typed over the database file\n";
    std::ofstream(database / "quillmere.db3") << damaged;
    const fs::path output = folder.Path() / "output.txt";

    RunningProgram program(output, false);
    const auto keptAside = [&] {
        for (const auto& entry : fs::directory_iterator(database)) {
            if (entry.path().filename().string().starts_with("quillmere.db3.damaged-")) return entry.path();
        }
        return fs::path();
    };
    // Set up: the damaged file is kept aside and the fresh database holds its settings row.
    const auto freshDatabaseWritten = [&] {
        std::error_code missing;
        const auto size = fs::file_size(database / "quillmere.db3", missing);
        return !missing && size > 0;
    };
    ASSERT_TRUE(program.WaitFor([&] { return !keptAside().empty() && freshDatabaseWritten(); }, StartLimit))
        << ReadWhole(output);
    EXPECT_TRUE(program.KeepsRunningFor(KeepsRunningFor)) << ReadWhole(output);
    EXPECT_EQ(ReadWhole(keptAside()), damaged);
}

TEST(ProgramStartTest, KeepsRunningWhenNothingCanBeWrittenAtTheFirstStart) {
    const quillmere::testing::TempFolder folder;
    const fs::path file = folder.DocumentsFolder() / "database" / "quillmere.db3";
    const fs::path output = folder.Path() / "output.txt";

    RunningProgram program(output, true);
    // The store made its (empty) file and failed to write into it.
    ASSERT_TRUE(program.WaitFor([&] { return fs::exists(file); }, StartLimit)) << ReadWhole(output);
    EXPECT_TRUE(program.KeepsRunningFor(KeepsRunningFor)) << ReadWhole(output);
    EXPECT_EQ(fs::file_size(file), 0U);
}

}  // namespace
}  // namespace quillmere::app
