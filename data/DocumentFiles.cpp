#include "data/DocumentFiles.h"

#include "data/Utf8Text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace quillmere::data {
namespace {

constexpr std::string_view ApplicationFolderName = "quillmere";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// An absolute path from the environment, or nothing (a relative XDG value is ignored, as the
// base directory rules ask).
std::string AbsoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

std::string DocumentsFolder() {
    std::string base = AbsoluteEnvironmentPath("XDG_DATA_HOME");
    if (base.empty()) {
        const std::string home = AbsoluteEnvironmentPath("HOME");
        if (home.empty()) return {};
        base = home + "/.local/share";
    }
    return base + std::string(DocumentFiles::PathSeparatorText) + std::string(ApplicationFolderName);
}

// The file's full path, or the empty text when the folder is unavailable or a name is refused.
std::string FilePath(std::string_view folderName, std::string_view fileName) {
    if (!DocumentFiles::IsPlainName(fileName)) return {};
    const std::string folder = DocumentFiles::GetFolder(folderName);
    if (folder.empty()) return {};
    return folder + std::string(fileName);
}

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

}  // namespace

bool DocumentFiles::IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

std::string DocumentFiles::GetFolder(std::string_view folderName) {
    std::string result;
    try {
        const std::string documents = DocumentsFolder();
        if (documents.empty() || !IsPlainName(folderName)) return {};
        result = documents + std::string(PathSeparatorText);
        result += std::string(folderName) + std::string(PathSeparatorText);
        std::error_code ignored;
        std::filesystem::create_directories(result, ignored);
    } catch (...) {
        // The path as far as it was built.
    }
    return result;
}

void DocumentFiles::WriteText(std::string_view folderName, std::string_view fileName, std::string_view text) {
    try {
        const std::string target = FilePath(folderName, fileName);
        if (target.empty()) return;
        const std::string folder = target.substr(0, target.size() - fileName.size());
        std::string pattern = folder + "." + std::string(fileName) + ".XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
        if (fd.Get() < 0) return;
        TemporaryFile temporary(name.data());
        if (!WriteAll(fd.Get(), text) || ::fsync(fd.Get()) != 0 || !fd.Close()) return;
        if (::rename(name.data(), target.c_str()) != 0) return;
        temporary.Release();
    } catch (...) {
        // A failed write leaves the old file as it was.
    }
}

std::string DocumentFiles::ReadText(std::string_view folderName, std::string_view fileName) {
    try {
        const std::string path = FilePath(folderName, fileName);
        if (path.empty()) return {};
        std::ifstream in(path, std::ios::binary);
        if (!in) return {};
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (in.bad()) return {};
        std::string_view view(bytes);
        if (view.starts_with(ByteOrderMark)) view.remove_prefix(ByteOrderMark.size());
        return Utf8Text::Sanitize(view);
    } catch (...) {
        return {};
    }
}

bool DocumentFiles::FileExists(std::string_view folderName, std::string_view fileName) {
    try {
        const std::string path = FilePath(folderName, fileName);
        std::error_code ignored;
        return !path.empty() && std::filesystem::is_regular_file(path, ignored);
    } catch (...) {
        return false;
    }
}

}  // namespace quillmere::data
