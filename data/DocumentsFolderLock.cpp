#include "data/DocumentsFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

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

// The descriptor to take the lock on: the lock file, made when it is missing. When the name is taken
// by something that cannot serve as the lock file (a symbolic link, a pipe, a file this user may not
// read), every start finds the same, and the lock is taken on the folder itself instead, so that it
// still keeps a second program out. None, with the errno in `error`, when neither can be opened.
FileDescriptor OpenLockTarget(const std::string& folder, const std::string& path, int& error) {
    // A flock needs no write access: a file that is there is opened for reading alone. Without
    // waiting: a named pipe would hold the start up until someone writes into it.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    error = file.Get() < 0 ? errno : 0;
    if (error == ENOENT) {
        // Nobody runs on this folder. Of two starts at once, both open the one file made here.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        FileDescriptor made(
            ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        error = made.Get() < 0 ? errno : 0;
        // Without a folder there is nothing to lock either.
        if (made.Get() >= 0 || error == ENOENT) return made;
    } else if (file.Get() >= 0) {
        struct stat status {};
        if (::fstat(file.Get(), &status) == 0 && S_ISREG(status.st_mode)) return file;
    }
    FileDescriptor wholeFolder(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    error = wholeFolder.Get() < 0 ? errno : 0;
    return wholeFolder;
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
    int error = 0;
    FileDescriptor file = OpenLockTarget(folder, path, error);
    if (file.Get() < 0) {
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
