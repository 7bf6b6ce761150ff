#pragma once

// How the layer binds a value into a prepared statement, shared by the statements run by SQL text and
// the cached insert statement, whose loop over a record's columns binds them inline.

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mapping/MappingErrors.h"
#include "mapping/RecordDescription.h"
#include "mapping/SqlStatement.h"
#include "mapping/Value.h"

namespace quillmere::mapping::binding {

inline constexpr std::string_view UnsupportedBindTypeMessage =
    "A value of this type cannot be bound to a statement: ";
inline constexpr std::string_view NaNMessage = "A NaN cannot be stored: SQLite would keep it as NULL.";
inline constexpr std::string_view ValueParameterName = "value";

// SQLite reads a null blob pointer as NULL; an empty array must stay an empty blob.
inline constexpr std::uint8_t EmptyBlob = 0;

inline sqlite3_destructor_type BufferMarker(BoundBuffers buffers) {
    return buffers == BoundBuffers::KeptByCaller ? SQLITE_STATIC : SQLITE_TRANSIENT;
}

// A value SQLite did not take (too long for it, or no memory to copy it) would run as NULL, and the
// write would report success: DatabaseException with SQLite's code.
[[noreturn]] void RefuseBinding(int result, int position);

// A position the statement lacks stays unbound without a word.
inline void CheckBinding(int result, int position) {
    if (result != SQLITE_OK && result != SQLITE_RANGE) [[unlikely]]
        RefuseBinding(result, position);
}

inline void BindText(sqlite3_stmt* statement, int position, std::string_view text, BoundBuffers buffers) {
    CheckBinding(
        sqlite3_bind_text64(statement, position, text.data(), text.size(), BufferMarker(buffers), SQLITE_UTF8),
        position);
}

// Binds one value at one position, by its type. A plain object rather than a set of capturing
// lambdas, since it runs for every value of every insert.
struct ValueBinder {
    sqlite3_stmt* Statement;
    int Position;
    bool DatesAsTicks;
    BoundBuffers Buffers;

    void operator()(const Null&) const { Check(sqlite3_bind_null(Statement, Position)); }
    void operator()(std::int32_t v) const { BindInt(v); }
    void operator()(const std::string& v) const { BindText(Statement, Position, v, Buffers); }
    void operator()(std::uint8_t v) const { BindInt(v); }
    void operator()(std::int8_t v) const { BindInt(v); }
    void operator()(std::int16_t v) const { BindInt(v); }
    void operator()(std::uint16_t v) const { BindInt(v); }
    void operator()(bool v) const { BindInt(v ? 1 : 0); }
    void operator()(std::int64_t v) const { BindInt64(v); }
    void operator()(std::uint32_t v) const { BindInt64(v); }
    void operator()(float v) const { BindDouble(v); }
    void operator()(double v) const { BindDouble(v); }
    void operator()(const Decimal& v) const { BindDouble(v.ToDouble()); }
    void operator()(const TimeSpan& v) const { BindInt64(v.Ticks()); }
    void operator()(const DateTime& v) const {
        if (DatesAsTicks) return BindInt64(v.Ticks());
        BindText(Statement, Position, v.ToText(), BoundBuffers::CopiedBySqlite);
    }
    void operator()(const DateTimeOffset& v) const { BindInt64(v.UtcTicks()); }
    void operator()(const EnumValue& v) const { BindInt(v.Number); }
    void operator()(const Bytes& v) const {
        Check(sqlite3_bind_blob64(Statement, Position, v.empty() ? &EmptyBlob : v.data(), v.size(),
                                  BufferMarker(Buffers)));
    }
    void operator()(const Guid& v) const { BindText(Statement, Position, v.ToText(), BoundBuffers::CopiedBySqlite); }
    // std::uint64_t and char: no column holds them.
    template <class V>
    void operator()(const V& v) const {
        throw NotSupportedError(std::string(UnsupportedBindTypeMessage) + TypeNameOf(Value(v)));
    }

    void Check(int result) const { CheckBinding(result, Position); }
    void BindInt(int v) const { Check(sqlite3_bind_int(Statement, Position, v)); }
    void BindInt64(sqlite3_int64 v) const { Check(sqlite3_bind_int64(Statement, Position, v)); }
    // SQLite stores a NaN as NULL, which would read back as 0 or as no value.
    void BindDouble(double v) const {
        if (std::isnan(v)) throw ArgumentError(std::string(NaNMessage), std::string(ValueParameterName));
        Check(sqlite3_bind_double(Statement, Position, v));
    }
};

// A date-time's text goes into `boundForm`'s text buffer, which it reuses from one row to the next;
// the caller keeps `boundForm` alive and unchanged while it stays bound.
inline void BindDateText(const ValueBinder& binder, const DateTime& value, Value& boundForm) {
    auto* text = std::get_if<std::string>(&boundForm);
    if (text == nullptr) text = &boundForm.emplace<std::string>();
    text->resize(DateTime::TextLength);
    value.WriteText(std::span<char, DateTime::TextLength>(text->data(), DateTime::TextLength));
    binder(*text);
}

// Binds the member of type V at `address` (a std::optional<V> when `optional`; NULL when it holds
// no value).
template <class V>
void BindStored(const ValueBinder& binder, const void* address, bool optional) {
    if (!optional) return binder(*static_cast<const V*>(address));
    const auto& stored = *static_cast<const std::optional<V>*>(address);
    if (!stored) return binder(Null{});
    binder(*stored);
}

[[noreturn]] void RefuseMemberKind(ValueKind kind);

// Binds the data member at `address`, laid out as `layout` says, as ValueBinder binds its value: a
// text or byte array where it lies (kept alive and unchanged by the caller while it stays bound), a
// date-time's text in `boundForm`.
inline void BindMember(sqlite3_stmt* statement, int position, const void* address,
                       const PropertyDescriptor::MemberLayout& layout, bool datesAsTicks, Value& boundForm) {
    const ValueBinder binder{statement, position, datesAsTicks, BoundBuffers::KeptByCaller};
    const bool optional = layout.IsOptional;
    switch (layout.Kind) {
        case ValueKind::Bool: return BindStored<bool>(binder, address, optional);
        case ValueKind::Int8: return BindStored<std::int8_t>(binder, address, optional);
        case ValueKind::UInt8: return BindStored<std::uint8_t>(binder, address, optional);
        case ValueKind::Int16: return BindStored<std::int16_t>(binder, address, optional);
        case ValueKind::UInt16: return BindStored<std::uint16_t>(binder, address, optional);
        case ValueKind::Int32: return BindStored<std::int32_t>(binder, address, optional);
        case ValueKind::UInt32: return BindStored<std::uint32_t>(binder, address, optional);
        case ValueKind::Int64: return BindStored<std::int64_t>(binder, address, optional);
        case ValueKind::UInt64: return BindStored<std::uint64_t>(binder, address, optional);
        case ValueKind::Char: return BindStored<char>(binder, address, optional);
        case ValueKind::Float: return BindStored<float>(binder, address, optional);
        case ValueKind::Double: return BindStored<double>(binder, address, optional);
        case ValueKind::Decimal: return BindStored<Decimal>(binder, address, optional);
        case ValueKind::Text: return BindStored<std::string>(binder, address, optional);
        case ValueKind::TimeSpan: return BindStored<TimeSpan>(binder, address, optional);
        case ValueKind::DateTime: {
            if (datesAsTicks) return BindStored<DateTime>(binder, address, optional);
            const auto* value = static_cast<const DateTime*>(address);
            if (optional) {
                const auto& stored = *static_cast<const std::optional<DateTime>*>(address);
                if (!stored) return binder(Null{});
                value = &*stored;
            }
            return BindDateText(binder, *value, boundForm);
        }
        case ValueKind::DateTimeOffset: return BindStored<DateTimeOffset>(binder, address, optional);
        case ValueKind::Bytes: return BindStored<Bytes>(binder, address, optional);
        case ValueKind::Guid: return BindStored<Guid>(binder, address, optional);
        case ValueKind::Null:
        case ValueKind::Enum: break;
    }
    RefuseMemberKind(layout.Kind);
}

}  // namespace quillmere::mapping::binding
