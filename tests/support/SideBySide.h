#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace quillmere::testing {

// Child processes held at a gate until all of them exist, so that they really run side by side. The
// children are waited for when the object goes.
class SideBySide {
  public:
    SideBySide() {
        if (::pipe(gate_) != 0) throw std::runtime_error("cannot make the gate");
    }
    ~SideBySide() {
        Open();
        for (const pid_t pid : children_) ::waitpid(pid, nullptr, 0);
    }
    SideBySide(const SideBySide&) = delete;
    SideBySide& operator=(const SideBySide&) = delete;

    // Starts a child that waits at the gate, then runs `work` and ends with its result as exit status
    // (0 for success; at most 255).
    template <class Work>
    void Start(Work work) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate_[1]);
            char ignored;
            while (::read(gate_[0], &ignored, 1) > 0) {
            }
            ::_exit(std::min(work(), 255));
        }
        if (pid < 0) throw std::runtime_error("cannot start a child");
        children_.push_back(pid);
    }

    // Opens the gate and gives every child's exit status in the order they were started (-1 for one
    // that did not exit by itself).
    std::vector<int> Run() {
        Open();
        std::vector<int> results;
        for (const pid_t pid : children_) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            results.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        children_.clear();
        return results;
    }

  private:
    void Open() {
        for (int& end : gate_) {
            if (end >= 0) ::close(end);
            end = -1;
        }
    }

    int gate_[2] = {-1, -1};
    std::vector<pid_t> children_;
};

}  // namespace quillmere::testing
