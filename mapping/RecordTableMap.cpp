/*
 * Maps a described record type to a table: it picks the table name, the stored columns and the
 * key, and prepares the SQL to select by key and to insert. The column list is filled once in the
 * constructor, and the key pointers and the cached insert and upsert lists all point into it. Row
 * ids generated by an insert are range-checked against the type of the auto-number key before they
 * are stored into a record. The map also owns one insert statement at a time, replaced or disposed
 * as a whole.
 */
#include "mapping/RecordTableMap.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "mapping/CachedInsertStatement.h"
#include "mapping/MappingErrors.h"
#include "mapping/SchemaRules.h"
#include "mapping/SqlLiterals.h"
#include "mapping/TextCompare.h"

namespace quillmere::mapping {
namespace {

// The table and column names are put in already quoted; the key value stays a placeholder to be
// bound.
constexpr std::string_view SelectByKeyFormat = "select * from {0} where {1} = ?";
// A table without key column is looked up by its row id.
constexpr std::string_view SelectWithoutKeyFormat = "select * from {0} where rowid = ?";
// Argument 3, the modifier, comes first in the text, such as the "or replace" kind of clause; an
// empty one just leaves an extra space.
constexpr std::string_view InsertFormat = "insert {3} into {0}({1}) values ({2})";
// Here argument 1 is the modifier, not the column list as in InsertFormat.
constexpr std::string_view DefaultValuesInsertFormat = "insert {1} into {0} default values";

[[noreturn]] void RefuseRowId(std::int64_t rowId, const ColumnMap& column) {
    throw ArgumentError(
        "The row id " + std::to_string(rowId) + " does not fit the key " + column.Name() + ".", "rowId");
}

// Row ids are signed: SQLite hands out negative ones too, which every signed key type whose range
// holds them must take.
template <class Target>
Value CheckedIntegral(std::int64_t rowId, const ColumnMap& column) {
    // std::in_range compares by mathematical value, so -1 does not pass as a huge unsigned number:
    // it is refused for UInt64, and 200 fits UInt8 but not Int8.
    if (!std::in_range<Target>(rowId)) RefuseRowId(rowId, column);
    // The alternative is named explicitly so the value keeps exactly the key's type, with no
    // conversion to a wider one.
    return Value(std::in_place_type<Target>, static_cast<Target>(rowId));
}

// A floating-point key holds every integer up to 2^digits in magnitude; beyond, neighbouring row ids
// round to one value, so the key would name another row.
template <class Real>
constexpr bool HoldsExactly(std::int64_t rowId) {
    // For float, with 24 digits, the limit is 16777216; 16777217 would round back to it and is
    // refused. For double the limit is 2^53.
    constexpr std::int64_t limit = std::int64_t{1} << std::numeric_limits<Real>::digits;
    return -limit <= rowId && rowId <= limit;
}

template <class Real>
Real CheckedReal(std::int64_t rowId, const ColumnMap& column) {
    if (!HoldsExactly<Real>(rowId)) RefuseRowId(rowId, column);
    return static_cast<Real>(rowId);
}

// Converts a row id to the key's own value type, throwing ArgumentError when the id does not fit
// and NotSupportedError when the type cannot take a row id. KeyHolds answers the same question
// without throwing, so a kind added here must be added there too.
Value ConvertRowId(std::int64_t rowId, const ColumnMap& column) {
    switch (column.ValueType().Kind) {
        case ValueKind::Int8: return CheckedIntegral<std::int8_t>(rowId, column);
        case ValueKind::UInt8: return CheckedIntegral<std::uint8_t>(rowId, column);
        case ValueKind::Int16: return CheckedIntegral<std::int16_t>(rowId, column);
        case ValueKind::UInt16: return CheckedIntegral<std::uint16_t>(rowId, column);
        case ValueKind::Int32: return CheckedIntegral<std::int32_t>(rowId, column);
        case ValueKind::UInt32: return CheckedIntegral<std::uint32_t>(rowId, column);
        case ValueKind::Int64: return rowId;
        case ValueKind::UInt64: return CheckedIntegral<std::uint64_t>(rowId, column);
        case ValueKind::Float:
            return CheckedReal<float>(rowId, column);
        case ValueKind::Double:
            return CheckedReal<double>(rowId, column);
        case ValueKind::Decimal:
            // The decimal is made from a double, so it is held to the double's limit of 2^53.
            return Decimal(CheckedReal<double>(rowId, column));
        default: break;
    }
    throw NotSupportedError("A row id cannot be stored into a key of type " + column.ValueType().TypeName);
}

// Writes the names in list order, which must match the order in which the values are bound; an
// empty list gives an empty string.
std::string JoinQuotedNames(const std::vector<const ColumnMap*>& columns) {
    std::string names;
    for (const ColumnMap* column : columns) {
        if (!names.empty()) names += sql::ListSeparator;
        names += sql::QuoteIdentifier(column->Name());
    }
    return names;
}

}  // namespace

RecordTableMap::RecordTableMap(const RecordDescription& recordType, MappingOptions options)
    : recordType_(&recordType) {
    // The first mark names the table; a type without marks uses its simple name.
    tableName_ = recordType.Marks().empty() ? recordType.SimpleName() : recordType.Marks().front().Name;
    for (const PropertyDescriptor& property : recordType.Properties()) {
        // A property that cannot be written could not be filled from a row, so it gets no column,
        // just like one marked as not stored.
        if (SchemaRules::HasNotStoredMark(property) || !property.IsWritable()) continue;
        columns_.emplace_back(property, options);
    }
    // Runs only after the list is complete, because adding columns could move the earlier ones and
    // leave these pointers dangling. If several columns are keys, the last one wins.
    for (const ColumnMap& column : columns_) {
        if (column.IsAutoNumber() && column.IsKey()) autoNumberKeyColumn_ = &column;
        if (column.IsKey()) keyColumn_ = &column;
    }
    selectByKeySql_ =
        keyColumn_ ? fmt::format(fmt::runtime(SelectByKeyFormat), sql::QuoteIdentifier(tableName_),
                                 sql::QuoteIdentifier(keyColumn_->Name()))
                   : fmt::format(fmt::runtime(SelectWithoutKeyFormat), sql::QuoteIdentifier(tableName_));
}

// Defined here, where CachedInsertStatement is a complete type, as a unique_ptr needs in order to
// delete it.
RecordTableMap::~RecordTableMap() = default;

// Leaves out auto-number columns so that SQLite assigns their values. The list is built on the
// first call and kept, even though the method is const.
const std::vector<const ColumnMap*>& RecordTableMap::InsertColumns() const {
    if (!insertColumns_) {
        insertColumns_.emplace();
        for (const ColumnMap& column : columns_)
            if (!column.IsAutoNumber()) insertColumns_->push_back(&column);
    }
    return *insertColumns_;
}

// Keeps the auto-number columns, unlike InsertColumns: a replace must send the key, or it could
// not hit the existing row and would add a new one.
const std::vector<const ColumnMap*>& RecordTableMap::UpsertColumns() const {
    if (!upsertColumns_) {
        upsertColumns_.emplace();
        for (const ColumnMap& column : columns_) upsertColumns_->push_back(&column);
    }
    return *upsertColumns_;
}

// The comparison is exact, case included; null means no stored column has that property.
const ColumnMap* RecordTableMap::FindColumnByProperty(std::string_view name) const {
    for (const ColumnMap& column : columns_)
        if (column.PropertyName() == name) return &column;
    return nullptr;
}

const ColumnMap* RecordTableMap::FindColumnByName(std::string_view name) const {
    for (const ColumnMap& column : columns_)
        if (column.Name() == name) return &column;
    return nullptr;
}

// Pairs each result column's index with its map column. Result columns without a match are left
// out, so the indexes may have gaps, and two result columns of the same name both match the same
// map column.
std::vector<std::pair<int, const ColumnMap*>> RecordTableMap::MatchResultColumns(
    std::span<const std::string_view> names) const {
    std::vector<std::pair<int, const ColumnMap*>> matches;
    matches.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const ColumnMap* match = FindColumnByName(names[i]);
        // A table made with other case (table migrations take such names as present) must still
        // fill the record, but only where no result column names the map column exactly.
        for (auto column = columns_.begin(); match == nullptr && column != columns_.end(); ++column) {
            // For a map column "Id", a lone result column "ID" matches. With both "ID" and "Id" in
            // the result, "ID" is passed over and only "Id" fills the property.
            if (EqualsIgnoringCase(column->Name(), names[i]) &&
                std::find(names.begin(), names.end(), column->Name()) == names.end())
                match = &*column;
        }
        if (match != nullptr) matches.emplace_back(static_cast<int>(i), match);
    }
    return matches;
}

// True without an auto-number key, as there is then nothing to store. UInt64 does not qualify
// because it cannot hold negative row ids.
bool RecordTableMap::KeyHoldsEveryRowId() const {
    if (!autoNumberKeyColumn_) return true;
    return autoNumberKeyColumn_->ValueType().Kind == ValueKind::Int64;
}

// Needs an auto-number key, which is dereferenced untested. The conversion runs before SetValue,
// so a refused row id leaves the record unchanged.
void RecordTableMap::StoreConvertedKey(RecordRef record, std::int64_t rowId) const {
    autoNumberKeyColumn_->SetValue(record, ConvertRowId(rowId, *autoNumberKeyColumn_));
}

// Tells whether ConvertRowId would succeed, without throwing. Its cases must agree with that
// switch.
bool RecordTableMap::KeyHolds(std::int64_t rowId) const noexcept {
    if (!autoNumberKeyColumn_) return true;
    switch (autoNumberKeyColumn_->ValueType().Kind) {
        case ValueKind::Int8: return std::in_range<std::int8_t>(rowId);
        case ValueKind::UInt8: return std::in_range<std::uint8_t>(rowId);
        case ValueKind::Int16: return std::in_range<std::int16_t>(rowId);
        case ValueKind::UInt16: return std::in_range<std::uint16_t>(rowId);
        case ValueKind::Int32: return std::in_range<std::int32_t>(rowId);
        case ValueKind::UInt32: return std::in_range<std::uint32_t>(rowId);
        case ValueKind::UInt64: return std::in_range<std::uint64_t>(rowId);
        case ValueKind::Int64:
            return true;
        case ValueKind::Float:
            return HoldsExactly<float>(rowId);
        case ValueKind::Double:
        // Both share the double limit, because ConvertRowId makes its decimal by way of a double.
        case ValueKind::Decimal:
            return HoldsExactly<double>(rowId);
        default: return false;  // no row id goes into a key of another type
    }
}

void RecordTableMap::CheckGeneratedKey(std::int64_t rowId) const {
    // ConvertRowId is called only for the exception it throws; its result is dropped. The key
    // pointer is not null here, since KeyHolds returns true when there is no such key.
    if (!KeyHolds(rowId)) ConvertRowId(rowId, *autoNumberKeyColumn_);
}

// The old statement is disposed before the new one is built, so if building throws, none is left.
// The returned reference holds until the next replacement or disposal.
CachedInsertStatement& RecordTableMap::ReplaceInsertStatement(RecordDatabase& database,
                                                              std::string_view modifier) {
    DisposeInsertStatement();
    insertStatement_ = BuildInsertStatement(database, modifier);
    insertModifier_ = std::string(modifier);
    return *insertStatement_;
}

std::unique_ptr<CachedInsertStatement> RecordTableMap::BuildInsertStatement(RecordDatabase& database,
                                                                            std::string_view modifier) const {
    const std::string table = sql::QuoteIdentifier(tableName_);
    std::optional<CachedInsertStatement::GeneratedKey> generatedKey;
    // Without an auto-number key this stays empty, and the statement has no generated key to deal
    // with.
    if (autoNumberKeyColumn_) generatedKey.emplace(tableName_, autoNumberKeyColumn_->Name());
    const auto& insertColumns = InsertColumns();
    // When the table's one column is auto-numbered there is nothing to list, and SQLite does not
    // accept an empty column list, so the DEFAULT VALUES form is used, whatever the modifier.
    if (insertColumns.empty() && columns_.size() == 1 && columns_.front().IsAutoNumber()) {
        return std::make_unique<CachedInsertStatement>(
            database, fmt::format(fmt::runtime(DefaultValuesInsertFormat), table, modifier),
            std::vector<const ColumnMap*>{}, std::move(generatedKey));
    }
    // For columns Id (auto-number) and Name, a plain insert lists only Name with one placeholder,
    // while a replace lists both with two.
    const auto& columns =
        EqualsIgnoringCase(modifier, sql::ReplaceModifierText) ? UpsertColumns() : insertColumns;
    // The same list gives the names, the number of placeholders and the columns to bind, which
    // keeps the three in step.
    return std::make_unique<CachedInsertStatement>(
        database,
        fmt::format(fmt::runtime(InsertFormat), table, JoinQuotedNames(columns),
                    sql::Placeholders(columns.size()), modifier),
        columns, std::move(generatedKey));
}

// Safe to repeat: after the first call the pointer is empty and nothing happens. Dispose runs
// before the object itself is deleted.
void RecordTableMap::DisposeInsertStatement() noexcept {
    if (insertStatement_) {
        insertStatement_->Dispose();
        insertStatement_.reset();
    }
}

}  // namespace quillmere::mapping
