#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillmere::mapping {

class ColumnMap;
class RecordTableMap;
struct ConstRecordRef;

// SQLite's primary result codes; the enumerator names are the text forms used in messages.
enum class SqliteResultCode : std::int32_t {
    Ok = 0,
    Error = 1,
    Internal = 2,
    Perm = 3,
    Abort = 4,
    Busy = 5,
    Locked = 6,
    NoMem = 7,
    ReadOnly = 8,
    Interrupt = 9,
    IoErr = 10,
    Corrupt = 11,
    NotFound = 12,
    Full = 13,
    CantOpen = 14,
    Protocol = 15,
    Empty = 16,
    Schema = 17,
    TooBig = 18,
    Constraint = 19,
    Mismatch = 20,
    Misuse = 21,
    NoLfs = 22,
    Auth = 23,
    Format = 24,
    Range = 25,
    NotADb = 26,
    Notice = 27,
    Warning = 28,
    Row = 100,
    Done = 101,
};

// The enumerator's name; a code outside the enumeration gives its decimal digits.
std::string ToText(SqliteResultCode code);

// A native SQLite call failed.
class DatabaseException : public std::runtime_error {
public:
    DatabaseException(SqliteResultCode code, const std::string& message);
    static DatabaseException Create(SqliteResultCode code, const std::string& message);

    SqliteResultCode ResultCode() const noexcept { return resultCode_; }
    // The primary code of ResultCode: an extended result code carries it in its low byte.
    SqliteResultCode PrimaryResultCode() const noexcept {
        return static_cast<SqliteResultCode>(static_cast<std::int32_t>(resultCode_) & 0xFF);
    }

private:
    SqliteResultCode resultCode_;
};

// Whether a failure is SQLite saying that the database file is damaged: its pages do not hold what
// they must (SQLITE_CORRUPT) or it is no database at all (SQLITE_NOTADB), extended codes included.
// Any other failure, and a failure that is no DatabaseException, is not.
bool IsDamagedFileFailure(const std::exception& failure);

// A NOT NULL constraint failed. When it was made with a table map and a record, MissingColumns lists
// the map's non-nullable columns whose value in that record is null, in map order.
class RequiredValueException : public DatabaseException {
public:
    // Without columns.
    static RequiredValueException Create(SqliteResultCode code, const std::string& message);
    // With the columns of `map` that are required and hold no value in `record`.
    static RequiredValueException Create(SqliteResultCode code, const std::string& message,
                                         const RecordTableMap& map, ConstRecordRef record);
    // Code and message taken from `source`.
    static RequiredValueException Create(const DatabaseException& source, const RecordTableMap& map,
                                         ConstRecordRef record);

    // Null when the exception was made without a map and a record.
    const std::vector<ColumnMap>* MissingColumns() const noexcept { return missingColumns_.get(); }

private:
    RequiredValueException(SqliteResultCode code, const std::string& message,
                           std::shared_ptr<const std::vector<ColumnMap>> missing);

    // Shared so that copying the exception cannot throw.
    std::shared_ptr<const std::vector<ColumnMap>> missingColumns_;
};

// A value type or an expression that the layer cannot map or translate.
class NotSupportedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operation that the object's state does not allow (no first row, a transaction already open).
class InvalidOperationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A bad argument; ParamName names the parameter (or the SQL parameter) at fault.
class ArgumentError : public std::invalid_argument {
public:
    ArgumentError(const std::string& message, std::string paramName);
    const std::string& ParamName() const noexcept { return *paramName_; }

private:
    std::shared_ptr<const std::string> paramName_;
};

// A text that does not parse as the value asked for (a date-time, a GUID).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quillmere::mapping
