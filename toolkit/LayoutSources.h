#pragma once

// Run-time layout descriptions: Qt Designer .ui files, keyed by the type name of the page (or
// application object) they describe. A description exists for a type when one is registered, or
// when the application's resources hold ":/quillmere/layouts/<TypeName>.ui".

#include <optional>
#include <string>
#include <string_view>

namespace quillmere::toolkit {

class LayoutSources {
public:
    // Whether a description is supplied for `typeName`.
    static bool HasDescription(std::string_view typeName);
    // Where it is read from (a file path or a ":/" resource path), or nothing.
    static std::optional<std::string> LocationOf(std::string_view typeName);

    // Supplies the description at `location` (file path or ":/" resource path) for `typeName`,
    // ahead of the resource convention above.
    static void Register(std::string typeName, std::string location);
    static void Unregister(std::string_view typeName);
};

}  // namespace quillmere::toolkit
