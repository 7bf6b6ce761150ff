#include "app/CodesFile.h"

#include "data/AtomicFile.h"
#include "data/FileDescriptor.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

namespace quillmere::app {
namespace {

// Holds the exclusive lock on a lock file while it lives; closing the file releases it.
class ExclusiveLock {
  public:
    explicit ExclusiveLock(const std::filesystem::path& path)
        : file_(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
        held_ = file_.Get() >= 0 && data::LockExclusive(file_.Get());
    }
    bool IsHeld() const { return held_; }

  private:
    data::FileDescriptor file_;
    bool held_ = false;
};

// The whole file, or nothing when it cannot be read to its end; a missing file is the empty text.
std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
    const data::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        if (errno == ENOENT) return std::string();
        return std::nullopt;
    }
    return data::ReadRest(file.Get());
}

}  // namespace

CodesFile::CodesFile(std::filesystem::path path) : path_(std::move(path)) {}

std::filesystem::path CodesFile::LockPath() const {
    std::filesystem::path lock = path_;
    lock += ".lock";
    return lock;
}

std::optional<std::vector<std::string>> CodesFile::ReadLines() const {
    const std::optional<std::string> text = ReadWhole(path_);
    if (!text) return std::nullopt;
    std::vector<std::string> lines;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        lines.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return lines;
}

std::string CodesFile::ValueOf(std::string_view key) const {
    const std::string prefix = std::string(key) + ' ';
    const auto lines = ReadLines();
    if (!lines) return {};
    for (const std::string& line : *lines) {
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    }
    return {};
}

bool CodesFile::SetValue(std::string_view key, std::string_view value) const {
    const ExclusiveLock lock(LockPath());
    if (!lock.IsHeld()) return false;
    // Read under the lock: a file read before it may already be out of date.
    const auto lines = ReadLines();
    if (!lines) return false;
    const std::string prefix = std::string(key) + ' ';
    std::string text;
    for (const std::string& line : *lines) {
        if (!line.empty() && !line.starts_with(prefix)) text += line + '\n';
    }
    text += prefix + std::string(value) + '\n';
    return data::AtomicFile::Replace(path_.string(), text);
}

}  // namespace quillmere::app
