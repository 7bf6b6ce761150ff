#pragma once

// How a row's column is read straight into the data member of a record that holds it, by the kind
// the record's description records (PropertyDescriptor::MemberLayout), without a Value or a call
// through the property: the reads' counterpart of the binding of inserts (ValueBinder.h). A member
// ends as SqlStatement::ReadPropertyValue and the property's setter would leave it, value for value
// and failure for failure.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mapping/RecordDescription.h"
#include "mapping/SqliteApi.h"
#include "mapping/Value.h"

namespace quillmere::mapping::reading {

// Whether a member of this layout is read here; any other (a 64-bit unsigned integer or a single
// character, which no column holds) goes through the property.
constexpr bool ReadsInPlace(const PropertyDescriptor::MemberLayout& layout) {
    return layout.Kind != ValueKind::Null && layout.Kind != ValueKind::UInt64 &&
           layout.Kind != ValueKind::Char && layout.Kind != ValueKind::Enum;
}

// The text of a column, or `isNull` for a NULL; DatabaseException (NoMem) when SQLite runs out of
// memory converting the value (SqliteApi::CheckNoPointerIsNull). The text belongs to SQLite and stays
// valid until the statement steps again.
inline std::string_view ColumnText(sqlite3_stmt* statement, int column, bool& isNull) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    isNull = text == nullptr;
    if (isNull) {
        SqliteApi::CheckNoPointerIsNull(statement);
        return {};
    }
    // The pointer first, then the length, as SQLite asks: the length then belongs to the text form.
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

namespace detail {

template <class V>
void Store(void* address, bool optional, V&& value) {
    if (optional)
        *static_cast<std::optional<std::remove_cvref_t<V>>*>(address) = std::forward<V>(value);
    else
        *static_cast<std::remove_cvref_t<V>*>(address) = std::forward<V>(value);
}

template <class V>
void StoreDefault(void* address, bool optional) {
    if (optional)
        static_cast<std::optional<V>*>(address)->reset();
    else
        *static_cast<V*>(address) = V{};
}

// A number read from a column: a plain member takes it as it is (a NULL reads as zero, the member's
// default); an optional one is left without a value when the zero read is a NULL.
template <class V>
void StoreNumber(sqlite3_stmt* statement, int column, void* address, bool optional, V value, bool isZero) {
    if (optional && isZero && sqlite3_column_type(statement, column) == SQLITE_NULL)
        return StoreDefault<V>(address, true);
    Store(address, optional, value);
}

inline void StoreText(std::string_view text, bool isNull, void* address, bool optional) {
    std::string* target = nullptr;
    if (optional) {
        auto& held = *static_cast<std::optional<std::string>*>(address);
        if (isNull) return held.reset();
        if (!held) {
            held.emplace(text);
            return;
        }
        target = &*held;
    } else {
        target = static_cast<std::string*>(address);
    }
    // Into the member's own buffer, which keeps a text it already holds from a second allocation.
    target->assign(text);
}

inline void StoreBytes(sqlite3_stmt* statement, int column, void* address, bool optional) {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
    if (bytes == nullptr) {
        SqliteApi::CheckNoPointerIsNull(statement);
        // No pointer for a NULL and for an empty byte array alike: only an optional member tells them apart.
        if (optional && sqlite3_column_type(statement, column) == SQLITE_NULL)
            return StoreDefault<Bytes>(address, true);
        return Store(address, optional, Bytes());
    }
    Bytes* target =
        optional ? &static_cast<std::optional<Bytes>*>(address)->emplace() : static_cast<Bytes*>(address);
    target->assign(bytes, bytes + sqlite3_column_bytes(statement, column));
}

}  // namespace detail

// Reads column `column` of the statement's current row into the member at `address`, laid out as
// `layout` says (ReadsInPlace must hold). Throws what reading the property would: FormatError for a
// text that is no date-time or GUID, ArgumentError for ticks outside the date-time range,
// DatabaseException (NoMem) when SQLite cannot convert the value. The member may already hold a value
// (a record's default, or a column read earlier): every read replaces it.
inline void ReadMember(sqlite3_stmt* statement, int column, void* address,
                       const PropertyDescriptor::MemberLayout& layout, bool datesAsTicks) {
    using detail::Store;
    using detail::StoreDefault;
    using detail::StoreNumber;
    const bool optional = layout.IsOptional;
    const auto asInt = [&] { return sqlite3_column_int(statement, column); };
    const auto asInt64 = [&] { return static_cast<std::int64_t>(sqlite3_column_int64(statement, column)); };
    const auto asDouble = [&] { return sqlite3_column_double(statement, column); };
    switch (layout.Kind) {
        case ValueKind::Text: {
            bool isNull = false;
            const std::string_view text = ColumnText(statement, column, isNull);
            return detail::StoreText(text, isNull, address, optional);
        }
        case ValueKind::Int64: {
            const std::int64_t v = asInt64();
            return StoreNumber(statement, column, address, optional, v, v == 0);
        }
        case ValueKind::Double: {
            const double v = asDouble();
            return StoreNumber(statement, column, address, optional, v, v == 0);
        }
        case ValueKind::Int32: {
            const std::int32_t v = asInt();
            return StoreNumber(statement, column, address, optional, v, v == 0);
        }
        case ValueKind::Bool: {
            const bool v = asInt() == 1;
            return StoreNumber(statement, column, address, optional, v, !v);
        }
        case ValueKind::DateTime: {
            if (datesAsTicks) {
                const DateTime v(asInt64());
                return StoreNumber(statement, column, address, optional, v, v.Ticks() == 0);
            }
            bool isNull = false;
            const std::string_view text = ColumnText(statement, column, isNull);
            if (isNull) return StoreDefault<DateTime>(address, optional);
            return Store(address, optional, DateTime::Parse(text));
        }
        case ValueKind::Guid: {
            bool isNull = false;
            const std::string_view text = ColumnText(statement, column, isNull);
            if (isNull) return StoreDefault<Guid>(address, optional);
            return Store(address, optional, Guid::Parse(text));
        }
        case ValueKind::Int8: {
            const auto v = static_cast<std::int8_t>(asInt());
            return StoreNumber(statement, column, address, optional, v, v == 0);
        }
        case ValueKind::UInt8: {
            const auto v = static_cast<std::uint8_t>(asInt());
            return StoreNumber(statement, column, address, optional, v, v == 0);
        }
        case ValueKind::Int16: {
            const auto v = static_cast<std::int16_t>(asInt());
            return StoreNumber(statement, column, address, optional, v, v == 0);
        }
        case ValueKind::UInt16: {
            const auto v = static_cast<std::uint16_t>(asInt());
            return StoreNumber(statement, column, address, optional, v, v == 0);
        }
        case ValueKind::UInt32: {
            const auto v = static_cast<std::uint32_t>(asInt64());
            return StoreNumber(statement, column, address, optional, v, v == 0);
        }
        case ValueKind::Float: {
            const auto v = static_cast<float>(asDouble());
            return StoreNumber(statement, column, address, optional, v, v == 0);
        }
        case ValueKind::Decimal: {
            const Decimal v(asDouble());
            return StoreNumber(statement, column, address, optional, v, v.ToDouble() == 0);
        }
        case ValueKind::TimeSpan: {
            const TimeSpan v(asInt64());
            return StoreNumber(statement, column, address, optional, v, v.Ticks() == 0);
        }
        case ValueKind::DateTimeOffset: {
            const DateTimeOffset v = DateTimeOffset::FromUtcTicks(asInt64());
            return StoreNumber(statement, column, address, optional, v, v.UtcTicks() == 0);
        }
        case ValueKind::Bytes:
            return detail::StoreBytes(statement, column, address, optional);
        case ValueKind::Null:
        case ValueKind::UInt64:
        case ValueKind::Char:
        case ValueKind::Enum:
            break;
    }
}

}  // namespace quillmere::mapping::reading
