#pragma once

// The run-time value that crosses the mapping layer: property values, bound arguments and column
// values are all a `Value`. `ValueTraits<T>` connects a C++ type to its alternative.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>

#include "mapping/ValueTypes.h"

namespace quillmere::mapping {

// The null alternative: SQL NULL, an optional without value.
using Null = std::monostate;

// A value of an enumeration type, stored as its 32-bit number; TypeName names the enumeration.
struct EnumValue {
    std::int32_t Number = 0;
    std::string TypeName;
    friend bool operator==(const EnumValue&, const EnumValue&) = default;
};

// Every type the layer knows. std::uint64_t and char are here so that refusing them can be tested:
// no column, bind or read accepts them.
using Value = std::variant<Null, bool, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                           std::uint32_t, std::int64_t, std::uint64_t, char, float, double, Decimal, std::string,
                           TimeSpan, DateTime, DateTimeOffset, EnumValue, Bytes, Guid>;

// The kinds, in the order of Value's alternatives (so a Value's index is its kind).
enum class ValueKind {
    Null, Bool, Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Char, Float, Double, Decimal,
    Text, TimeSpan, DateTime, DateTimeOffset, Enum, Bytes, Guid,
};

inline ValueKind KindOf(const Value& value) { return static_cast<ValueKind>(value.index()); }
inline bool IsNull(const Value& value) { return std::holds_alternative<Null>(value); }

// The name of a kind's C++ type, used in messages ("std::int32_t", "DateTime" ...).
std::string_view KindName(ValueKind kind);

// A declared value type: its kind, whether it is wrapped in std::optional, and the name of the
// (unwrapped) type for messages; for an enumeration that is the enumeration's own name.
struct ValueTypeInfo {
    ValueKind Kind = ValueKind::Null;
    bool IsOptional = false;
    std::string TypeName;

    // The type with the optional wrapper removed.
    ValueTypeInfo Unwrapped() const { return {Kind, false, TypeName}; }
    // "std::optional<...>" around TypeName when optional.
    std::string FullName() const;

    friend bool operator==(const ValueTypeInfo&, const ValueTypeInfo&) = default;
};

// The type name of the value a Value holds (enumerations by their own name).
std::string TypeNameOf(const Value& value);

// The readable (demangled) name of a C++ type.
std::string DemangledName(const std::type_info& type);

// Raised by the conversions below when a Value holds another alternative than the one asked for.
[[noreturn]] void ThrowValueMismatch(const ValueTypeInfo& expected, const Value& actual);

namespace detail {
template <class T, class V>
struct AlternativeIndex;
template <class T, class... Ts>
struct AlternativeIndex<T, std::variant<Ts...>> {
    static constexpr bool Found = (std::is_same_v<T, Ts> || ...);
    static constexpr std::size_t Index = [] {
        std::size_t i = 0;
        (void)((std::is_same_v<T, Ts> ? false : (++i, true)) && ...);
        return i;
    }();
};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct WithoutOptional {
    using Type = T;
};
template <class T>
struct WithoutOptional<std::optional<T>> {
    using Type = T;
};
}  // namespace detail

// A plain (non-optional, non-enumeration) C++ type that is one of Value's alternatives.
template <class T>
concept PlainValueType = detail::AlternativeIndex<T, Value>::Found && !std::is_same_v<T, Null> &&
                         !std::is_same_v<T, EnumValue>;
template <class T>
concept EnumValueType = std::is_enum_v<T>;
template <class T>
concept SingleValueType = PlainValueType<T> || EnumValueType<T>;

// ValueTraits<T>: Type() describes T; ToValue wraps a T; FromValue unwraps one (null gives T's default).
template <class T>
struct ValueTraits;

template <PlainValueType T>
struct ValueTraits<T> {
    static ValueTypeInfo Type() {
        constexpr auto kind = static_cast<ValueKind>(detail::AlternativeIndex<T, Value>::Index);
        return {kind, false, std::string(KindName(kind))};
    }
    static Value ToValue(const T& v) { return Value(std::in_place_type<T>, v); }
    static T FromValue(const Value& v) {
        if (const T* p = std::get_if<T>(&v)) return *p;
        return FromOther(v);
    }
    // Takes over what the value holds (a text's buffer) instead of copying it.
    static T FromValue(Value&& v) {
        if (T* p = std::get_if<T>(&v)) return std::move(*p);
        return FromOther(v);
    }

private:
    static T FromOther(const Value& v) {
        if (IsNull(v)) return T{};
        ThrowValueMismatch(Type(), v);
    }
};

template <EnumValueType E>
struct ValueTraits<E> {
    static ValueTypeInfo Type() { return {ValueKind::Enum, false, DemangledName(typeid(E))}; }
    static Value ToValue(const E& v) { return EnumValue{static_cast<std::int32_t>(v), Type().TypeName}; }
    static E FromValue(const Value& v) {
        if (const auto* p = std::get_if<EnumValue>(&v)) return static_cast<E>(p->Number);
        if (const auto* p = std::get_if<std::int32_t>(&v)) return static_cast<E>(*p);
        if (IsNull(v)) return E{};
        ThrowValueMismatch(Type(), v);
    }
};

template <SingleValueType T>
struct ValueTraits<std::optional<T>> {
    static ValueTypeInfo Type() {
        auto type = ValueTraits<T>::Type();
        type.IsOptional = true;
        return type;
    }
    static Value ToValue(const std::optional<T>& v) { return v ? ValueTraits<T>::ToValue(*v) : Value(); }
    static std::optional<T> FromValue(const Value& v) {
        if (IsNull(v)) return std::nullopt;
        return ValueTraits<T>::FromValue(v);
    }
    static std::optional<T> FromValue(Value&& v) {
        if (IsNull(v)) return std::nullopt;
        return ValueTraits<T>::FromValue(std::move(v));
    }
};

// A C++ type that a property, an argument or a scalar read can have.
template <class T>
concept MappableValueType = SingleValueType<T> || (detail::IsOptional<T>::value && SingleValueType<typename T::value_type>);

template <MappableValueType T>
ValueTypeInfo ValueTypeOf() { return ValueTraits<T>::Type(); }
template <MappableValueType T>
Value ToValue(const T& v) { return ValueTraits<T>::ToValue(v); }
template <MappableValueType T>
T FromValue(const Value& v) { return ValueTraits<T>::FromValue(v); }
template <MappableValueType T>
T FromValue(Value&& v) { return ValueTraits<T>::FromValue(std::move(v)); }

// A value as a record holds it, read for binding without a copy: a text or a byte array is referred
// to where it lies, so the view is valid only while that record is alive and unchanged; any other
// value is held by the view.
class ValueView {
public:
    // Null.
    ValueView() = default;
    explicit ValueView(Value held) : form_(std::move(held)) {}
    explicit ValueView(const std::string& text) : form_(&text) {}
    explicit ValueView(const Bytes& bytes) : form_(&bytes) {}

    // The text in place, or null.
    const std::string* Text() const {
        const auto* text = std::get_if<const std::string*>(&form_);
        return text ? *text : nullptr;
    }
    // The byte array in place, or null.
    const Bytes* Blob() const {
        const auto* bytes = std::get_if<const Bytes*>(&form_);
        return bytes ? *bytes : nullptr;
    }
    // The held value, or null for a text or byte array in place.
    const Value* Held() const { return std::get_if<Value>(&form_); }
    // The value itself, a text or byte array in place copied.
    Value ToValue() const {
        if (const std::string* text = Text()) return *text;
        if (const Bytes* bytes = Blob()) return *bytes;
        return *Held();
    }

private:
    std::variant<Value, const std::string*, const Bytes*> form_;
};

// The view of `v`, which must outlive it: a text or byte array (or an optional one holding a value)
// in place, anything else held.
template <MappableValueType T>
ValueView ViewOf(const T& v) {
    using Held = typename detail::WithoutOptional<T>::Type;
    if constexpr (std::is_same_v<Held, std::string> || std::is_same_v<Held, Bytes>) {
        if constexpr (detail::IsOptional<T>::value) return v ? ValueView(*v) : ValueView();
        else return ValueView(v);
    } else {
        return ValueView(ToValue(v));
    }
}

// target = FromValue<T>(std::move(v)), moving a held text or byte array straight into `target`
// instead of through a temporary T.
template <MappableValueType T>
void AssignFromValue(T& target, Value&& v) {
    using Held = typename detail::WithoutOptional<T>::Type;
    if constexpr (PlainValueType<Held>) {
        if (Held* held = std::get_if<Held>(&v)) {
            target = std::move(*held);
            return;
        }
    }
    target = FromValue<T>(std::move(v));
}

}  // namespace quillmere::mapping
