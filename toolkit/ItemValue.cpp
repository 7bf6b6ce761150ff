#include "toolkit/ItemValue.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

namespace quillmere::toolkit {
namespace {

// What a binding shows: texts as they are, numbers and truth values in their usual text form; other
// kinds are not bound by any page and show as missing.
std::optional<std::string> TextOf(const mapping::Value& value) {
    return std::visit(
        [](const auto& v) -> std::optional<std::string> {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<V, bool>) {
                return v ? "True" : "False";
            } else if constexpr (std::is_same_v<V, char>) {
                return std::string(1, v);
            } else if constexpr (std::is_integral_v<V> || std::is_floating_point_v<V>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<V, mapping::EnumValue>) {
                return std::to_string(v.Number);
            } else {
                return std::nullopt;
            }
        },
        value);
}

}  // namespace

std::optional<std::string> ItemValue::PropertyText(std::string_view path) const {
    if (!owner_ || !record_.Description) return std::nullopt;
    const mapping::PropertyDescriptor* const property = record_.Description->FindProperty(path);
    if (!property) return std::nullopt;
    return TextOf(property->GetValue(record_));
}

}  // namespace quillmere::toolkit
