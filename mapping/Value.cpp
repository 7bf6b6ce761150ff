/*
 * Supplies the type names used in the mapping layer's messages and raises the error for a Value
 * that holds the wrong alternative. Plain kinds have fixed names; an enumeration's name comes from
 * its C++ type or travels inside the value.
 */
#include "mapping/Value.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "mapping/MappingErrors.h"

namespace quillmere::mapping {

// The views refer to string literals, so they stay valid for the whole run.
std::string_view KindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::Null: return "null";
        case ValueKind::Bool: return "bool";
        case ValueKind::Int8: return "std::int8_t";
        case ValueKind::UInt8: return "std::uint8_t";
        case ValueKind::Int16: return "std::int16_t";
        case ValueKind::UInt16: return "std::uint16_t";
        case ValueKind::Int32: return "std::int32_t";
        case ValueKind::UInt32: return "std::uint32_t";
        case ValueKind::Int64: return "std::int64_t";
        case ValueKind::UInt64: return "std::uint64_t";
        case ValueKind::Char: return "char";
        case ValueKind::Float: return "float";
        case ValueKind::Double: return "double";
        case ValueKind::Decimal: return "Decimal";
        case ValueKind::Text: return "std::string";
        case ValueKind::TimeSpan: return "TimeSpan";
        case ValueKind::DateTime: return "DateTime";
        case ValueKind::DateTimeOffset: return "DateTimeOffset";
        case ValueKind::Enum: return "enum";
        case ValueKind::Bytes: return "Bytes";
        case ValueKind::Guid: return "Guid";
    }
    // Reached only by a number that is no enumerator, such as the index of a valueless variant.
    return "unknown";
}

std::string ValueTypeInfo::FullName() const { return IsOptional ? "std::optional<" + TypeName + ">" : TypeName; }

// An enumeration is looked for first, since its kind alone would only give "enum".
std::string TypeNameOf(const Value& value) {
    if (const auto* e = std::get_if<EnumValue>(&value)) return e->TypeName;
    return std::string(KindName(KindOf(value)));
}

std::string DemangledName(const std::type_info& type) {
    int status = 0;
    // With no buffer passed in, the demangler allocates one with malloc, so it must be released
    // with free, not delete.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    // If demangling fails, the raw name from type_info is used.
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Must always throw: the FromValue conversions have no return after calling it. A text read as
// std::optional<std::int32_t> is reported against std::int32_t, because the optional's conversion
// delegates to the unwrapped type's.
void ThrowValueMismatch(const ValueTypeInfo& expected, const Value& actual) {
    throw ArgumentError("A value of type " + TypeNameOf(actual) + " cannot be given to a property of type " +
                            expected.FullName() + ".",
                        "value");
}

}  // namespace quillmere::mapping
