/*
 * Turns column maps into the text of SQLite column declarations and reads the mapping marks a
 * property carries. ColumnDeclaration joins the quoted name, the type from SqlTypeFor and the
 * optional clauses; each piece is followed by its own space, so a clause can be left out without
 * repairing separators. The look-ups go through HasMark for presence and FirstMark for a value, so
 * the first of several equal marks decides; IndexMarksOf gathers them all. Nothing here keeps
 * state. The datesAsTicks flag has to be the one the values are bound and read with, or the
 * declared type and the stored form part ways.
 */
#include "mapping/SchemaRules.h"

#include "mapping/MappingErrors.h"
#include "mapping/SqlLiterals.h"
#include "mapping/TextCompare.h"

namespace quillmere::mapping::SchemaRules {
namespace {

// SQLite only makes an auto-increment key of a column declared exactly "integer primary key", so
// 64-bit integers are declared with the same type name as 32-bit ones.
constexpr std::string_view IntegerTypeName = "integer";
constexpr std::string_view BigIntegerTypeName = "integer";
// SQLite derives a column's affinity from these names: "float" gives REAL, "varchar" TEXT and
// "datetime" NUMERIC, which still keeps a date text as text because it does not look like a
// number.
constexpr std::string_view FloatTypeName = "float";
constexpr std::string_view TextTypeName = "varchar";
constexpr std::string_view LimitedTextTypeLead = "varchar(";
constexpr std::string_view DateTimeTypeName = "datetime";
constexpr std::string_view BlobTypeName = "blob";
constexpr std::string_view GuidTypeName = "varchar(36)";

constexpr std::string_view DeclarationNameTail = " ";
constexpr std::string_view PrimaryKeyClause = "primary key ";
constexpr std::string_view AutoIncrementClause = "autoincrement ";
constexpr std::string_view NotNullClause = "not null ";
constexpr std::string_view CollateClauseLead = "collate ";

constexpr std::string_view UnsupportedTypeMessage = "No SQL type is known for the value type ";

// Matches the exact alternative the mark's variant holds and stops at the first, so a repeated
// mark counts once.
template <class Mark>
bool HasMark(const PropertyDescriptor& property) {
    for (const auto& mark : property.Marks())
        if (std::holds_alternative<Mark>(mark)) return true;
    return false;
}

// Null when the property has no such mark. The callers below copy the value out instead of passing
// the pointer on.
template <class Mark>
const Mark* FirstMark(const PropertyDescriptor& property) {
    for (const auto& mark : property.Marks())
        if (const auto* found = std::get_if<Mark>(&mark)) return found;
    return nullptr;
}

}  // namespace

std::string SqlTypeFor(const ColumnMap& column, bool datesAsTicks) {
    // There is no default case, so a compiler that warns about unhandled enumerators points out a
    // ValueKind that has no place here yet.
    switch (column.ValueType().Kind) {
        case ValueKind::Bool:
        case ValueKind::UInt8:
        case ValueKind::UInt16:
        case ValueKind::Int8:
        case ValueKind::Int16:
        case ValueKind::Int32: return std::string(IntegerTypeName);
        case ValueKind::UInt32:
        case ValueKind::Int64: return std::string(BigIntegerTypeName);
        case ValueKind::Float:
        case ValueKind::Double:
        case ValueKind::Decimal: return std::string(FloatTypeName);
        case ValueKind::Text:
            // A limit of 40 gives "varchar(40)". SQLite does not enforce that length: a longer
            // text is stored whole.
            if (column.TextLimit())
                return std::string(LimitedTextTypeLead) + std::to_string(*column.TextLimit()) + std::string(sql::CloseParenText);
            return std::string(TextTypeName);
        case ValueKind::TimeSpan: return std::string(BigIntegerTypeName);
        // Ticks go into an integer column, a date text into a datetime one. TimeSpan and
        // DateTimeOffset are integers whatever the flag says.
        case ValueKind::DateTime: return std::string(datesAsTicks ? BigIntegerTypeName : DateTimeTypeName);
        case ValueKind::DateTimeOffset: return std::string(BigIntegerTypeName);
        case ValueKind::Enum: return std::string(IntegerTypeName);
        case ValueKind::Bytes: return std::string(BlobTypeName);
        case ValueKind::Guid: return std::string(GuidTypeName);
        case ValueKind::Null:
        // These kinds leave the switch and reach the throw. The upper half of UInt64 does not fit
        // the signed 64-bit integers SQLite stores.
        case ValueKind::UInt64:
        case ValueKind::Char: break;
    }
    throw NotSupportedError(std::string(UnsupportedTypeMessage) + column.ValueType().TypeName);
}

std::string ColumnDeclaration(const ColumnMap& column, bool datesAsTicks) {
    std::string declaration = sql::QuoteIdentifier(column.Name());
    declaration += DeclarationNameTail;
    declaration += SqlTypeFor(column, datesAsTicks);
    declaration += sql::SpaceText;
    // SQLite's grammar takes autoincrement only after primary key, so these two lines keep their
    // order. A required auto-number key Id of kind Int64 gives: "Id" integer primary key
    // autoincrement not null, with a trailing space.
    if (column.IsKey()) declaration += PrimaryKeyClause;
    if (column.IsAutoNumber()) declaration += AutoIncrementClause;
    if (!column.IsNullable()) declaration += NotNullClause;
    if (!column.Collation().empty()) {
        declaration += CollateClauseLead;
        declaration += column.Collation();
        declaration += sql::SpaceText;
    }
    return declaration;
}

bool HasKeyMark(const PropertyDescriptor& property) { return HasMark<KeyColumnAttribute>(property); }
bool HasAutoNumberMark(const PropertyDescriptor& property) { return HasMark<AutoNumberAttribute>(property); }
bool HasRequiredMark(const PropertyDescriptor& property) { return HasMark<RequiredColumnAttribute>(property); }
bool HasNotStoredMark(const PropertyDescriptor& property) { return HasMark<NotStoredAttribute>(property); }

std::optional<std::string> ColumnNameOf(const PropertyDescriptor& property) {
    if (const auto* mark = FirstMark<StoreAsColumnAttribute>(property)) return mark->Name;
    return std::nullopt;
}

std::string CollationOf(const PropertyDescriptor& property) {
    if (const auto* mark = FirstMark<CollateWithAttribute>(property)) return mark->Value;
    return {};
}

std::optional<std::int32_t> TextLimitOf(const PropertyDescriptor& property) {
    if (const auto* mark = FirstMark<TextLimitAttribute>(property)) return mark->Value;
    return std::nullopt;
}

// One column may belong to several indexes, so this does not stop at the first mark as FirstMark
// does.
std::vector<IndexMemberAttribute> IndexMarksOf(const PropertyDescriptor& property) {
    std::vector<IndexMemberAttribute> marks;
    for (const auto& mark : property.Marks())
        if (const auto* index = std::get_if<IndexMemberAttribute>(&mark)) marks.push_back(*index);
    return marks;
}

// Columns named like a key of another table ("CustomerId") are the ones worth an index.
bool PassesImplicitIndexTest(std::string_view columnName) { return EndsWithIgnoringCase(columnName, ImplicitKeyName); }

}  // namespace quillmere::mapping::SchemaRules
