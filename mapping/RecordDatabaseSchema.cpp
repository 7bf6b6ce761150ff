// The operations of RecordDatabase that bring the file's tables and indexes in line with the maps.
// Migration only adds: columns are never changed, renamed or removed.

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "mapping/RecordDatabase.h"
#include "mapping/SqlLiterals.h"
#include "mapping/TextCompare.h"

namespace quillmere::mapping {
namespace {

// Turns a table map into create, alter, index and drop statements and runs each through
// ExecuteSql. EnsureTable drives the main path: it creates the table, lets AddMissingColumns
// compare the map with what the file holds, then creates the indexes that GatherIndexes collects
// from the column marks. The EnsureIndex overloads work out a name or a column and end in the one
// that takes a name, a table, a column list and the unique flag. The maps already ensured are
// remembered in ensuredTableMaps_, so a later call for the same record type reuses its map.
constexpr std::string_view CreateTableLead = "create table if not exists ";
constexpr std::string_view CreateTableNameTail = "(";
constexpr std::string_view DeclarationSeparator = ", ";
constexpr std::string_view IndexNameSeparator = "_";
// The placeholders are filled by position: table, column list, unique keyword, index name. Since
// "if not exists" goes by name alone, an index that already has the name stays as it is, even when
// its columns or uniqueness differ.
constexpr std::string_view IndexFormat = "create {2}index if not exists {3} on {0}({1})";
constexpr std::string_view IndexColumnSeparator = ", ";
// The trailing space belongs to the keyword, so an index that is not unique can put an empty text
// in its place.
constexpr std::string_view UniqueKeywordText = "unique ";
constexpr std::string_view TableInfoLead = "pragma table_info(";
constexpr std::string_view TableInfoTail = ")";
constexpr std::string_view AddColumnLead = "alter table ";
constexpr std::string_view AddColumnMiddle = " add column ";
constexpr std::string_view DropTableFormat = "drop table if exists {0}";
constexpr std::string_view IndexSelectorMessage = "The index selector must select a stored property of the record.";
constexpr std::string_view IndexSelectorParameterName = "selector";
constexpr std::string_view IndexUniqueMismatchMessage =
    "The marks of one index disagree on whether the index is unique.";

// A column's place within one index; the name is kept unquoted until EnsureIndex builds the
// statement.
struct IndexColumnEntry {
    std::int32_t Order = 0;
    std::string ColumnName;
};

// One index put together from the marks that share its name. Columns stays in the map's column
// order until EnsureTable sorts it.
struct IndexDefinition {
    std::string IndexName;
    std::string TableName;
    bool Unique = false;
    std::vector<IndexColumnEntry> Columns;
};

// The indexes that the columns' marks ask for, in the order their names were first met.
std::vector<IndexDefinition> GatherIndexes(const RecordTableMap& map) {
    std::vector<IndexDefinition> indexes;
    for (const ColumnMap& column : map.Columns()) {
        for (const IndexMemberAttribute& mark : column.IndexMarks()) {
            // A mark without a name gets table, underscore, column: Title in table Song gives
            // Song_Title, the same name the single-column EnsureIndex derives. Marks on several
            // columns form one index only by giving the same name.
            const std::string name =
                mark.Name() ? *mark.Name() : map.TableName() + std::string(IndexNameSeparator) + column.Name();
            auto entry = std::find_if(indexes.begin(), indexes.end(),
                                      [&](const IndexDefinition& index) { return index.IndexName == name; });
            if (entry == indexes.end()) {
                indexes.push_back(IndexDefinition{name, map.TableName(), mark.Unique(), {}});
                // The push may move the vector's storage, so the iterator is taken anew.
                entry = std::prev(indexes.end());
            }
            // The first mark met decides the uniqueness and later ones must agree. The throw comes
            // before EnsureTable creates any of the map's indexes, but after the table and its
            // columns are in place.
            if (mark.Unique() != entry->Unique) throw std::runtime_error(std::string(IndexUniqueMismatchMessage));
            entry->Columns.push_back(IndexColumnEntry{mark.Order(), column.Name()});
        }
    }
    return indexes;
}

// Joins the names as they are, so callers quote them first where the result goes into SQL. An
// empty list gives an empty text.
std::string JoinNames(const std::vector<std::string>& names, std::string_view separator) {
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) text += separator;
        text += name;
    }
    return text;
}

}  // namespace

// Returns the sum of what ExecuteSql gave for the create statement and the indexes; added columns
// are not counted. The statements run on every call, also for a type ensured before.
std::int32_t RecordDatabase::EnsureTable(const RecordDescription& recordType, MappingOptions options) {
    // For a type found here the options of this call have no effect, because its first map is used
    // again.
    auto ensured = std::find_if(ensuredTableMaps_.begin(), ensuredTableMaps_.end(), [&](const RecordTableMap* map) {
        return map->RecordType().Type() == recordType.Type();
    });
    RecordTableMap* map = ensured != ensuredTableMaps_.end() ? *ensured : nullptr;
    if (map == nullptr) {
        map = &MapType(recordType, options);
        // Only the pointer is stored, so the map must stay alive at this address as long as the
        // list is used.
        ensuredTableMaps_.push_back(map);
    }

    std::vector<std::string> declarations;
    for (const ColumnMap& column : map->Columns()) declarations.push_back(ColumnDeclarationOf(column));
    std::string create = std::string(CreateTableLead) + sql::QuoteIdentifier(map->TableName()) +
                         std::string(CreateTableNameTail) + JoinNames(declarations, DeclarationSeparator) +
                         std::string(sql::CloseParenText);
    std::int32_t total = ExecuteSql(std::move(create));
    // The changed-rows count after a create statement is left over from the connection's last write,
    // so it cannot tell whether the table existed: the columns are always checked.
    AddMissingColumns(*map);

    // Indexes come after the missing columns, since one of them may cover a column that was only
    // just added.
    for (IndexDefinition& index : GatherIndexes(*map)) {
        // The sort is stable so that columns with equal order keep the map's order: A, B, C with
        // orders 2, 1, 1 become B, C, A.
        std::stable_sort(index.Columns.begin(), index.Columns.end(),
                         [](const IndexColumnEntry& a, const IndexColumnEntry& b) { return a.Order < b.Order; });
        std::vector<std::string> names;
        for (const auto& entry : index.Columns) names.push_back(entry.ColumnName);
        total += EnsureIndex(index.IndexName, index.TableName, names, index.Unique);
    }
    return total;
}

std::int32_t RecordDatabase::EnsureIndex(std::string_view indexName, std::string_view tableName,
                                         const std::vector<std::string>& columnNames, bool unique) {
    // Each name is quoted by itself before joining, so a comma inside a name cannot split it. The
    // order given is the column order of the index.
    std::vector<std::string> quoted;
    for (const auto& name : columnNames) quoted.push_back(sql::QuoteIdentifier(name));
    return ExecuteSql(fmt::format(fmt::runtime(IndexFormat), sql::QuoteIdentifier(tableName),
                                  JoinNames(quoted, IndexColumnSeparator), unique ? UniqueKeywordText : "",
                                  sql::QuoteIdentifier(indexName)));
}

std::int32_t RecordDatabase::EnsureIndex(std::string_view indexName, std::string_view tableName,
                                         std::string_view columnName, bool unique) {
    return EnsureIndex(indexName, tableName, std::vector<std::string>{std::string(columnName)}, unique);
}

std::int32_t RecordDatabase::EnsureIndex(std::string_view tableName, std::string_view columnName, bool unique) {
    const std::string indexName = std::string(tableName) + std::string(IndexNameSeparator) + std::string(columnName);
    return EnsureIndex(indexName, tableName, columnName, unique);
}

std::int32_t RecordDatabase::EnsureIndex(std::string_view tableName, const std::vector<std::string>& columnNames,
                                         bool unique) {
    // Built from the unquoted names, as the whole index name is quoted once later: Song with
    // Artist and Title gives Song_Artist_Title.
    const std::string indexName =
        std::string(tableName) + std::string(IndexNameSeparator) + JoinNames(columnNames, IndexNameSeparator);
    return EnsureIndex(indexName, tableName, columnNames, unique);
}

std::int32_t RecordDatabase::EnsureIndex(const RecordDescription& recordType, const ExpressionPtr& selector,
                                         bool unique) {
    auto refuse = [] {
        return ArgumentError(std::string(IndexSelectorMessage), std::string(IndexSelectorParameterName));
    };
    ExpressionPtr body = selector ? selector->Body() : nullptr;
    // One conversion around the property is looked through; a second one inside it is refused
    // below.
    if (body && body->Kind() == ExpressionKind::Convert) body = body->Operand();
    if (!body || body->Kind() != ExpressionKind::MemberAccess || body->Member().Kind != MemberKind::Property)
        throw refuse();
    const RecordTableMap& map = MapType(recordType);
    // A property without column (not stored, or read-only) has nothing to index.
    const ColumnMap* column = map.FindColumnByProperty(body->Member().Name);
    if (column == nullptr) throw refuse();
    return EnsureIndex(map.TableName(), column->Name(), unique);
}

std::vector<ExistingColumn> RecordDatabase::ReadTableColumns(std::string_view tableName) {
    return QueryRecords<ExistingColumn>(std::string(TableInfoLead) + sql::QuoteIdentifier(tableName) +
                                        std::string(TableInfoTail));
}

void RecordDatabase::AddMissingColumns(const RecordTableMap& map) {
    const std::vector<ExistingColumn> existing = ReadTableColumns(map.TableName());
    std::vector<const ColumnMap*> missing;
    for (const ColumnMap& column : map.Columns()) {
        // SQLite ignores ASCII case in column names, so adding title beside an existing Title
        // would fail as a duplicate.
        const bool present = std::any_of(existing.begin(), existing.end(), [&](const ExistingColumn& e) {
            return EqualsIgnoringCase(e.Name, column.Name());
        });
        if (!present) missing.push_back(&column);
    }
    // SQLite adds one column per alter statement, so each missing column gets its own.
    for (const ColumnMap* column : missing) {
        ExecuteSql(std::string(AddColumnLead) + sql::QuoteIdentifier(map.TableName()) + std::string(AddColumnMiddle) +
                   ColumnDeclarationOf(*column));
    }
}

// The type's entry in ensuredTableMaps_ stays, so a later EnsureTable creates the table again from
// the same map.
std::int32_t RecordDatabase::DropRecordTable(const RecordDescription& recordType) {
    const RecordTableMap& map = MapType(recordType);
    return ExecuteSql(fmt::format(fmt::runtime(DropTableFormat), sql::QuoteIdentifier(map.TableName())));
}

}  // namespace quillmere::mapping
