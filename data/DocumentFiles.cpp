#include "data/DocumentFiles.h"

#include "data/AtomicFile.h"
#include "data/Utf8Text.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quillmere::data {
namespace {

constexpr std::string_view ApplicationFolderName = "quillmere";

// An absolute path from the environment, or nothing (a relative XDG value is ignored, as the
// base directory rules ask).
std::string AbsoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

}  // namespace

std::string DocumentFiles::DocumentsFolder() {
    std::string base = AbsoluteEnvironmentPath("XDG_DATA_HOME");
    if (base.empty()) {
        const std::string home = AbsoluteEnvironmentPath("HOME");
        if (home.empty()) return {};
        base = home + "/.local/share";
    }
    return base + std::string(DocumentFiles::PathSeparatorText) + std::string(ApplicationFolderName);
}

namespace {

// The file's full path, or the empty text when the folder is unavailable or a name is refused.
std::string FilePath(std::string_view folderName, std::string_view fileName) {
    if (!DocumentFiles::IsPlainName(fileName)) return {};
    const std::string folder = DocumentFiles::GetFolder(folderName);
    if (folder.empty()) return {};
    return folder + std::string(fileName);
}

// A file's bytes as text: a leading byte-order mark dropped, invalid byte sequences replaced by U+FFFD.
std::string AsText(std::string bytes) {
    if (std::string_view(bytes).starts_with(DocumentFiles::ByteOrderMark)) {
        bytes.erase(0, DocumentFiles::ByteOrderMark.size());
    }
    return Utf8Text::Sanitize(std::move(bytes));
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
        AtomicFile::Replace(target, text);
    } catch (...) {
        // A failed write leaves the old file as it was.
    }
}

void DocumentFiles::WriteTextUnless(std::string_view folderName, std::string_view fileName,
                                    std::string_view text,
                                    const std::function<bool(std::string_view)>& keep) {
    try {
        const std::string target = FilePath(folderName, fileName);
        if (target.empty()) return;
        AtomicFile::ReplaceUnless(target, text,
                                  [&](std::string_view bytes) { return keep(AsText(std::string(bytes))); });
    } catch (...) {
        // A failed write leaves the old file as it was.
    }
}

std::string DocumentFiles::ReadText(std::string_view folderName, std::string_view fileName) {
    try {
        const std::string path = FilePath(folderName, fileName);
        if (path.empty()) return {};
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (!in) return {};
        // The whole file in one read into a text of its size, so that it is held once; whatever it
        // gained since its size was taken is read after it.
        std::string bytes;
        if (const std::streamoff size = in.tellg(); size > 0 && in.seekg(0)) {
            bytes.resize(static_cast<std::size_t>(size));
            in.read(bytes.data(), size);
            bytes.resize(static_cast<std::size_t>(in.gcount()));
        } else {
            in.clear();
            in.seekg(0);
        }
        if (!in.bad() && !in.eof()) bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return {};
        return AsText(std::move(bytes));
    } catch (...) {
        return {};
    }
}

std::string DocumentFiles::PathOf(std::string_view folderName, std::string_view fileName) {
    try {
        return FilePath(folderName, fileName);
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
