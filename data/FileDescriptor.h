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

    // The folder opened for reading, so that its names can be flushed; none when it cannot be opened.
    static FileDescriptor OpenFolder(const std::string& folder);

  private:
    int fd_;
};

// Waits for the exclusive lock (flock) on an open file; false when the system refuses it.
bool LockExclusive(int fd);

// What is left to read of an open file; nothing when it cannot be read to its end.
std::optional<std::string> ReadRest(int fd);

// Writes the names of an open folder to disk (fsync), so that a file renamed, linked or made in it
// keeps its name through a power cut; false when the system reports that it could not.
bool FlushFolder(const FileDescriptor& folder);

}  // namespace quillmere::data
