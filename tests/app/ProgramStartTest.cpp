// The real program, started as a user starts it: on the offscreen platform on a database it cannot use,
// where it must keep running, and where there is no display at all.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/CodeStore.h"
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

// How the program is started: its arguments, its environment and where its input comes from and its
// output goes.
struct Launch {
    explicit Launch(fs::path output) : Output(std::move(output)) {}

    fs::path Output;
    // Standard error goes to Output when this is empty.
    fs::path Errors;
    fs::path Input = "/dev/null";
    std::vector<std::string> Arguments;
    // The test's environment without the variables named here, and with these "NAME=value" added.
    std::vector<std::string> Unset;
    std::vector<std::string> Set;
    bool FullDisk = false;
};

// The program running in a child process with the test's environment (its documents folder in a
// temporary folder); what it writes goes to a file. Killed when the object goes.
class RunningProgram {
  public:
    explicit RunningProgram(const Launch& launch) {
        const int out = ::open(launch.Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errors =
            launch.Errors.empty() ? out : ::open(launch.Errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open(launch.Input.c_str(), O_RDONLY);
        if (out < 0 || errors < 0 || in < 0) throw std::runtime_error("cannot open the program's files");
        std::vector<std::string> arguments = {QUILLMERE_PROGRAM};
        arguments.insert(arguments.end(), launch.Arguments.begin(), launch.Arguments.end());
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string_view entry = *variable;
            const auto unset = [&](const std::string& name) { return entry.starts_with(name + "="); };
            if (std::none_of(launch.Unset.begin(), launch.Unset.end(), unset)) {
                environment.emplace_back(entry);
            }
        }
        environment.insert(environment.end(), launch.Set.begin(), launch.Set.end());
        std::vector<char*> argv = Pointers(arguments);
        std::vector<char*> envp = Pointers(environment);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe between fork and exec.
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(errors, STDERR_FILENO);
            if (launch.FullDisk) {
                const rlimit none{0, 0};
                ::signal(SIGXFSZ, SIG_IGN);
                ::setrlimit(RLIMIT_FSIZE, &none);
            }
            ::execve(QUILLMERE_PROGRAM, argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(in);
        ::close(out);
        if (errors != out) ::close(errors);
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

    // The wait status once it has ended (see HasEnded).
    int Status() const { return status_; }

    // Sends it a signal, as the system or a terminal does to ask a program to end.
    void Signal(int signal) const { ::kill(pid_, signal); }

    // Ends it at once, as a crash would: nothing of it runs on the way out.
    void Kill() {
        if (HasEnded()) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        ended_ = true;
    }

  private:
    static std::vector<char*> Pointers(std::vector<std::string>& texts) {
        std::vector<char*> pointers;
        for (std::string& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers;
    }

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

    RunningProgram program{Launch(output)};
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

    Launch launch(output);
    launch.FullDisk = true;
    RunningProgram program(launch);
    // The store made its (empty) file and failed to write into it.
    ASSERT_TRUE(program.WaitFor([&] { return fs::exists(file); }, StartLimit)) << ReadWhole(output);
    EXPECT_TRUE(program.KeepsRunningFor(KeepsRunningFor)) << ReadWhole(output);
    EXPECT_EQ(fs::file_size(file), 0U);
}

// Started where there is no display, the program says in one line how to run it and ends with exit
// status 1 instead of Qt's abort; setting a code needs no display and works all the same.
TEST(ProgramStartTest, WithoutADisplayItSaysHowToRunItAndEnds) {
    const quillmere::testing::TempFolder folder;
    const fs::path errors = folder.Path() / "errors.txt";
    Launch launch(folder.Path() / "output.txt");
    launch.Errors = errors;
    launch.Unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    {
        RunningProgram program(launch);
        ASSERT_TRUE(program.WaitFor([&] { return program.HasEnded(); }, StartLimit)) << ReadWhole(errors);
        ASSERT_TRUE(WIFEXITED(program.Status())) << "ended by signal " << WTERMSIG(program.Status());
        EXPECT_EQ(WEXITSTATUS(program.Status()), 1);
        const std::string said = ReadWhole(errors);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_TRUE(said.ends_with("\n")) << said;
        for (const char* way : {"display", "xvfb-run", "QT_QPA_PLATFORM=offscreen"}) {
            EXPECT_NE(said.find(way), std::string::npos) << said;
        }
        EXPECT_EQ(ReadWhole(launch.Output), "");
        EXPECT_FALSE(fs::exists(folder.DocumentsFolder() / "database"));
    }
    {
        // Qt's own platform chosen, but nothing to show its windows on: Qt's reasons, then the same
        // line, and no abort either.
        Launch chosen = launch;
        chosen.Set = {"QT_QPA_PLATFORM=xcb"};
        RunningProgram program(chosen);
        ASSERT_TRUE(program.WaitFor([&] { return program.HasEnded(); }, StartLimit)) << ReadWhole(errors);
        ASSERT_TRUE(WIFEXITED(program.Status())) << "ended by signal " << WTERMSIG(program.Status());
        EXPECT_EQ(WEXITSTATUS(program.Status()), 1);
        EXPECT_NE(ReadWhole(errors).find("xvfb-run"), std::string::npos) << ReadWhole(errors);
    }
    Launch setCode = launch;
    setCode.Input = folder.Path() / "code.txt";
    setCode.Arguments = {"--set-access-code"};
    std::ofstream(setCode.Input) << "4711\n";
    RunningProgram program(setCode);
    ASSERT_TRUE(program.WaitFor([&] { return program.HasEnded(); }, StartLimit)) << ReadWhole(errors);
    ASSERT_TRUE(WIFEXITED(program.Status()));
    EXPECT_EQ(WEXITSTATUS(program.Status()), 0) << ReadWhole(errors);
    EXPECT_TRUE(CodeStore::Matches(CodeKind::Access, "4711"));
}

// Every way of having nowhere to show windows ends in the same line and exit status 1, never in Qt's
// abort, also when Qt only finds out once it has started; a platform that needs no display starts.
TEST(ProgramStartTest, EachWayOfHavingNoDisplayEndsInTheLineAndOffscreenStarts) {
    struct Case {
        const char* name;
        std::vector<std::string> set;
        std::vector<std::string> arguments;
        bool starts;
    };
    const Case cases[] = {
        {"an empty DISPLAY", {"DISPLAY="}, {}, false},
        {"a Wayland display nobody serves",
         {"WAYLAND_DISPLAY=/nonexistent/wayland-0", "XDG_SESSION_TYPE=wayland"},
         {},
         false},
        {"a framebuffer that is not there", {"QT_QPA_PLATFORM=linuxfb:fb=/nonexistent/fb0"}, {}, false},
        {"offscreen chosen in the environment", {"QT_QPA_PLATFORM=offscreen"}, {}, true},
        {"offscreen chosen on the command line", {}, {"-platform", "offscreen"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quillmere::testing::TempFolder folder;
        const fs::path errors = folder.Path() / "errors.txt";
        Launch launch(folder.Path() / "output.txt");
        launch.Errors = errors;
        launch.Unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"};
        launch.Set = c.set;
        launch.Arguments = c.arguments;
        RunningProgram program(launch);
        if (c.starts) {
            const fs::path database = folder.DocumentsFolder() / "database" / "quillmere.db3";
            const auto setUp = [&] {
                std::error_code missing;
                return fs::file_size(database, missing) > 0 && !missing;
            };
            ASSERT_TRUE(program.WaitFor(setUp, StartLimit)) << ReadWhole(errors);
            EXPECT_FALSE(program.HasEnded()) << ReadWhole(errors);
            continue;
        }
        ASSERT_TRUE(program.WaitFor([&] { return program.HasEnded(); }, StartLimit)) << ReadWhole(errors);
        ASSERT_TRUE(WIFEXITED(program.Status())) << "ended by signal " << WTERMSIG(program.Status());
        EXPECT_EQ(WEXITSTATUS(program.Status()), 1);
        const std::string said = "\n" + ReadWhole(errors);
        const std::size_t line = said.find("\nquillmere: no display");
        EXPECT_TRUE(line != std::string::npos && said.find('\n', line + 1) != std::string::npos) << said;
        EXPECT_FALSE(fs::exists(folder.DocumentsFolder() / "database"));
    }
}

// ---- one program per documents folder ----------------------------------------------------------------

// Every file and folder below `root`, with what would show a write to it: its size and the time of its
// last change.
std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> FilesBelow(const fs::path& root) {
    std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) != 0) continue;
        const std::int64_t changed =
            std::int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec;
        files[entry.path().string()] = {
            entry.is_directory() ? 0 : static_cast<std::uintmax_t>(status.st_size), changed};
    }
    return files;
}

// Whether some process holds the lock on the folder's lock file (the probe takes it and gives it back
// when nobody does).
bool SomeoneHoldsTheLock(const fs::path& documents) {
    const int fd = ::open((documents / "quillmere.lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// The program started on the test's documents folder, waited for until its database is set up.
struct FirstProgram {
    explicit FirstProgram(const quillmere::testing::TempFolder& folder)
        : launch(folder.Path() / "first-output.txt"), program(launch) {
        const fs::path database = folder.DocumentsFolder() / "database" / "quillmere.db3";
        const auto setUp = [&] {
            std::error_code missing;
            return fs::file_size(database, missing) > 0 && !missing;
        };
        ready = program.WaitFor(setUp, StartLimit) && !program.HasEnded();
        // Set up once its files stay as they are: the menu then waits for the user.
        auto files = FilesBelow(folder.DocumentsFolder());
        const auto settled = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            auto now = FilesBelow(folder.DocumentsFolder());
            const bool same = now == files;
            files = std::move(now);
            return same;
        };
        ready = ready && program.WaitFor(settled, StartLimit) && !program.HasEnded();
    }
    Launch launch;
    RunningProgram program;
    bool ready = false;
};

// What a start beside a running program does: its one line, exit status 1, and not a byte written.
void ExpectRefused(RunningProgram& second, const fs::path& errors, const fs::path& documents) {
    ASSERT_TRUE(second.WaitFor([&] { return second.HasEnded(); }, StartLimit)) << ReadWhole(errors);
    ASSERT_TRUE(WIFEXITED(second.Status())) << "ended by signal " << WTERMSIG(second.Status());
    EXPECT_EQ(WEXITSTATUS(second.Status()), 1);
    const std::string said = ReadWhole(errors);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(said.starts_with("quillmere: another copy of the program is running")) << said;
    EXPECT_NE(said.find(documents.string()), std::string::npos) << said;
}

TEST(ProgramStartTest, ASecondProgramOnTheSameFolderSaysSoAndWritesNothing) {
    const quillmere::testing::TempFolder folder;
    FirstProgram first(folder);
    ASSERT_TRUE(first.ready) << ReadWhole(first.launch.Output);
    EXPECT_TRUE(SomeoneHoldsTheLock(folder.DocumentsFolder()));
    const auto before = FilesBelow(folder.DocumentsFolder());
    const auto configBefore =
        fs::exists(folder.ConfigFolder()) ? FilesBelow(folder.ConfigFolder()) : decltype(before){};

    const fs::path errors = folder.Path() / "second-errors.txt";
    Launch launch(folder.Path() / "second-output.txt");
    launch.Errors = errors;
    {
        SCOPED_TRACE("no display");
        Launch noDisplay = launch;
        noDisplay.Unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
        RunningProgram second(noDisplay);
        ExpectRefused(second, errors, folder.DocumentsFolder());
        EXPECT_EQ(ReadWhole(launch.Output), "");
    }
    {
        // With a display the message stays up until the user closes it.
        SCOPED_TRACE("a display");
        RunningProgram second(launch);
        ASSERT_TRUE(second.WaitFor([&] { return !ReadWhole(errors).empty(); }, StartLimit));
        EXPECT_TRUE(second.KeepsRunningFor(std::chrono::seconds(1))) << ReadWhole(errors);
        const std::string said = ReadWhole(errors);
        EXPECT_TRUE(said.starts_with("quillmere: another copy of the program is running")) << said;
    }
    EXPECT_EQ(FilesBelow(folder.DocumentsFolder()), before);
    EXPECT_EQ(fs::exists(folder.ConfigFolder()) ? FilesBelow(folder.ConfigFolder()) : decltype(before){},
              configBefore);
    EXPECT_FALSE(first.program.HasEnded()) << ReadWhole(first.launch.Output);
}

// The lock goes with the program, however it ends: after a program killed outright the next one
// starts (and holds the folder in its turn), although the lock file stays behind.
TEST(ProgramStartTest, AProgramThatWasKilledNeverKeepsTheNextOut) {
    const quillmere::testing::TempFolder folder;
    {
        FirstProgram first(folder);
        ASSERT_TRUE(first.ready) << ReadWhole(first.launch.Output);
        first.program.Kill();
        ASSERT_TRUE(WIFSIGNALED(first.program.Status()));
    }
    ASSERT_TRUE(fs::exists(folder.DocumentsFolder() / "quillmere.lock"));
    EXPECT_FALSE(SomeoneHoldsTheLock(folder.DocumentsFolder()));

    const fs::path output = folder.Path() / "next-output.txt";
    RunningProgram next{Launch(output)};
    ASSERT_TRUE(next.WaitFor([&] { return SomeoneHoldsTheLock(folder.DocumentsFolder()); }, StartLimit))
        << ReadWhole(output);
    EXPECT_TRUE(next.KeepsRunningFor(KeepsRunningFor)) << ReadWhole(output);

    const fs::path errors = folder.Path() / "third-errors.txt";
    Launch third(folder.Path() / "third-output.txt");
    third.Errors = errors;
    third.Unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    RunningProgram refused(third);
    ExpectRefused(refused, errors, folder.DocumentsFolder());
}

// Asked to end by the system (a shutdown, a logout) or by the terminal it runs in, the program ends as
// when its window is closed, so that what it does on the way out (a page left tries to store what it
// holds, the last try as the program ends) runs: it exits, with status 0, and gives the folder up.
TEST(ProgramStartTest, AskedToEndByTheSystemTheProgramEndsAsWhenItsWindowIsClosed) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        const quillmere::testing::TempFolder folder;
        FirstProgram first(folder);
        ASSERT_TRUE(first.ready) << ReadWhole(first.launch.Output);
        first.program.Signal(signal);
        ASSERT_TRUE(first.program.WaitFor([&] { return first.program.HasEnded(); }, StartLimit))
            << ReadWhole(first.launch.Output);
        ASSERT_TRUE(WIFEXITED(first.program.Status())) << "ended by signal " << WTERMSIG(first.program.Status());
        EXPECT_EQ(WEXITSTATUS(first.program.Status()), 0) << ReadWhole(first.launch.Output);
        EXPECT_FALSE(SomeoneHoldsTheLock(folder.DocumentsFolder()));
    }
}

// The codes have a lock of their own: a code is set while the program runs.
TEST(ProgramStartTest, ACodeIsSetBesideARunningProgram) {
    const quillmere::testing::TempFolder folder;
    FirstProgram first(folder);
    ASSERT_TRUE(first.ready) << ReadWhole(first.launch.Output);
    for (const char* option : {"--set-access-code", "--set-maintenance-code"}) {
        SCOPED_TRACE(option);
        Launch setCode(folder.Path() / "code-output.txt");
        setCode.Input = folder.Path() / "code.txt";
        setCode.Arguments = {option};
        std::ofstream(setCode.Input) << "4711\n";
        RunningProgram program(setCode);
        ASSERT_TRUE(program.WaitFor([&] { return program.HasEnded(); }, StartLimit))
            << ReadWhole(setCode.Output);
        ASSERT_TRUE(WIFEXITED(program.Status()));
        EXPECT_EQ(WEXITSTATUS(program.Status()), 0) << ReadWhole(setCode.Output);
    }
    EXPECT_TRUE(CodeStore::Matches(CodeKind::Access, "4711"));
    EXPECT_TRUE(CodeStore::Matches(CodeKind::Maintenance, "4711"));
    EXPECT_FALSE(first.program.HasEnded()) << ReadWhole(first.launch.Output);
}

}  // namespace
}  // namespace quillmere::app
