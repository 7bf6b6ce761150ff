#include "mapping/SqliteApi.h"

#include <sqlite3.h>


#include "mapping/MappingErrors.h"

namespace quillmere::mapping {

void StatementFinalizer::operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }

namespace SqliteApi {
namespace {

constexpr std::string_view MultipleStatementsMessage =
    "The SQL text holds more than one statement; only one statement is run at a time.";

// Whether the rest of a SQL text holds another statement. Preparing it answers that exactly: white
// space and comments give no statement. A zero byte inside the text counts as more text, since
// SQLite would otherwise stop reading there without a word.
bool HoldsAnotherStatement(sqlite3* connection, const char* tail, const char* end) {
    if (tail == nullptr || tail >= end) return false;
    if (*tail == '\0') return true;
    sqlite3_stmt* next = nullptr;
    const int result = sqlite3_prepare_v2(connection, tail, static_cast<int>(end - tail), &next, nullptr);
    NativeStatement owned(next);
    return result != SQLITE_OK || owned != nullptr;
}

}  // namespace

NativeStatement PrepareStatement(sqlite3* connection, std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // The explicit byte count keeps texts with multi-byte characters whole.
    const int result = sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    NativeStatement statement(raw);
    if (result != SQLITE_OK)
        throw DatabaseException::Create(static_cast<SqliteResultCode>(result), LastErrorMessage(connection));
    if (HoldsAnotherStatement(connection, tail, sql.data() + sql.size()))
        throw DatabaseException::Create(SqliteResultCode::Error, std::string(MultipleStatementsMessage));
    return statement;
}

void ThrowStepFailure(sqlite3* connection, sqlite3_stmt* statement, int result) {
    // Message and extended code are read before the reset, which could replace them.
    const std::string message = LastErrorMessage(connection);
    const std::int32_t extended = ExtendedErrorCode(connection);
    sqlite3_reset(statement);
    if (result == SQLITE_ERROR) throw DatabaseException::Create(SqliteResultCode::Error, message);
    if (result == SQLITE_CONSTRAINT && extended == NotNullExtendedCode)
        throw RequiredValueException::Create(SqliteResultCode::Constraint, message);
    const auto code = static_cast<SqliteResultCode>(result);
    throw DatabaseException::Create(code, ToText(code));
}

std::string LastErrorMessage(sqlite3* connection) {
    const char* message = sqlite3_errmsg(connection);
    return message ? std::string(message) : std::string();
}

std::int32_t ExtendedErrorCode(sqlite3* connection) { return sqlite3_extended_errcode(connection); }

std::string_view ColumnNameText(sqlite3_stmt* statement, int column) {
    const char* name = sqlite3_column_name(statement, column);
    return name ? std::string_view(name) : std::string_view();
}

void CheckNoPointerIsNull(sqlite3_stmt* statement) {
    sqlite3* connection = sqlite3_db_handle(statement);
    if (sqlite3_errcode(connection) == SQLITE_NOMEM) [[unlikely]]
        throw DatabaseException::Create(SqliteResultCode::NoMem, LastErrorMessage(connection));
}

std::optional<std::string_view> ColumnText(sqlite3_stmt* statement, int column) {
    // The pointer first, then the length, as SQLite asks: the length then belongs to the UTF-8 form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr) {
        CheckNoPointerIsNull(statement);
        return std::nullopt;
    }
    return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

Bytes ColumnBytes(sqlite3_stmt* statement, int column) {
    // The pointer first, then the length, as SQLite asks: the length then belongs to the bytes given.
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
    if (bytes == nullptr) {
        // A zero-length value has no pointer either.
        CheckNoPointerIsNull(statement);
        return Bytes();
    }
    return Bytes(bytes, bytes + sqlite3_column_bytes(statement, column));
}

}  // namespace SqliteApi
}  // namespace quillmere::mapping
