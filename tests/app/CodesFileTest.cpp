/*
 * Exercises a file of key and value lines from three sides: what one change does to the lines
 * around it, whether changes made by several processes at once survive, and how a change behaves
 * while another process has the file locked. Each test works in its own temporary folder and reads
 * the result back through CodesFile. Real processes are used for the last two, since the lock has
 * to work between programs and has to be given up when its holder dies.
 */
#include "app/CodesFile.h"

#include "tests/support/SideBySide.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>

namespace quillmere::app {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

TEST(CodesFileTest, SetValueReplacesOnlyItsOwnLine) {
    const TempFolder temp;
    const CodesFile file(temp.Path() / "codes");
    EXPECT_EQ(file.ReadLines(), std::vector<std::string>{});
    EXPECT_EQ(file.ValueOf("access"), "");
    // The blank line is gone from what is read afterwards, "accessory" must not be taken for
    // "access", and a last line without a newline still counts as a line.
    std::ofstream(file.Path()) << "maintenance m1\n\naccessory kept\naccess a1";
    ASSERT_TRUE(file.SetValue("access", "a2"));
    EXPECT_EQ(file.ReadLines(), (std::vector<std::string>{"maintenance m1", "accessory kept", "access a2"}));
    EXPECT_EQ(file.ValueOf("access"), "a2");
    EXPECT_EQ(file.ValueOf("maintenance"), "m1");
}

// Eight processes each set keys of their own in one codes file, all at once: every change is kept.
TEST(CodesFileTest, ChangesMadeSideBySideAreAllKept) {
    const TempFolder temp;
    const CodesFile file(temp.Path() / "codes");
    constexpr int Writers = 8;
    constexpr int Rounds = 12;
    // Each change has a key of its own, such as "w3-7", so a lost change shows as a missing key
    // among the 96.
    const auto keyOf = [](int writer, int round) {
        return "w" + std::to_string(writer) + "-" + std::to_string(round);
    };
    testing::SideBySide writers;
    for (int writer = 0; writer < Writers; ++writer) {
        writers.Start([&, writer] {
            int failures = 0;
            for (int round = 0; round < Rounds; ++round) {
                if (!file.SetValue(keyOf(writer, round), "set")) ++failures;
            }
            return failures;
        });
    }
    EXPECT_EQ(writers.Run(), std::vector<int>(Writers, 0));
    const auto lines = file.ReadLines();
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(lines->size(), static_cast<std::size_t>(Writers * Rounds));
    for (int writer = 0; writer < Writers; ++writer) {
        for (int round = 0; round < Rounds; ++round) {
            EXPECT_EQ(file.ValueOf(keyOf(writer, round)), "set") << keyOf(writer, round);
        }
    }
}

// Another process that holds the lock of a codes file until it is killed.
class LockHolder {
  public:
    explicit LockHolder(const fs::path& lockPath) {
        int held[2];
        if (::pipe(held) != 0) throw std::runtime_error("cannot make a pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            if (::write(held[1], "x", 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(held[1]);
        char ignored;
        // The read waits until the child has the lock. If the child exits without it, the read
        // returns 0, because the parent closed its own write end first.
        const bool holds = pid_ > 0 && ::read(held[0], &ignored, 1) == 1;
        ::close(held[0]);
        if (!holds) {
            // A constructor that throws gets no destructor call, so the child has to be ended and
            // reaped here.
            Kill();
            throw std::runtime_error("the holder did not take the lock");
        }
    }
    ~LockHolder() { Kill(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    void Kill() {
        // A pid of -1 must not reach kill, which would signal every process it may.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

// A change waits while another process holds the lock, and goes ahead once that process is killed.
TEST(CodesFileTest, AChangeWaitsForTheLockAndOutlivesAKilledHolder) {
    const TempFolder temp;
    const CodesFile file(temp.Path() / "codes");
    ASSERT_TRUE(file.SetValue("maintenance", "m1"));
    LockHolder holder(file.LockPath());
    // The future is destroyed before the holder and waits for the change, so the test must not
    // return before Kill.
    auto change = std::async(std::launch::async, [&] { return file.SetValue("access", "a1"); });
    // Until the holder is killed the change can only wait (the future waits for it when it goes).
    EXPECT_EQ(change.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_EQ(file.ValueOf("access"), "");
    holder.Kill();
    ASSERT_EQ(change.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(change.get());
    EXPECT_EQ(file.ValueOf("access"), "a1");
    EXPECT_EQ(file.ValueOf("maintenance"), "m1");
}

}  // namespace
}  // namespace quillmere::app
