#include "data/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::data {
namespace {

constexpr char TemporaryMark = '.';
// What mkstemp replaces with letters and digits.
constexpr std::string_view RandomPart = "XXXXXX";

// Owns a file descriptor and closes it once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    bool Close() {
        if (fd_ < 0) return true;
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }

private:
    int fd_;
};

// Removes the temporary file unless the rename took it.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    void Release() { path_.clear(); }

private:
    std::string path_;
};

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool IsLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes a temporary file left by a replacement that never reached its rename. A file that is no
// regular file, or that a running replacement still holds locked, stays.
void RemoveIfLeftover(const std::string& path) {
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return;
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &opened) != 0 || !SameFile(seen, opened)) return;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return;
    // Still the same file under that name: nobody renamed it while the lock was taken.
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || !SameFile(seen, now)) return;
    ::unlink(path.c_str());
}

void RemoveLeftovers(const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (AtomicFile::IsTemporaryName(entry->path().filename().string())) {
            RemoveIfLeftover(entry->path().string());
        }
    }
}

}  // namespace

bool AtomicFile::IsTemporaryName(std::string_view fileName) {
    // The mark, a name of at least one character, the mark again, the random part.
    if (fileName.size() < 3 + RandomPart.size() || fileName.front() != TemporaryMark) return false;
    const std::string_view random = fileName.substr(fileName.size() - RandomPart.size());
    return fileName[fileName.size() - RandomPart.size() - 1] == TemporaryMark &&
           std::all_of(random.begin(), random.end(), IsLetterOrDigit);
}

bool AtomicFile::Replace(const std::string& path, std::string_view text) {
    const std::filesystem::path target(path);
    const std::string name = target.filename().string();
    if (name.empty()) return false;
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    RemoveLeftovers(folder);

    std::string temporaryPath =
        (folder / (std::string(1, TemporaryMark) + name + TemporaryMark + std::string(RandomPart))).string();
    FileDescriptor fd(::mkostemp(temporaryPath.data(), O_CLOEXEC));
    if (fd.Get() < 0) return false;
    TemporaryFile temporary(temporaryPath);
    // Held until after the rename, so that another replacement in this folder leaves the file alone.
    if (::flock(fd.Get(), LOCK_EX) != 0 || ::fchmod(fd.Get(), 0600) != 0) return false;
    if (!WriteAll(fd.Get(), text) || ::fsync(fd.Get()) != 0) return false;
    if (::rename(temporaryPath.c_str(), path.c_str()) != 0) return false;
    temporary.Release();
    // The text is on disk and in place; closing can no longer lose it.
    fd.Close();
    return true;
}

}  // namespace quillmere::data
