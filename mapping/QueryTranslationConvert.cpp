// The general value conversion of the translation: between the numeric types and between numbers
// and text.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "mapping/MappingErrors.h"
#include "mapping/QueryTranslation.h"

namespace quillmere::mapping {

namespace {

// An integer of any source kind, unsigned 64-bit values included, as sign and magnitude.
struct Integer {
    // Zero is never marked negative when built through Of. Narrow relies on this when it subtracts
    // 1 from the magnitude of a negative number.
    bool Negative = false;
    std::uint64_t Magnitude = 0;

    // Picks the sign from v, so callers must choose the overload by type: an unsigned 64-bit value
    // cast to signed first could turn negative here.
    static Integer Of(std::int64_t v) {
        if (v >= 0) return {false, static_cast<std::uint64_t>(v)};
        // Adding 1 before negating keeps the smallest value from overflowing: for
        // -9223372036854775808 the negation gives 9223372036854775807, and the final unsigned + 1
        // gives 9223372036854775808. For -5 it is 4 + 1 = 5.
        return {true, static_cast<std::uint64_t>(-(v + 1)) + 1};
    }
    static Integer Of(std::uint64_t v) { return {false, v}; }

    bool IsZero() const { return Magnitude == 0; }
    // Magnitudes above 2^53 may round to a neighbouring double, so 9007199254740993 becomes
    // 9007199254740992.
    double ToDouble() const {
        const auto d = static_cast<double>(Magnitude);
        return Negative ? -d : d;
    }
    std::string ToText() const { return fmt::format("{}{}", Negative ? "-" : "", Magnitude); }
};

// Being noreturn, it lets Narrow and RoundToInteger end on a call to it without a return value.
[[noreturn]] void OutOfRange(const std::string& text, const ValueTypeInfo& target) {
    throw ArgumentError(fmt::format("The value {} cannot be converted to {}", text, target.TypeName),
                        "value");
}

// Brings the number into T or throws; it never wraps or clamps. A negative number for an unsigned
// T skips the constexpr branch and is refused at once.
template <class T>
T Narrow(const Integer& n, const ValueTypeInfo& target) {
    if (n.Negative) {
        if constexpr (std::is_signed_v<T>) {
            // The magnitude of T's minimum, found without overflowing: for int8_t it is -(-128 +
            // 1) + 1 = 128.
            const auto limit = static_cast<std::uint64_t>(-(std::numeric_limits<T>::min() + 1)) + 1;
            // Negates one less than the magnitude and then subtracts 1, since the full magnitude
            // of the smallest int64_t does not fit a signed 64-bit integer. For 128 and int8_t:
            // -(127) - 1 = -128.
            if (n.Magnitude <= limit) return static_cast<T>(-static_cast<std::int64_t>(n.Magnitude - 1) - 1);
        }
        OutOfRange(n.ToText(), target);
    }
    if (n.Magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        OutOfRange(n.ToText(), target);
    return static_cast<T>(n.Magnitude);
}

// Gives the integer behind a bool, integer or enum value, and nullopt for everything else,
// including a plain char.
std::optional<Integer> IntegerOf(const Value& value) {
    return std::visit(
        [](const auto& v) -> std::optional<Integer> {
            using V = std::decay_t<decltype(v)>;
            // bool must be tested before the general integral branch, which would also match it;
            // uint64_t has its own branch so that values above the signed maximum keep their sign.
            if constexpr (std::is_same_v<V, bool>)
                return Integer::Of(std::int64_t{v ? 1 : 0});
            else if constexpr (std::is_same_v<V, std::uint64_t>)
                return Integer::Of(v);
            else if constexpr (std::is_integral_v<V> && !std::is_same_v<V, char>)
                return Integer::Of(static_cast<std::int64_t>(v));
            else if constexpr (std::is_same_v<V, EnumValue>)
                return Integer::Of(std::int64_t{v.Number});
            else
                return std::nullopt;
        },
        value);
}

// Decimals take the floating path too, so converting one to an integer kind rounds it instead of
// failing.
std::optional<double> FloatingOf(const Value& value) {
    if (const auto* v = std::get_if<float>(&value)) return *v;
    if (const auto* v = std::get_if<double>(&value)) return *v;
    if (const auto* v = std::get_if<Decimal>(&value)) return v->ToDouble();
    return std::nullopt;
}

// Rounds half to even, as a conversion to an integer does.
Integer RoundToInteger(double d, const ValueTypeInfo& target) {
    // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    const double r = std::nearbyint(d);
    // The bounds are tested before the casts because casting a double outside the integer's range
    // is undefined. 2^64 is excluded, as uint64_t ends just below it, while -2^63 is a valid
    // int64_t. NaN fails both comparisons and ends in the exception. Narrower targets are checked
    // later by Narrow.
    if (r >= 0 && r < 0x1p64) return Integer::Of(static_cast<std::uint64_t>(r));
    if (r < 0 && r >= -0x1p63) return Integer::Of(static_cast<std::int64_t>(r));
    OutOfRange(fmt::format("{}", d), target);
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Accepts the text only when the whole of it, apart from outer white space, is a number: "12abc"
// and an overflowing number both give nullopt.
template <class N>
std::optional<N> Parse(std::string_view text) {
    text = Trimmed(text);
    // from_chars accepts a leading minus but no plus, so the plus is dropped here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    N n{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return n;
}

[[noreturn]] void NotANumber(const std::string& text, const ValueTypeInfo& target) {
    throw ArgumentError(fmt::format("The text \"{}\" is not a {}", text, target.TypeName), "value");
}

// A minus sign selects the signed parse and anything else the unsigned one, so the accepted texts
// run from -2^63 to 2^64 - 1. Text beyond that is reported as not being a number; "300" for an
// Int8 parses and is then refused by Narrow as out of range.
Integer ParseInteger(const std::string& text, const ValueTypeInfo& target) {
    if (Trimmed(text).starts_with('-')) {
        if (auto n = Parse<std::int64_t>(text)) return Integer::Of(*n);
    } else if (auto n = Parse<std::uint64_t>(text)) {
        return Integer::Of(*n);
    }
    NotANumber(text, target);
}

// Takes only the words true and false, in any letter case; "1" is refused, although the integer 1
// converts to true.
bool ParseBool(const std::string& text, const ValueTypeInfo& target) {
    std::string lowered(Trimmed(text));
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lowered == "true") return true;
    if (lowered == "false") return false;
    NotANumber(text, target);
}

Value FromInteger(const Integer& n, const ValueTypeInfo& target) {
    switch (target.Kind) {
        case ValueKind::Bool:
            return !n.IsZero();
        case ValueKind::Int8:
            return Narrow<std::int8_t>(n, target);
        case ValueKind::UInt8:
            return Narrow<std::uint8_t>(n, target);
        case ValueKind::Int16:
            return Narrow<std::int16_t>(n, target);
        case ValueKind::UInt16:
            return Narrow<std::uint16_t>(n, target);
        case ValueKind::Int32:
            return Narrow<std::int32_t>(n, target);
        case ValueKind::UInt32:
            return Narrow<std::uint32_t>(n, target);
        case ValueKind::Int64:
            return Narrow<std::int64_t>(n, target);
        case ValueKind::UInt64:
            return Narrow<std::uint64_t>(n, target);
        case ValueKind::Float:
            return static_cast<float>(n.ToDouble());
        case ValueKind::Double:
            return n.ToDouble();
        case ValueKind::Decimal:
            return Decimal(n.ToDouble());
        case ValueKind::Enum:
            // The number is only checked against 32 bits, not against the enum's declared members.
            return EnumValue{Narrow<std::int32_t>(n, target), target.TypeName};
        case ValueKind::Text:
            return n.ToText();
        // ConvertValue does not get here, because IsConvertibleKind admits just the kinds listed
        // above. A kind added there needs a case here, or its values silently become null.
        default:
            return Null{};
    }
}

Value FromFloating(double d, const ValueTypeInfo& target) {
    switch (target.Kind) {
        case ValueKind::Bool:
            return d != 0.0;
        case ValueKind::Float:
            return static_cast<float>(d);
        case ValueKind::Double:
            return d;
        case ValueKind::Decimal:
            return Decimal(d);
        case ValueKind::Text:
            return fmt::format("{}", d);
        default:
            // Integer and enum targets round first and are range-checked afterwards: 127.4 fits an
            // Int8 as 127, while 127.5 rounds to 128 and throws.
            return FromInteger(RoundToInteger(d, target), target);
    }
}

Value FromText(const std::string& text, const ValueTypeInfo& target) {
    switch (target.Kind) {
        case ValueKind::Text:
            return text;
        case ValueKind::Bool:
            return ParseBool(text, target);
        case ValueKind::Float:
        case ValueKind::Double:
        case ValueKind::Decimal: {
            auto d = Parse<double>(text);
            if (!d) NotANumber(text, target);
            return FromFloating(*d, target);
        }
        default:
            // Integer targets need integer text, so "3.5" is refused where the double 3.5 would
            // round to 4. Enum targets take the number as text, not a member's name.
            return FromInteger(ParseInteger(text, target), target);
    }
}

// Gates both the source and the target kind in ConvertValue, so it must stay in step with the
// cases of FromInteger.
bool IsConvertibleKind(ValueKind kind) {
    switch (kind) {
        case ValueKind::Bool:
        case ValueKind::Int8:
        case ValueKind::UInt8:
        case ValueKind::Int16:
        case ValueKind::UInt16:
        case ValueKind::Int32:
        case ValueKind::UInt32:
        case ValueKind::Int64:
        case ValueKind::UInt64:
        case ValueKind::Float:
        case ValueKind::Double:
        case ValueKind::Decimal:
        case ValueKind::Enum:
        case ValueKind::Text:
            return true;
        default:
            return false;
    }
}

}  // namespace

QueryValue QueryTranslator::ConvertValue(const QueryValue& value, const ExpressionType& target) {
    // Nulls stay null whatever the target, and targets that are not plain values pass through
    // unconverted.
    if (value.IsNull() || target.Kind != ExpressionType::Category::Value) return value;
    const ValueTypeInfo type = target.Scalar.Unwrapped();
    const Value* single = value.AsValue();
    if (!single)
        throw NotSupportedError(fmt::format("Cannot convert {} to {}", value.ToText(), type.FullName()));

    const ValueKind kind = KindOf(*single);
    // An enum goes on even when the kinds match, because the target may be another enum type:
    // FromInteger rebuilds it with the target's type name.
    if (kind == type.Kind && kind != ValueKind::Enum) return value;
    if (IsConvertibleKind(kind) && IsConvertibleKind(type.Kind)) {
        // The source kind picks the path: text is parsed, floating values and decimals go through
        // double, and integers, bools and enums keep their exact 64-bit value until the target is
        // known.
        if (const auto* text = std::get_if<std::string>(single)) return FromText(*text, type);
        if (auto d = FloatingOf(*single)) return FromFloating(*d, type);
        if (auto n = IntegerOf(*single)) return FromInteger(*n, type);
    }
    throw NotSupportedError(
        fmt::format("Cannot convert a value of type {} to {}", TypeNameOf(*single), type.FullName()));
}

}  // namespace quillmere::mapping
