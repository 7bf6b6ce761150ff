/*
 * Closes descriptors and runs the lock, read and flush calls on them, repeating these three when a
 * signal interrupts them (EINTR) and reporting other failures through the return value.
 */
#include "data/FileDescriptor.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillmere::data {

bool FileDescriptor::Close() {
    if (fd_ < 0) return true;
    const int result = ::close(fd_);
    // Forgotten even when close failed: the number may already belong to a file opened since,
    // which a second close would hit.
    fd_ = -1;
    return result == 0;
}

FileDescriptor FileDescriptor::OpenFolder(const std::string& folder) {
    return FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool LockExclusive(int fd) {
    int result;
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

std::optional<std::string> ReadRest(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // Only 0 marks the end; a short read just goes round again.
        if (got == 0) return text;
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

bool FlushFolder(const FileDescriptor& folder) {
    int result;
    do {
        result = ::fsync(folder.Get());
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace quillmere::data
