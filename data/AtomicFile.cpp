#include "data/AtomicFile.h"

#include "data/FileDescriptor.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::data {
namespace {

constexpr char HiddenMark = '.';
// What mkstemp replaces with letters and digits.
constexpr std::string_view RandomPart = "XXXXXX";
// A replacement whose temporary file keeps vanishing before it can lock it gives up after this many.
constexpr int CreateAttempts = 5;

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

// Whether the file was last modified at least LeftoverAge ago (a time in the future is no age).
bool IsOldEnough(const struct stat& file) {
    const auto modified =
        std::chrono::seconds(file.st_mtim.tv_sec) + std::chrono::nanoseconds(file.st_mtim.tv_nsec);
    return std::chrono::system_clock::now().time_since_epoch() - modified >= AtomicFile::LeftoverAge;
}

// Removes a temporary file left by a replacement that never reached its rename. A file that is no
// regular file, that was modified lately, or that a running replacement holds locked, stays.
void RemoveIfLeftover(const std::string& path) {
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode) || !IsOldEnough(seen)) return;
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &opened) != 0 || !SameFile(seen, opened)) return;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return;
    // Still the same file under that name: nobody renamed it while the lock was taken.
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || !SameFile(seen, now)) return;
    // Unlinked while the lock is held: a replacement that created the file waits in its own lock and
    // then sees that the file is gone.
    ::unlink(path.c_str());
}

void RemoveLeftovers(const std::filesystem::path& folder) {
    // Listed with the plain calls: the folder is listed at every replacement, and the standard
    // iterator makes a path of every name in it, which costs some 3 000 instructions a file.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (AtomicFile::IsTemporaryName(entry->d_name)) RemoveIfLeftover((folder / entry->d_name).string());
    }
}

std::filesystem::path FolderOf(const std::filesystem::path& target) {
    return target.has_parent_path() ? target.parent_path() : ".";
}

// The target's name as far as it fits into a temporary name the folder takes (cut before a character
// of several bytes, never inside one); the clean-up knows a temporary file by its ending alone.
std::string NamePart(const std::string& name) {
    const std::size_t room = NAME_MAX - 1 - AtomicFile::TemporaryInfix.size() - RandomPart.size();
    if (name.size() <= room) return name;
    std::size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0U) == 0x80U) --end;
    return name.substr(0, end == 0 ? room : end);
}

// A new temporary file for the target, locked, and still in the folder under its name once the lock is
// held; an invalid descriptor when none could be made.
FileDescriptor CreateLocked(const std::string& pattern, std::string& temporaryPath) {
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        temporaryPath = pattern;
        FileDescriptor fd(::mkostemp(temporaryPath.data(), O_CLOEXEC));
        if (fd.Get() < 0) return FileDescriptor(-1);
        TemporaryFile temporary(temporaryPath);
        if (!LockExclusive(fd.Get())) return FileDescriptor(-1);
        struct stat opened {}, named {};
        if (::fstat(fd.Get(), &opened) == 0 && ::lstat(temporaryPath.c_str(), &named) == 0 &&
            SameFile(opened, named)) {
            temporary.Release();
            return fd;
        }
        // Removed as a leftover before the lock was taken; the name may already be another file's.
        temporary.Release();
    }
    return FileDescriptor(-1);
}

// Whether the open file is still the one under that name.
bool IsNamed(int fd, const std::string& path) {
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && SameFile(opened, named);
}

}  // namespace

bool AtomicFile::IsTemporaryName(std::string_view fileName) {
    // The mark, a name of at least one character, the infix, the random part.
    const std::size_t fixed = 1 + TemporaryInfix.size() + RandomPart.size();
    if (fileName.size() < fixed + 1 || fileName.front() != HiddenMark) return false;
    const std::string_view random = fileName.substr(fileName.size() - RandomPart.size());
    const std::string_view infix = fileName.substr(fileName.size() - fixed + 1, TemporaryInfix.size());
    return infix == TemporaryInfix && std::all_of(random.begin(), random.end(), IsLetterOrDigit);
}

struct AtomicFile::Writer::Open {
    FileDescriptor File;
    std::string TemporaryPath;
    TemporaryFile Temporary;

    Open(FileDescriptor fd, std::string temporaryPath)
        : File(std::move(fd)), TemporaryPath(temporaryPath), Temporary(std::move(temporaryPath)) {}
};

AtomicFile::Writer::Writer(std::string path) : path_(std::move(path)) {}

AtomicFile::Writer::~Writer() = default;

bool AtomicFile::Writer::Start() {
    const std::filesystem::path target(path_);
    const std::string name = target.filename().string();
    if (name.empty()) return false;
    const std::filesystem::path folder = FolderOf(target);
    RemoveLeftovers(folder);

    const std::string pattern =
        (folder / (std::string(1, HiddenMark) + NamePart(name) + std::string(TemporaryInfix) +
                   std::string(RandomPart)))
            .string();
    std::string temporaryPath;
    // Locked until after the rename, so that another replacement in this folder leaves the file alone.
    FileDescriptor fd = CreateLocked(pattern, temporaryPath);
    if (fd.Get() < 0) return false;
    open_ = std::make_unique<Open>(std::move(fd), std::move(temporaryPath));
    return ::fchmod(open_->File.Get(), 0600) == 0;
}

bool AtomicFile::Writer::Append(std::string_view bytes) {
    if (!failed_ && !open_ && !Start()) failed_ = true;
    if (!failed_ && !WriteAll(open_->File.Get(), bytes)) failed_ = true;
    if (failed_) open_.reset();
    return !failed_;
}

bool AtomicFile::Writer::Commit() {
    bool nameTaken = false;
    return Finish(true, nameTaken);
}

bool AtomicFile::Writer::CommitNew(bool& nameTaken) { return Finish(false, nameTaken); }

bool AtomicFile::Writer::Finish(bool replace, bool& nameTaken) {
    nameTaken = false;
    if (!Append({})) return false;
    const std::unique_ptr<Open> open = std::move(open_);
    failed_ = true;  // committed once; nothing more goes into this file
    if (::fsync(open->File.Get()) != 0) return false;
    // Opened before the name is given, so that a folder which cannot be flushed changes nothing.
    const FileDescriptor folder = FileDescriptor::OpenFolder(FolderOf(path_).string());
    if (folder.Get() < 0) return false;
    const char* temporaryPath = open->TemporaryPath.c_str();
    if (replace) {
        if (::rename(temporaryPath, path_.c_str()) != 0) return false;
        open->Temporary.Release();
    } else if (::renameat2(AT_FDCWD, temporaryPath, AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0) {
        open->Temporary.Release();
    } else if ((errno != EINVAL && errno != ENOSYS) || ::link(temporaryPath, path_.c_str()) != 0) {
        // A file system that cannot rename so takes a second link, which fails on a taken name too;
        // the temporary name goes with the writer.
        nameTaken = errno == EEXIST;
        return false;
    }
    // The text is on disk and in place; closing can no longer lose it, but a power cut takes its new
    // name back until the folder is flushed: a flush that fails is a failure, with the new file in place.
    open->File.Close();
    return FlushFolder(folder);
}

std::string AtomicFile::Writer::TemporaryPath() const { return open_ ? open_->TemporaryPath : std::string(); }

bool AtomicFile::Replace(const std::string& path, std::string_view text) {
    Writer writer(path);
    return writer.Append(text) && writer.Commit();
}

bool AtomicFile::ReplaceUnless(const std::string& path, std::string_view text,
                               const std::function<bool(std::string_view)>& keep) {
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.Get() < 0) {
            if (errno != ENOENT) return false;
            Writer writer(path);
            bool nameTaken = false;
            if (writer.Append(text) && writer.CommitNew(nameTaken)) return true;
            if (nameTaken) continue;  // another caller was first: look at its file
            return false;
        }
        // Callers that found this file take turns; where the file system has no such locks, they go
        // on without, as a plain replacement would.
        LockExclusive(fd.Get());
        if (!IsNamed(fd.Get(), path)) continue;  // replaced while this call waited: look at the new one
        const std::optional<std::string> content = ReadRest(fd.Get());
        if (!content || keep(*content)) return false;
        // Still locked: whoever waits for this file sees, once it is its turn, that it was replaced.
        return Replace(path, text);
    }
    return false;
}

}  // namespace quillmere::data
