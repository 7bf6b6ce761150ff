/*
 * Turns SQLite result codes into text and builds the exceptions that carry them. A failure keeps
 * its full code, extended bits included; only the damage test reduces it to the primary code. For
 * a failed NOT NULL constraint, the table map and the record are compared to list the columns left
 * without a value, and the Create overloads funnel into one private constructor.
 */
#include "mapping/MappingErrors.h"

#include "mapping/ColumnMap.h"
#include "mapping/RecordTableMap.h"

namespace quillmere::mapping {

std::string ToText(SqliteResultCode code) {
    switch (code) {
        case SqliteResultCode::Ok: return "Ok";
        case SqliteResultCode::Error: return "Error";
        case SqliteResultCode::Internal: return "Internal";
        case SqliteResultCode::Perm: return "Perm";
        case SqliteResultCode::Abort: return "Abort";
        case SqliteResultCode::Busy: return "Busy";
        case SqliteResultCode::Locked: return "Locked";
        case SqliteResultCode::NoMem: return "NoMem";
        case SqliteResultCode::ReadOnly: return "ReadOnly";
        case SqliteResultCode::Interrupt: return "Interrupt";
        case SqliteResultCode::IoErr: return "IoErr";
        case SqliteResultCode::Corrupt: return "Corrupt";
        case SqliteResultCode::NotFound: return "NotFound";
        case SqliteResultCode::Full: return "Full";
        case SqliteResultCode::CantOpen: return "CantOpen";
        case SqliteResultCode::Protocol: return "Protocol";
        case SqliteResultCode::Empty: return "Empty";
        case SqliteResultCode::Schema: return "Schema";
        case SqliteResultCode::TooBig: return "TooBig";
        case SqliteResultCode::Constraint: return "Constraint";
        case SqliteResultCode::Mismatch: return "Mismatch";
        case SqliteResultCode::Misuse: return "Misuse";
        case SqliteResultCode::NoLfs: return "NoLfs";
        case SqliteResultCode::Auth: return "Auth";
        case SqliteResultCode::Format: return "Format";
        case SqliteResultCode::Range: return "Range";
        case SqliteResultCode::NotADb: return "NotADb";
        case SqliteResultCode::Notice: return "Notice";
        case SqliteResultCode::Warning: return "Warning";
        case SqliteResultCode::Row: return "Row";
        case SqliteResultCode::Done: return "Done";
    }
    // Reached by codes that match no enumerator, such as extended ones: 2067 (19 + 8 * 256) gives
    // "2067", not "Constraint".
    return std::to_string(static_cast<std::int32_t>(code));
}

DatabaseException::DatabaseException(SqliteResultCode code, const std::string& message)
    : std::runtime_error(message), resultCode_(code) {}

DatabaseException DatabaseException::Create(SqliteResultCode code, const std::string& message) {
    return DatabaseException(code, message);
}

bool IsDamagedFileFailure(const std::exception& failure) {
    // The pointer form of the cast yields null for other exception types instead of throwing, and
    // it also accepts classes derived from DatabaseException.
    const auto* const database = dynamic_cast<const DatabaseException*>(&failure);
    if (database == nullptr) return false;
    // Masking to the low byte lets extended codes match: 267 is 256 + 11, so it counts as Corrupt.
    const SqliteResultCode primary = database->PrimaryResultCode();
    return primary == SqliteResultCode::Corrupt || primary == SqliteResultCode::NotADb;
}

RequiredValueException::RequiredValueException(SqliteResultCode code, const std::string& message,
                                               std::shared_ptr<const std::vector<ColumnMap>> missing)
    : DatabaseException(code, message), missingColumns_(std::move(missing)) {}

RequiredValueException RequiredValueException::Create(SqliteResultCode code, const std::string& message) {
    return RequiredValueException(code, message, nullptr);
}

RequiredValueException RequiredValueException::Create(SqliteResultCode code, const std::string& message,
                                                      const RecordTableMap& map, ConstRecordRef record) {
    // Without a record no value can be read, so MissingColumns stays null. That differs from an
    // empty list, which means the record was checked and no required column was null.
    if (!record) return Create(code, message);
    auto missing = std::make_shared<std::vector<ColumnMap>>();
    for (const ColumnMap& column : map.Columns()) {
        // The column is copied into the list, so the exception holds elements of its own rather
        // than pointers into the map's collection.
        if (!column.IsNullable() && IsNull(column.GetValue(record))) missing->push_back(column);
    }
    return RequiredValueException(code, message, std::move(missing));
}

RequiredValueException RequiredValueException::Create(const DatabaseException& source, const RecordTableMap& map,
                                                      ConstRecordRef record) {
    // Passes the full result code on, not the primary one, so an extended constraint code survives
    // the conversion.
    return Create(source.ResultCode(), source.what(), map, record);
}

// The name sits behind a shared pointer, so copying the exception copies no string and cannot
// throw.
ArgumentError::ArgumentError(const std::string& message, std::string paramName)
    : std::invalid_argument(message), paramName_(std::make_shared<const std::string>(std::move(paramName))) {}

}  // namespace quillmere::mapping
