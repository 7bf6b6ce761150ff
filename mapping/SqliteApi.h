#pragma once

// The thin binding to the SQLite C library: every call of the layer into SQLite goes through here or
// through the handles below. Texts cross as UTF-8 with explicit lengths.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mapping/ValueTypes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quillmere::mapping {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept;
};
// A prepared statement, finalized when the owner lets go of it.
using NativeStatement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

namespace SqliteApi {

// SQLite's extended code for a NOT NULL constraint violation.
inline constexpr std::int32_t NotNullExtendedCode = 1299;
// SQLite's fundamental type code of a NULL column.
inline constexpr int NullColumnType = 5;

// Prepares exactly one statement. Throws DatabaseException with SQLite's code and message when the
// text does not compile, and with code 1 when anything but white space or comments follows the
// first statement.
NativeStatement PrepareStatement(sqlite3* connection, std::string_view sql);

// Raises the failure of a step that neither finished nor gave a row, as every statement run of the
// layer reports it: DatabaseException with SQLite's message for code 1, RequiredValueException
// (without columns) for a NOT NULL violation, DatabaseException with the code's name otherwise. The
// statement is reset once the connection's message and extended code are read, so that it can run
// again.
[[noreturn]] void ThrowStepFailure(sqlite3* connection, sqlite3_stmt* statement, int result);

std::string LastErrorMessage(sqlite3* connection);
std::int32_t ExtendedErrorCode(sqlite3* connection);
// The name belongs to SQLite and stays valid until the statement first steps or is finalized.
std::string_view ColumnNameText(sqlite3_stmt* statement, int column);
// SQLite gives no pointer for a NULL value, and also when it runs out of memory converting a value
// (a number or a byte array to text, say), which it then leaves as a NULL, so that the column's type
// says NULL too. Only the connection's error code tells the second case, and asking it takes no
// lock: called where SQLite gave no pointer, throws DatabaseException (NoMem) in that case.
void CheckNoPointerIsNull(sqlite3_stmt* statement);
// Null for a NULL column; the whole text, U+0000 included. The text belongs to SQLite and stays
// valid until the statement steps, resets or is finalized, so callers copy only what they keep.
// DatabaseException (NoMem) when SQLite runs out of memory converting the value.
std::optional<std::string_view> ColumnText(sqlite3_stmt* statement, int column);
// A fresh copy of the column's bytes; empty (never null) for a zero-length value and for a NULL.
// DatabaseException (NoMem) when SQLite runs out of memory converting the value.
Bytes ColumnBytes(sqlite3_stmt* statement, int column);

}  // namespace SqliteApi
}  // namespace quillmere::mapping
