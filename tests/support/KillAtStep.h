#pragma once

// A child process killed (SIGKILL) right after its k-th step: a system call that changed the names in
// a folder (a file made, renamed or removed, a folder made or removed), counted as the kernel
// returns from it. The parent follows the child with ptrace, so the kill lands exactly there, whatever
// the code in between, and no hook is needed in the code under test.

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace quillmere::testing {

enum class StepRun {
    Killed,    // killed right after the step
    Finished,  // ended on its own before making that many steps
    Failed,    // ended on its own by an exception, or by a signal of its own
};

namespace step_detail {

// Whether a system call, with the arguments it was entered with, changes the names in a folder. An
// open that may create counts, whether or not the file was there.
inline bool ChangesNames(std::uint64_t number, const std::uint64_t (&args)[6]) {
    switch (number) {
#ifdef SYS_open
        case SYS_open:
            return (args[1] & O_CREAT) != 0;
#endif
#ifdef SYS_creat
        case SYS_creat:
#endif
#ifdef SYS_rename
        case SYS_rename:
#endif
#ifdef SYS_unlink
        case SYS_unlink:
#endif
#ifdef SYS_mkdir
        case SYS_mkdir:
#endif
#ifdef SYS_rmdir
        case SYS_rmdir:
#endif
#ifdef SYS_link
        case SYS_link:
#endif
#ifdef SYS_symlink
        case SYS_symlink:
#endif
#ifdef SYS_renameat
        case SYS_renameat:
#endif
        case SYS_renameat2:
        case SYS_unlinkat:
        case SYS_mkdirat:
        case SYS_linkat:
        case SYS_symlinkat:
            return true;
        case SYS_openat:
            return (args[2] & O_CREAT) != 0;
        default:
            return false;
    }
}

}  // namespace step_detail

// Runs `body` in a child process and kills it right after its `step`-th step (from 1) since `body`
// began. The child leaves with _exit, never through the test's own exit code.
inline StepRun RunKilledAfterStep(int step, const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot start a child process");
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(3);
        ::raise(SIGSTOP);  // the parent takes over from here
        try {
            body();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        throw std::runtime_error("the child process did not stop to be followed");
    }
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
             reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    int steps = 0;
    bool changing = false;  // the call the child is in changes names
    int passOn = 0;         // a signal to hand to the child as it goes on
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<long>(passOn)));
        passOn = 0;
        if (::waitpid(child, &status, 0) != child) throw std::runtime_error("lost the child process");
        if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? StepRun::Finished : StepRun::Failed;
        if (WIFSIGNALED(status)) return StepRun::Failed;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            passOn = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0)
            throw std::runtime_error("cannot read the child's system call");
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            std::uint64_t args[6];
            for (int i = 0; i < 6; ++i) args[i] = info.entry.args[i];
            changing = step_detail::ChangesNames(info.entry.nr, args);
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
            if (changing && info.exit.rval >= 0 && ++steps == step) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return StepRun::Killed;
            }
            changing = false;
        }
    }
}

}  // namespace quillmere::testing
