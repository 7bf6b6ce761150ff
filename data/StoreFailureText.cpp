#include "data/StoreFailureText.h"

#include "mapping/MappingErrors.h"

namespace quillmere::data {

std::string StoreFailureText(const std::exception& failure) {
    using mapping::SqliteResultCode;
    const auto* const database = dynamic_cast<const mapping::DatabaseException*>(&failure);
    if (database == nullptr) return failure.what();
    switch (database->PrimaryResultCode()) {
        case SqliteResultCode::Full:
            return "the disk is full";
        case SqliteResultCode::IoErr:
            return "the disk could not be written or read";
        case SqliteResultCode::CantOpen:
            return "the database file cannot be opened or created";
        case SqliteResultCode::ReadOnly:
            return "the database file is read-only";
        case SqliteResultCode::Perm:
        case SqliteResultCode::Auth:
            return "access to the database file is denied";
        case SqliteResultCode::Busy:
        case SqliteResultCode::Locked:
            return "the database file is in use by another program";
        case SqliteResultCode::NotADb:
        case SqliteResultCode::Corrupt:
            return "the database file is damaged";
        default:
            return failure.what();
    }
}

}  // namespace quillmere::data
