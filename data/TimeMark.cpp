#include "data/TimeMark.h"

#include "data/DocumentFiles.h"
#include "mapping/ValueTypes.h"

#include <optional>
#include <string_view>

namespace quillmere::data {
namespace {

constexpr std::string_view IdentityFolderName = "identity";
constexpr std::string_view InstallationFileName = "installation-id";

// The stored identifier, when the file holds one.
std::optional<mapping::Guid> ReadStored() {
    std::string text = DocumentFiles::ReadText(IdentityFolderName, InstallationFileName);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    auto guid = mapping::Guid::TryParse(text);
    if (!guid || guid->IsEmpty()) return std::nullopt;
    return guid;
}

}  // namespace

std::string TimeMark::PlatformText() {
    if (const auto stored = ReadStored()) return stored->ToText();
    DocumentFiles::WriteText(IdentityFolderName, InstallationFileName, mapping::Guid::NewGuid().ToText() + "\n");
    if (const auto stored = ReadStored()) return stored->ToText();
    // The documents folder cannot keep it: one identifier for the rest of this run.
    static const std::string unkept = mapping::Guid::NewGuid().ToText();
    return unkept;
}

}  // namespace quillmere::data
