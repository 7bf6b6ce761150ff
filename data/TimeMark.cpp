#include "data/TimeMark.h"

#include "data/DocumentFiles.h"
#include "mapping/ValueTypes.h"

#include <optional>
#include <string_view>

namespace quillmere::data {
namespace {

constexpr std::string_view IdentityFolderName = "identity";
constexpr std::string_view InstallationFileName = "installation-id";

// The identifier a file's text holds, if it holds one.
std::optional<mapping::Guid> Parse(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    auto guid = mapping::Guid::TryParse(text);
    if (!guid || guid->IsEmpty()) return std::nullopt;
    return guid;
}

// The stored identifier, when the file holds one.
std::optional<mapping::Guid> ReadStored() {
    return Parse(DocumentFiles::ReadText(IdentityFolderName, InstallationFileName));
}

}  // namespace

std::string TimeMark::PlatformText() {
    if (const auto stored = ReadStored()) return stored->ToText();
    // Only where no identifier is kept yet: of starts at the same moment one writes it, and the others
    // take that one, so the identifier a start has used never changes afterwards.
    DocumentFiles::WriteTextUnless(IdentityFolderName, InstallationFileName,
                                   mapping::Guid::NewGuid().ToText() + "\n",
                                   [](std::string_view text) { return Parse(text).has_value(); });
    if (const auto stored = ReadStored()) return stored->ToText();
    // The documents folder cannot keep it: one identifier for the rest of this run.
    static const std::string unkept = mapping::Guid::NewGuid().ToText();
    return unkept;
}

}  // namespace quillmere::data
