#include "data/ReplyFile.h"

#include "data/DocumentFiles.h"
#include "data/Utf8Text.h"

#include <filesystem>

namespace quillmere::data {
namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

// Where the bytes may be cut so that each side decodes as it would within the whole: before the
// lead byte of a last sequence that may still be incomplete (a lead and at most two continuation
// bytes). Decoding starts afresh at a lead byte whatever came before it.
std::size_t SafeEnd(std::string_view bytes) {
    std::size_t lead = bytes.size();
    while (lead > 0 && bytes.size() - lead < 3 && IsContinuation(bytes[lead - 1])) --lead;
    if (lead == 0) return bytes.size();
    --lead;
    const bool mayGoOn = static_cast<unsigned char>(bytes[lead]) >= 0xC0U && bytes.size() - lead <= 3;
    return mayGoOn ? lead : bytes.size();
}

}  // namespace

ReplyFile::ReplyFile(std::string_view folderName, std::string_view fileName)
    : ReplyFile(DocumentFiles::PathOf(folderName, fileName)) {}

ReplyFile::ReplyFile(std::string path) : writer_(path), usable_(!path.empty()) {}

bool ReplyFile::Receive(std::string_view bytes) {
    if (bytes.empty()) return usable_;
    empty_ = false;
    std::string joined;
    if (!pending_.empty()) {
        joined = std::move(pending_);
        joined.append(bytes);
        bytes = joined;
    }
    const std::size_t end = SafeEnd(bytes);
    pending_.assign(bytes.substr(end));
    return Write(bytes.substr(0, end));
}

bool ReplyFile::Flush() {
    if (!pending_.empty() && !Write(pending_)) return false;
    pending_.clear();
    return usable_;
}

std::string ReplyFile::StagedName() {
    if (!Flush()) return {};
    return std::filesystem::path(writer_.TemporaryPath()).filename().string();
}

bool ReplyFile::Commit() { return Flush() && writer_.Commit(); }

bool ReplyFile::Write(std::string_view bytes) {
    if (!usable_) return false;
    if (bytes.empty()) return true;
    usable_ =
        Utf8Text::IsWellFormed(bytes) ? writer_.Append(bytes) : writer_.Append(Utf8Text::Sanitize(bytes));
    return usable_;
}

}  // namespace quillmere::data
