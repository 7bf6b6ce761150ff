#include "mapping/RecordDatabase.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include "mapping/SchemaRules.h"

namespace quillmere::mapping {
namespace {

constexpr std::string_view EmptyPathMessage = "The database path is empty.";
constexpr std::string_view PathParameterName = "path";
constexpr std::string_view OpenFailedFormat = "Could not open the database file {0}: {1}";

}  // namespace

RecordDatabase::RecordDatabase(std::string path, bool datesAsTicks)
    : RecordDatabase(std::move(path), DefaultOpenFlags, datesAsTicks) {}

RecordDatabase::RecordDatabase(std::string path, std::int32_t openFlags, bool datesAsTicks)
    : savepointRandom_(std::random_device{}()) {
    if (path.empty()) throw ArgumentError(std::string(EmptyPathMessage), std::string(PathParameterName));
    filePath_ = std::move(path);
    const Bytes path8 = ToUtf8Z(filePath_);
    const int result =
        sqlite3_open_v2(reinterpret_cast<const char*>(path8.data()), &handle_, openFlags, nullptr);
    if (result != SQLITE_OK) {
        // SQLite hands out a connection even when opening fails; it must be closed or it leaks.
        sqlite3_close(handle_);
        handle_ = nullptr;
        const auto code = static_cast<SqliteResultCode>(result);
        throw DatabaseException::Create(code, fmt::format(fmt::runtime(OpenFailedFormat), filePath_, ToText(code)));
    }
    isOpen_ = true;
    datesAsTicks_ = datesAsTicks;
    SetLockWaitTimeout(TimeSpan::FromMilliseconds(100));
}

RecordDatabase::~RecordDatabase() {
    try {
        CloseDatabase();
    } catch (...) {
        // A destructor must not throw; the connection is let go all the same.
    }
}

void RecordDatabase::SetLockWaitTimeout(TimeSpan timeout) {
    lockWaitTimeout_ = timeout;
    if (handle_ != nullptr) sqlite3_busy_timeout(handle_, static_cast<int>(timeout.Ticks() / TimeSpan::TicksPerMillisecond));
}

RecordTableMap& RecordDatabase::MapType(const RecordDescription& recordType, MappingOptions options) {
    if (lastMappedType_ == recordType.Type()) return *lastMap_;
    auto& slot = tableMapCache_[recordType.Type()];
    if (!slot) slot = std::make_unique<RecordTableMap>(recordType, options);
    lastMappedType_ = recordType.Type();
    lastMap_ = slot.get();
    return *slot;
}

std::vector<const RecordTableMap*> RecordDatabase::LoadedTableMaps() const {
    return std::vector<const RecordTableMap*>(ensuredTableMaps_.begin(), ensuredTableMaps_.end());
}

void RecordDatabase::EnableExtensionLoading(bool on) {
    if (handle_ == nullptr)
        throw DatabaseException::Create(SqliteResultCode::Misuse, "The database is not open.");
    const int result = sqlite3_enable_load_extension(handle_, on ? 1 : 0);
    if (result != SQLITE_OK)
        throw DatabaseException::Create(static_cast<SqliteResultCode>(result), SqliteApi::LastErrorMessage(handle_));
}

void RecordDatabase::SetCheckpointOnClose(bool on) {
    if (handle_ != nullptr) sqlite3_db_config(handle_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, on ? 0 : 1, nullptr);
}

void RecordDatabase::CloseDatabase() {
    if (!isOpen_ || handle_ == nullptr) return;
    // Every statement still prepared on the connection would make the close fail with busy.
    for (auto& [type, map] : tableMapCache_) map->DisposeInsertStatement();
    for (InsertScope* scope : {&insertTransaction_, &insertSavepoint_})
        for (PreparedCommand* command : {&scope->Open, &scope->Close, &scope->Undo}) command->Dispose();
    auto readers = std::move(openReaders_);
    openReaders_.clear();
    for (LazyRowReader* reader : readers) reader->Abandon();
    // A statement left open outside the layer may still be prepared anew after this object is gone.
    if (watchingPreparations_) sqlite3_set_authorizer(handle_, nullptr, nullptr);
    watchingPreparations_ = false;

    const int result = sqlite3_close(handle_);
    std::string message;
    if (result != SQLITE_OK) {
        // A statement prepared outside the layer keeps the connection open. Handed to
        // sqlite3_close_v2, the connection closes (and lets go of its file lock) once that last
        // statement is finalized, instead of staying open for the life of the process.
        message = SqliteApi::LastErrorMessage(handle_);
        sqlite3_close_v2(handle_);
    }
    handle_ = nullptr;
    isOpen_ = false;
    ForgetNextRowId();
    if (result != SQLITE_OK) throw DatabaseException::Create(static_cast<SqliteResultCode>(result), message);
}

void RecordDatabase::DisposeCore(bool) { CloseDatabase(); }

Bytes RecordDatabase::ToUtf8Z(std::string_view text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

std::string RecordDatabase::ColumnDeclarationOf(const ColumnMap& column) const {
    return SchemaRules::ColumnDeclaration(column, datesAsTicks_);
}

void RecordDatabase::RegisterReader(LazyRowReader& reader) { openReaders_.insert(&reader); }

void RecordDatabase::UnregisterReader(LazyRowReader& reader) noexcept { openReaders_.erase(&reader); }

void RecordDatabase::ThrowNoRecord() { throw InvalidOperationError("No record has that key."); }

}  // namespace quillmere::mapping
