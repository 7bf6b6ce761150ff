#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mapping/ColumnMap.h"
#include "mapping/MappingMarks.h"
#include "mapping/RecordDescription.h"

namespace quillmere::mapping {

class CachedInsertStatement;
class RecordDatabase;

// How one record type is stored: table name, columns in property order, key column, the text that
// selects a record by key, and the table's cached insert statement. Built once per record type and
// database (RecordDatabase::MapType), owned by that database; neither copyable nor movable.
class RecordTableMap {
public:
    RecordTableMap(const RecordDescription& recordType, MappingOptions options);
    ~RecordTableMap();
    RecordTableMap(const RecordTableMap&) = delete;
    RecordTableMap& operator=(const RecordTableMap&) = delete;

    const RecordDescription& RecordType() const { return *recordType_; }
    const std::string& TableName() const { return tableName_; }
    const std::vector<ColumnMap>& Columns() const { return columns_; }
    // The last key column in property order, or null.
    const ColumnMap* KeyColumn() const { return keyColumn_; }
    const ColumnMap* AutoNumberKeyColumn() const { return autoNumberKeyColumn_; }
    bool HasAutoNumberKey() const { return autoNumberKeyColumn_ != nullptr; }
    // Selects every column of the row whose key equals the one positional argument; on a table
    // without key column, of the row whose row id equals it.
    const std::string& SelectByKeySql() const { return selectByKeySql_; }

    // The columns a plain insert writes: all but the auto-number ones.
    const std::vector<const ColumnMap*>& InsertColumns() const;
    // The columns an insert-or-replace writes: all of them.
    const std::vector<const ColumnMap*>& UpsertColumns() const;

    // The first column whose property name equals `name` exactly, or null.
    const ColumnMap* FindColumnByProperty(std::string_view name) const;
    // The first column whose name equals `name` exactly, or null.
    const ColumnMap* FindColumnByName(std::string_view name) const;
    // The columns that a result with these column names fills: for each name that fills one, in
    // result order, its position and that column. A name fills the column FindColumnByName gives.
    // Any other name fills the first column whose name equals it ignoring ASCII case (SQLite takes
    // such names for the same column) and that none of `names` equals exactly, so an exact name
    // wins wherever it stands. A column that several names fill is filled by each of them in turn.
    std::vector<std::pair<int, const ColumnMap*>> MatchResultColumns(
        std::span<const std::string_view> names) const;

    // Writes a generated row id into the record's auto-number key, converted to the key's type
    // (ArgumentError when the type does not hold it exactly); does nothing for a map without
    // auto-number key.
    void StoreGeneratedKey(RecordRef record, std::int64_t rowId) const {
        if (!autoNumberKeyColumn_) return;
        const PropertyDescriptor& property = autoNumberKeyColumn_->Property();
        const PropertyDescriptor::MemberLayout* layout = property.Layout();
        // The usual key, a plain 64-bit integer member, is written where it lies: a run of inserts
        // stores one for every row.
        if (layout != nullptr && layout->Kind == ValueKind::Int64 && !layout->IsOptional) {
            property.CheckRecord(record);
            *reinterpret_cast<std::int64_t*>(static_cast<char*>(record.Pointer) + layout->Offset) = rowId;
            return;
        }
        StoreConvertedKey(record, rowId);
    }
    // Whether StoreGeneratedKey takes that row id.
    bool KeyHolds(std::int64_t rowId) const noexcept;
    // Throws the ArgumentError that StoreGeneratedKey would throw for that row id; writes nothing.
    void CheckGeneratedKey(std::int64_t rowId) const;
    // True when StoreGeneratedKey takes every row id SQLite can hand out: there is no auto-number
    // key, or its type is a 64-bit integer.
    bool KeyHoldsEveryRowId() const;

    // The cached insert statement for `modifier`, rebuilt when none is cached or the modifier text
    // differs (case-sensitively) from the one it was built with.
    CachedInsertStatement& GetInsertStatement(RecordDatabase& database, std::string_view modifier) {
        if (insertStatement_ && insertModifier_ == modifier) return *insertStatement_;
        return ReplaceInsertStatement(database, modifier);
    }
    // A new, unprepared insert statement for `modifier` (ReplaceModifierText, case ignored, writes all columns).
    std::unique_ptr<CachedInsertStatement> BuildInsertStatement(RecordDatabase& database,
                                                                std::string_view modifier) const;
    // Finalizes and forgets the cached insert statement; the remembered modifier stays.
    void DisposeInsertStatement() noexcept;

private:
    void StoreConvertedKey(RecordRef record, std::int64_t rowId) const;
    CachedInsertStatement& ReplaceInsertStatement(RecordDatabase& database, std::string_view modifier);

    const RecordDescription* recordType_;
    std::string tableName_;
    std::vector<ColumnMap> columns_;
    const ColumnMap* keyColumn_ = nullptr;
    const ColumnMap* autoNumberKeyColumn_ = nullptr;
    std::string selectByKeySql_;
    mutable std::optional<std::vector<const ColumnMap*>> insertColumns_;
    mutable std::optional<std::vector<const ColumnMap*>> upsertColumns_;
    std::unique_ptr<CachedInsertStatement> insertStatement_;
    std::optional<std::string> insertModifier_;
};

}  // namespace quillmere::mapping
