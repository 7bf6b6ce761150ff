// The operations of RecordDatabase that write records and read single records by key.

#include <sqlite3.h>

#include <limits>

#include <fmt/format.h>

#include "mapping/CachedInsertStatement.h"
#include "mapping/RecordDatabase.h"
#include "mapping/SqlLiterals.h"
#include "mapping/TextCompare.h"

namespace quillmere::mapping {
namespace {

constexpr std::string_view UpdateFormat = "update {0} set {1} where {2} = ?";
constexpr std::string_view AssignmentTail = " = ?";
constexpr std::string_view DeleteByKeyFormat = "delete from {0} where {1} = ?";
constexpr std::string_view DeleteAllFormat = "delete from {0}";
constexpr std::string_view UpdateNoKeyMessage = "Cannot update records of table ";
constexpr std::string_view DeleteNoKeyMessage = "Cannot delete records of table ";
constexpr std::string_view NoKeyMessageTail = ": it has no key column.";
constexpr std::string_view DatabaseNotOpenMessage = "The database is not open.";
// Sets a flag back to false when the scope ends, however it ends.
struct ClearedOnExit {
    bool& Flag;
    ~ClearedOnExit() { Flag = false; }
};

const ColumnMap& RequireKey(const RecordTableMap& map, std::string_view message) {
    if (map.KeyColumn() == nullptr)
        throw NotSupportedError(std::string(message) + map.TableName() + std::string(NoKeyMessageTail));
    return *map.KeyColumn();
}

}  // namespace

void RecordDatabase::WatchPreparations() {
    if (watchingPreparations_ || handle_ == nullptr) return;
    sqlite3_set_authorizer(handle_, &RecordDatabase::AuthorizePreparation, this);
    watchingPreparations_ = true;
}

int RecordDatabase::AuthorizePreparation(void* database, int, const char*, const char*, const char*,
                                         const char*) noexcept {
    RecordDatabase& self = *static_cast<RecordDatabase*>(database);
    if (self.steppingInsert_ == nullptr) return SQLITE_OK;
    self.steppingInsert_->ForgetKey();
    return self.refusePreparations_ ? SQLITE_DENY : SQLITE_OK;
}

RecordDatabase::InsertTarget RecordDatabase::TargetOf(const RecordDescription& recordType,
                                                      std::string_view modifier) {
    InsertTarget target;
    target.Type = &recordType;
    target.Map = &MapType(recordType);
    target.Statement = &target.Map->GetInsertStatement(*this, modifier);
    target.Upsert = EqualsIgnoringCase(modifier, sql::ReplaceModifierText);
    target.KeyHoldsEveryRowId = target.Map->KeyHoldsEveryRowId();
    const ColumnMap* key = target.Map->KeyColumn();
    if (key != nullptr && key->IsAutoGuid()) target.GuidKey = recordType.FindProperty(key->PropertyName());
    return target;
}

std::int32_t RecordDatabase::InsertOne(RecordRef record, std::string_view modifier,
                                       const RecordDescription& recordType, InsertBatch* batch,
                                       InsertTarget* kept) {
    if (!record) return 0;
    if (!isOpen_) throw DatabaseException::Create(SqliteResultCode::Error, std::string(DatabaseNotOpenMessage));
    // The records of one call share their type: its map is found once. The statement is asked for
    // again, as an insert made while the call walks its records may have replaced it.
    InsertTarget found;
    InsertTarget& target = batch != nullptr ? batch->Target : kept != nullptr ? *kept : found;
    if (target.Type != &recordType)
        target = TargetOf(recordType, modifier);
    else
        target.Statement = &target.Map->GetInsertStatement(*this, modifier);
    const RecordTableMap& map = *target.Map;

    std::optional<InsertBatch::MadeGuid> madeGuid;
    if (const PropertyDescriptor* property = target.GuidKey) {
        Value current = property->GetValue(record);
        // An optional GUID key without value needs a GUID as much as the empty one: it is never nullable.
        const auto* guid = std::get_if<Guid>(&current);
        if (IsNull(current) || (guid != nullptr && guid->IsEmpty())) {
            property->SetValue(record, Guid::NewGuid());
            madeGuid.emplace(InsertBatch::MadeGuid{record, property, std::move(current)});
        }
    }

    if (batch != nullptr) {
        // A failure anywhere in the batch rolls all of it back, a refused key included.
        if (madeGuid) batch->Guids.push_back(std::move(*madeGuid));
        const InsertedRow row = RunInsert(target, record);
        if (row.RowId) {
            if (!target.KeyHoldsEveryRowId) map.CheckGeneratedKey(*row.RowId);
            if (batch->Keys.empty()) batch->Keys.reserve(batch->Expected);
            batch->Keys.push_back(InsertBatch::Key{record, &map, *row.RowId});
        }
        return row.Count;
    }
    try {
        const InsertedRow row =
            target.KeyHoldsEveryRowId ? RunInsert(target, record) : RunInsertCheckingKey(target, record);
        if (row.RowId) map.StoreGeneratedKey(record, *row.RowId);
        return row.Count;
    } catch (...) {
        if (madeGuid) madeGuid->Property->SetValue(record, std::move(madeGuid->Before));
        throw;
    }
}

RecordDatabase::InsertedRow RecordDatabase::RunInsertCheckingKey(const InsertTarget& target,
                                                                 RecordRef record) {
    bool predicted = !target.Upsert && insertShortcuts_ && NextRowIdFits(*target.Map);
    const std::int64_t predictedRowId = nextRowId_.RowId;
    // A refuted table stays refuted for the rest of the run, so that it is not looked at again.
    const bool refuted = nextRowId_.Map == target.Map && nextRowId_.Trusted == NextRowId::Trust::Refuted;
    const NextRowId::Trust known = refuted ? NextRowId::Trust::Refuted : NextRowId::Trust::Unknown;
    // Whatever happens from here on (a failed insert, a rollback), only this insert teaches it again.
    ForgetNextRowId();
    const std::int64_t changesBefore = sqlite3_total_changes64(handle_);
    InsertedRow row;
    if (predicted) {
        try {
            // Run as prepared: a statement that SQLite would prepare anew (the schema changed since
            // the look) is refused before it runs, and the insert runs as below instead.
            refusePreparations_ = true;
            const ClearedOnExit refusing{refusePreparations_};
            row = RunInsert(target, record);
        } catch (const DatabaseException& e) {
            if (e.ResultCode() != SqliteResultCode::Auth) throw;
            predicted = false;
        }
        if (predicted && row.RowId && *row.RowId != predictedRowId && !target.Map->KeyHolds(*row.RowId)) {
            UndoUnforeseenRow(target, *row.RowId, changesBefore);
            target.Map->CheckGeneratedKey(*row.RowId);
        }
    }
    if (!predicted) {
        // A row id that the key cannot hold must not leave its row behind (nor the rows an upsert
        // replaced): the insert runs in a transaction or savepoint of its own, undone when the id is
        // refused. A transaction costs less than a savepoint that begins one.
        InsertScope& scope = sqlite3_get_autocommit(handle_) != 0 ? insertTransaction_ : insertSavepoint_;
        OpenInsertScope(scope);
        try {
            row = RunInsert(target, record);
            if (row.RowId) target.Map->CheckGeneratedKey(*row.RowId);
        } catch (...) {
            UndoInsertScope(scope);
            throw;
        }
        CloseInsertScope(scope);
    }
    LearnNextRowId(target, changesBefore, row,
                   predicted && row.RowId == predictedRowId ? NextRowId::Trust::Verified : known);
    return row;
}

bool RecordDatabase::NextRowIdFits(const RecordTableMap& map) {
    if (nextRowId_.Map != &map || nextRowId_.TotalChanges != sqlite3_total_changes64(handle_) ||
        sqlite3_get_autocommit(handle_) != 0 || !map.KeyHolds(nextRowId_.RowId))
        return false;
    if (nextRowId_.Trusted == NextRowId::Trust::Unknown)
        nextRowId_.Trusted = VerifyNextRowId(map) ? NextRowId::Trust::Verified : NextRowId::Trust::Refuted;
    return nextRowId_.Trusted == NextRowId::Trust::Verified;
}

void RecordDatabase::LearnNextRowId(const InsertTarget& target, std::int64_t changesBefore,
                                    const InsertedRow& row, NextRowId::Trust trust) {
    // Outside a transaction (the insert committed by itself) another connection may write next.
    if (target.Upsert || !row.RowId || *row.RowId == std::numeric_limits<std::int64_t>::max() ||
        sqlite3_get_autocommit(handle_) != 0)
        return;
    const std::int64_t changes = sqlite3_total_changes64(handle_);
    if (changes != changesBefore + 1) return;
    nextRowId_ = NextRowId{target.Map, *row.RowId + 1, changes, trust};
}

void RecordDatabase::RunInsertBatch(InsertBatch& batch, const std::function<void()>& inserts) {
    try {
        RunAsTransaction(inserts);
    } catch (...) {
        // Latest first, so that a record inserted twice ends with what it held before the first.
        for (auto made = batch.Guids.rbegin(); made != batch.Guids.rend(); ++made)
            made->Property->SetValue(made->Record, std::move(made->Before));
        throw;
    }
    for (const InsertBatch::Key& key : batch.Keys) key.Map->StoreGeneratedKey(key.Record, key.RowId);
}

RecordDatabase::InsertedRow RecordDatabase::RunInsert(const InsertTarget& target, RecordRef record) {
    InsertedRow row;
    try {
        // The values are read as the statement binds them, each where the record holds it.
        row.Count = target.Statement->RunRecord(record, target.Upsert);
    } catch (const DatabaseException& e) {
        // The connection's extended code may be left from an earlier failure when this one did not
        // set it (a value SQLite refused to bind).
        if (e.ResultCode() == SqliteResultCode::Constraint &&
            SqliteApi::ExtendedErrorCode(handle_) == SqliteApi::NotNullExtendedCode)
            throw RequiredValueException::Create(e, *target.Map, record);
        throw;
    }
    // last_insert_rowid belongs to the connection's last successful insert into a table with row
    // ids, which may not be this one; and only where the key is the row id is it the row's key.
    if (row.Count > 0 && target.Statement->KeyIsRowId()) row.RowId = sqlite3_last_insert_rowid(handle_);
    return row;
}

std::int32_t RecordDatabase::UpsertRecord(RecordRef record, const RecordDescription& recordType) {
    return InsertRecord(record, sql::ReplaceModifierText, recordType);
}

std::int32_t RecordDatabase::UpdateRecord(ConstRecordRef record, const RecordDescription& recordType) {
    if (!record) return 0;
    const RecordTableMap& map = MapType(recordType);
    const ColumnMap& key = RequireKey(map, UpdateNoKeyMessage);

    std::string assignments;
    std::vector<Value> args;
    for (const ColumnMap& column : map.Columns()) {
        if (&column == &key) continue;
        if (!assignments.empty()) assignments += sql::ListSeparator;
        assignments += sql::QuoteIdentifier(column.Name()) + std::string(AssignmentTail);
        args.push_back(column.GetValue(record));
    }
    args.push_back(key.GetValue(record));
    std::string text = fmt::format(fmt::runtime(UpdateFormat), sql::QuoteIdentifier(map.TableName()), assignments,
                                   sql::QuoteIdentifier(key.Name()));
    try {
        return ExecuteSql(std::move(text), args);
    } catch (const DatabaseException& e) {
        if (e.ResultCode() == SqliteResultCode::Constraint &&
            SqliteApi::ExtendedErrorCode(handle_) == SqliteApi::NotNullExtendedCode)
            throw RequiredValueException::Create(e, map, record);
        throw;
    }
}

std::int32_t RecordDatabase::DeleteRecord(ConstRecordRef record) {
    if (!record) return 0;
    const RecordTableMap& map = MapType(*record.Description);
    const ColumnMap& key = RequireKey(map, DeleteNoKeyMessage);
    return ExecuteSql(fmt::format(fmt::runtime(DeleteByKeyFormat), sql::QuoteIdentifier(map.TableName()),
                                  sql::QuoteIdentifier(key.Name())),
                      {key.GetValue(record)});
}

std::int32_t RecordDatabase::DeleteByKey(const RecordDescription& recordType, const Value& key) {
    const RecordTableMap& map = MapType(recordType);
    const ColumnMap& keyColumn = RequireKey(map, DeleteNoKeyMessage);
    return ExecuteSql(fmt::format(fmt::runtime(DeleteByKeyFormat), sql::QuoteIdentifier(map.TableName()),
                                  sql::QuoteIdentifier(keyColumn.Name())),
                      {key});
}

std::int32_t RecordDatabase::DeleteAllRecords(const RecordDescription& recordType) {
    const RecordTableMap& map = MapType(recordType);
    return ExecuteSql(fmt::format(fmt::runtime(DeleteAllFormat), sql::QuoteIdentifier(map.TableName())));
}

std::any RecordDatabase::FindByKey(const Value& key, const RecordTableMap& map) {
    for (std::any& record : QueryRecordsLazily(map, map.SelectByKeySql(), {key})) return std::move(record);
    return {};
}

}  // namespace quillmere::mapping
