#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quillmere::data {

// Owns a POSIX file descriptor (or none, -1) and closes it once.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;

    int Get() const { return fd_; }
    // Whether the descriptor closed without an error (true when there was none).
    bool Close();

  private:
    int fd_;
};

// Waits for the exclusive lock (flock) on an open file; false when the system refuses it.
bool LockExclusive(int fd);

// What is left to read of an open file; nothing when it cannot be read to its end.
std::optional<std::string> ReadRest(int fd);

}  // namespace quillmere::data
