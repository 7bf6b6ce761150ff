#include "toolkit/LayoutSources.h"

#include <QFile>
#include <map>

#include "toolkit/EmbeddedResources.h"
#include "toolkit/detail/QtText.h"

namespace quillmere::toolkit {
namespace {

std::map<std::string, std::string, std::less<>>& Registered() {
    static std::map<std::string, std::string, std::less<>> registered;
    return registered;
}

}  // namespace

bool LayoutSources::HasDescription(std::string_view typeName) { return LocationOf(typeName).has_value(); }

std::optional<std::string> LayoutSources::LocationOf(std::string_view typeName) {
    if (typeName.empty()) return std::nullopt;
    if (const auto found = Registered().find(typeName); found != Registered().end()) return found->second;
    std::string resource = EmbeddedResourcePath("layouts/" + std::string(typeName) + ".ui");
    if (QFile::exists(detail::ToQString(resource))) return resource;
    return std::nullopt;
}

void LayoutSources::Register(std::string typeName, std::string location) {
    Registered().insert_or_assign(std::move(typeName), std::move(location));
}

void LayoutSources::Unregister(std::string_view typeName) {
    if (const auto found = Registered().find(typeName); found != Registered().end()) Registered().erase(found);
}

}  // namespace quillmere::toolkit
