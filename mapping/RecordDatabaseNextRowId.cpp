// What lets an insert whose key may not hold every row id skip its savepoint on the predicted row id
// (RecordDatabase::NextRowId): the look at the table's schema, and how a row is taken back when the
// prediction failed.

#include <sqlite3.h>

#include <fmt/format.h>

#include "mapping/CachedInsertStatement.h"
#include "mapping/RecordDatabase.h"
#include "mapping/SqlLiterals.h"

namespace quillmere::mapping {
namespace {

// True when the largest key {1} (the row id) of table {0} is ?2 and query {2} finds nothing.
constexpr std::string_view VerifyFormat = "select (select max({1}) from {0}) = ?2 and not exists ({2})";
// A row for each thing in schema {0} that makes an insert into table ?1 do more than add its row, or
// a delete of that row more than take it back.
constexpr std::string_view InsertSideEffectsFormat =
    "select 1 from {0}.sqlite_schema where tbl_name = ?1 collate nocase and "
    "(type in ('trigger', 'view') or sql like '%replace%' or sql like 'create virtual%')";
// The same for the foreign keys of schema {0} (its name in {1} as a text) that refer to the table.
constexpr std::string_view ReferencesFormat =
    "select 1 from {0}.sqlite_schema s, pragma_foreign_key_list(s.name, {1}) f "
    "where s.type = 'table' and f.\"table\" = ?1 collate nocase";
constexpr std::string_view UnionText = " union all ";
constexpr std::string_view ReadColumnFormat = "select {0} from {1}";
constexpr std::string_view DeleteRowFormat = "delete from {0}.{1} where {2} = ?1";
// The sequence of an AUTOINCREMENT table back to the row id ?1 - 1.
constexpr std::string_view SetBackSequenceFormat =
    "update {0}.sqlite_sequence set seq = ?1 - 1 where name = ?2 collate nocase and seq = ?1";

// Statements that the checks of an insert run on the handle: a statement of the layer would make
// the connection forget the next row id that they check.
struct HandleQuery {
    NativeStatement Statement;

    HandleQuery(sqlite3* handle, const std::string& text) : Statement(SqliteApi::PrepareStatement(handle, text)) {}
    HandleQuery& Bind(int position, std::int64_t number) {
        Check(sqlite3_bind_int64(Statement.get(), position, number));
        return *this;
    }
    HandleQuery& Bind(int position, const std::string& text) {
        Check(sqlite3_bind_text64(Statement.get(), position, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
        return *this;
    }
    // Steps once: true for a row, false when done.
    bool Step() {
        const int result = sqlite3_step(Statement.get());
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            SqliteApi::ThrowStepFailure(sqlite3_db_handle(Statement.get()), Statement.get(), result);
        return result == SQLITE_ROW;
    }
    void Check(int result) const {
        if (result != SQLITE_OK)
            throw DatabaseException::Create(static_cast<SqliteResultCode>(result),
                                            SqliteApi::LastErrorMessage(sqlite3_db_handle(Statement.get())));
    }
};

// The text as an SQL string literal.
std::string QuoteText(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') quoted += c;
        quoted += c;
    }
    return quoted + "'";
}

// A query with a row for each thing that makes an insert into table ?1 do more than add its row. A
// trigger on a table of an attached file lives in that file's schema, one of the temporary schema
// may be on a table of any file: every schema of the connection is looked at.
std::string InsertSideEffectsQuery(sqlite3* handle) {
    int foreignKeys = 0;
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_FKEY, -1, &foreignKeys);
    std::string query;
    for (int i = 0; const char* name = sqlite3_db_name(handle, i); ++i) {
        const std::string schema = sql::QuoteIdentifier(name);
        if (!query.empty()) query += UnionText;
        query += fmt::format(fmt::runtime(InsertSideEffectsFormat), schema);
        if (foreignKeys != 0) {
            query += UnionText;
            query += fmt::format(fmt::runtime(ReferencesFormat), schema, QuoteText(name));
        }
    }
    return query;
}

}  // namespace

bool RecordDatabase::VerifyNextRowId(const RecordTableMap& map) {
    // A look that fails (limits set low, say) only costs the insert its savepoint.
    try {
        HandleQuery look(handle_, fmt::format(fmt::runtime(VerifyFormat), sql::QuoteIdentifier(map.TableName()),
                                              sql::QuoteIdentifier(map.AutoNumberKeyColumn()->Name()),
                                              InsertSideEffectsQuery(handle_)));
        return look.Bind(1, map.TableName()).Bind(2, nextRowId_.RowId - 1).Step() &&
               sqlite3_column_int(look.Statement.get(), 0) != 0;
    } catch (const DatabaseException&) {
        return false;
    }
}

bool RecordDatabase::DeleteUndoesInsert(const RecordTableMap& map) {
    return !HandleQuery(handle_, InsertSideEffectsQuery(handle_)).Bind(1, map.TableName()).Step();
}

void RecordDatabase::UndoUnforeseenRow(const InsertTarget& target, std::int64_t rowId,
                                       std::int64_t changesBefore) noexcept {
    const RecordTableMap& map = *target.Map;
    try {
        // The schema the insert ran with (the one looked at before the run) shows nothing that makes
        // it do more than add its row, and the count shows that nothing else was written.
        if (sqlite3_total_changes64(handle_) == changesBefore + 1 && DeleteUndoesInsert(map)) {
            // The key column is the row id (the row id was read for it). The file that holds the
            // table (an attached one, say) holds its sequence too.
            const std::string table = sql::QuoteIdentifier(map.TableName());
            const std::string& keyName = map.AutoNumberKeyColumn()->Name();
            const std::string key = sql::QuoteIdentifier(keyName);
            HandleQuery readKey(handle_, fmt::format(fmt::runtime(ReadColumnFormat), key, table));
            const char* file = sqlite3_column_database_name(readKey.Statement.get(), 0);
            int autoIncrement = 0;
            if (file == nullptr ||
                sqlite3_table_column_metadata(handle_, file, map.TableName().c_str(), keyName.c_str(), nullptr,
                                              nullptr, nullptr, nullptr, &autoIncrement) != SQLITE_OK)
                throw DatabaseException::Create(SqliteResultCode::Error, SqliteApi::LastErrorMessage(handle_));
            const std::string schema = sql::QuoteIdentifier(file);
            HandleQuery(handle_, fmt::format(fmt::runtime(DeleteRowFormat), schema, table, key)).Bind(1, rowId).Step();
            // An AUTOINCREMENT table's sequence took the row id. Before, it held at most the id
            // before it, and the largest row id left is at most that id: set to it, the sequence
            // hands out this row id next, as the one a rollback would bring back does.
            if (autoIncrement != 0)
                HandleQuery(handle_, fmt::format(fmt::runtime(SetBackSequenceFormat), schema))
                    .Bind(1, rowId)
                    .Bind(2, map.TableName())
                    .Step();
            return;
        }
    } catch (const DatabaseException&) {
        // Nothing takes the row back alone: below.
    }
    // A refused row must never stay, even where the transaction was begun on the handle: all of it goes.
    transactionDepth_.store(0);
    if (sqlite3_get_autocommit(handle_) == 0) {
        try {
            insertTransaction_.Undo.Run(handle_);
        } catch (const DatabaseException&) {
            // SQLite has rolled back itself when the rollback cannot run.
        }
    }
}

}  // namespace quillmere::mapping
