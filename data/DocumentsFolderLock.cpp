#include "data/DocumentsFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "data/DocumentFiles.h"

namespace quillmere::data {
namespace {

// The lock without waiting: 0, or the errno of the refusal.
int TryLock(int fd) {
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

}  // namespace

DocumentsFolderLock::DocumentsFolderLock(Outcome outcome, std::string folder, std::string failure,
                                         FileDescriptor file)
    : outcome_(outcome), folder_(std::move(folder)), failure_(std::move(failure)), file_(std::move(file)) {}

DocumentsFolderLock DocumentsFolderLock::Take() {
    std::string folder = DocumentFiles::DocumentsFolder();
    if (folder.empty()) {
        return {Outcome::CannotBeTaken, std::move(folder), "there is no documents folder (HOME is not set)",
                FileDescriptor(-1)};
    }
    const std::string path = folder + std::string(DocumentFiles::PathSeparatorText) + LockFileName;
    // A flock needs no write access: a file that is there is opened for reading alone.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (error == ENOENT) {
        // Nobody runs on this folder. Of two starts at once, both open the one file made here.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        error = fd < 0 ? errno : 0;
    }
    FileDescriptor file(fd);
    if (fd < 0) {
        return {Outcome::CannotBeTaken, std::move(folder),
                "its lock file cannot be opened or created (" + std::string(std::strerror(error)) + ")",
                FileDescriptor(-1)};
    }
    const int refusal = TryLock(file.Get());
    if (refusal == 0) return {Outcome::Held, std::move(folder), {}, std::move(file)};
    if (refusal == EWOULDBLOCK) return {Outcome::HeldByAnother, std::move(folder), {}, FileDescriptor(-1)};
    return {Outcome::CannotBeTaken, std::move(folder),
            "its lock file cannot be locked (" + std::string(std::strerror(refusal)) + ")",
            FileDescriptor(-1)};
}

}  // namespace quillmere::data
