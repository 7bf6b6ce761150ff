#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mapping/ColumnMap.h"
#include "mapping/ExistingColumn.h"
#include "mapping/MappingErrors.h"
#include "mapping/MappingMarks.h"
#include "mapping/PreparedCommand.h"
#include "mapping/QueryExpression.h"
#include "mapping/RecordDescription.h"
#include "mapping/RecordQuery.h"
#include "mapping/RecordTableMap.h"
#include "mapping/SqlStatement.h"
#include "mapping/Value.h"
#include "mapping/ValueTypes.h"

namespace quillmere::mapping {

class CachedInsertStatement;

// One open SQLite database file: owns the connection, keeps the table maps built for record types,
// carries the connection's settings and the transaction depth. Closes deterministically
// (CloseDatabase, Dispose) or when destroyed; the destructor never throws. Neither copyable nor
// movable: maps, statements and sequences refer to it. Used by one thread at a time.
//
// A record type is given either as a type parameter T (a DescribedRecord) or at run time as its
// RecordDescription; records are given by reference (RecordRef), so generated keys land in the
// caller's object.
class RecordDatabase {
public:
    // Read-write, created when missing.
    static constexpr std::int32_t DefaultOpenFlags = 6;

    // Opens or creates the file. ArgumentError for an empty path; DatabaseException (the code, a
    // message with the path and the code's name) when SQLite cannot open it.
    RecordDatabase(std::string path, bool datesAsTicks);
    RecordDatabase(std::string path, std::int32_t openFlags, bool datesAsTicks);
    virtual ~RecordDatabase();
    RecordDatabase(const RecordDatabase&) = delete;
    RecordDatabase& operator=(const RecordDatabase&) = delete;

    // ---- Connection and settings ----
    // SQL may run on the connection directly. The layer keeps the connection's authorizer for itself
    // (from the first insert into a table with an auto-number key on).
    sqlite3* Handle() const { return handle_; }
    const std::string& FilePath() const { return filePath_; }
    void SetFilePath(std::string path) { filePath_ = std::move(path); }
    bool IsOpen() const { return isOpen_; }
    // How long SQLite waits on a locked database; 100 ms after construction.
    TimeSpan LockWaitTimeout() const { return lockWaitTimeout_; }
    // Stores the value and, while a connection exists, passes its whole milliseconds to SQLite.
    void SetLockWaitTimeout(TimeSpan timeout);
    // Total milliseconds of the statements timed while MeasureTime is on.
    std::int64_t ElapsedMilliseconds() const { return elapsedMilliseconds_; }
    bool MeasureTime() const { return measureTime_; }
    void SetMeasureTime(bool on) { measureTime_ = on; }
    // Read before each statement runs; changes nothing.
    bool LogSql() const { return logSql_; }
    void SetLogSql(bool on) { logSql_ = on; }
    // Date-times stored as 64-bit ticks (true) or as text (false).
    bool DatesAsTicks() const { return datesAsTicks_; }
    void SetDatesAsTicks(bool on) { datesAsTicks_ = on; }

    // The map of a record type, built on the first request (with that request's options) and kept.
    RecordTableMap& MapType(const RecordDescription& recordType, MappingOptions options = MappingOptions::None);
    template <DescribedRecord T>
    RecordTableMap& MapType(MappingOptions options = MappingOptions::None) {
        return MapType(T::Describe(), options);
    }
    // The maps of the record types whose table was ensured on this connection, in that order.
    std::vector<const RecordTableMap*> LoadedTableMaps() const;

    // Whether closing folds a -wal into the file (SQLite's default) or leaves both as they are, for
    // a file that must not change any more; applies to a close from now on.
    void SetCheckpointOnClose(bool on);
    // Switches SQLite's extension loading; DatabaseException when SQLite refuses.
    void EnableExtensionLoading(bool on);
    // Finalizes every statement the layer holds (cached inserts, open lazy sequences), then closes the
    // connection. DatabaseException when SQLite fails to close (a statement prepared outside the
    // layer is still open); the object is closed all the same, and SQLite closes the connection when
    // that last statement is finalized. A closed database cannot be opened again; a second close
    // does nothing.
    void CloseDatabase();
    void Dispose() { DisposeCore(true); }

    // The text's UTF-8 bytes followed by one zero byte.
    static Bytes ToUtf8Z(std::string_view text);
    // The column's declaration with this database's DatesAsTicks.
    std::string ColumnDeclarationOf(const ColumnMap& column) const;

    // ---- Statements by SQL text (args are bound by position, in order) ----
    virtual std::shared_ptr<SqlStatement> NewStatement();
    // DatabaseException (code 1) when the database is not open.
    std::shared_ptr<SqlStatement> BuildStatement(std::string sql, const std::vector<Value>& args = {});
    // Rows changed.
    std::int32_t ExecuteSql(std::string sql, const std::vector<Value>& args = {});
    template <MappableValueType T>
    T ExecuteSqlScalar(std::string sql, const std::vector<Value>& args = {}) {
        return FromValue<T>(ExecuteSqlScalarValue(std::move(sql), ValueTypeOf<T>(), args));
    }
    Value ExecuteSqlScalarValue(std::string sql, const ValueTypeInfo& requested, const std::vector<Value>& args = {});
    template <DescribedRecord T>
    std::vector<T> QueryRecords(std::string sql, const std::vector<Value>& args = {}) {
        return BuildStatement(std::move(sql), args)->template ReadRecords<T>();
    }
    template <DescribedRecord T>
    LazyRecordSequence<T> QueryRecordsLazily(std::string sql, const std::vector<Value>& args = {}) {
        return BuildStatement(std::move(sql), args)->template ReadRecordsLazily<T>();
    }
    // Records of the map's type, each inside a std::any.
    std::vector<std::any> QueryRecords(const RecordTableMap& map, std::string sql, const std::vector<Value>& args = {});
    LazyRecordSequence<std::any> QueryRecordsLazily(const RecordTableMap& map, std::string sql,
                                                    const std::vector<Value>& args = {});

    // ---- Schema ----
    // Creates the table when missing, adds the columns it lacks, creates the indexes the marks ask
    // for. Returns the create statement's result plus the index statements' results.
    std::int32_t EnsureTable(const RecordDescription& recordType, MappingOptions options = MappingOptions::None);
    template <DescribedRecord T>
    std::int32_t EnsureTable(MappingOptions options = MappingOptions::None) {
        return EnsureTable(T::Describe(), options);
    }
    // Creates the index when missing; all names are quoted. (Pass a list as std::vector<std::string>{...}.)
    std::int32_t EnsureIndex(std::string_view indexName, std::string_view tableName,
                             const std::vector<std::string>& columnNames, bool unique);
    std::int32_t EnsureIndex(std::string_view indexName, std::string_view tableName, std::string_view columnName,
                             bool unique);
    // Index named table + "_" + column.
    std::int32_t EnsureIndex(std::string_view tableName, std::string_view columnName, bool unique);
    // Index named table + "_" + the columns joined with "_".
    std::int32_t EnsureIndex(std::string_view tableName, const std::vector<std::string>& columnNames, bool unique);
    // Index on the column of the property that `selector` (a Function of T whose body is a member of
    // T, possibly inside a Convert) selects. ArgumentError when it selects no mapped property.
    template <DescribedRecord T>
    std::int32_t EnsureIndex(const ExpressionPtr& selector, bool unique) {
        return EnsureIndex(T::Describe(), selector, unique);
    }
    std::int32_t EnsureIndex(const RecordDescription& recordType, const ExpressionPtr& selector, bool unique);
    // The table's existing columns in SQLite's order; empty for a missing table.
    std::vector<ExistingColumn> ReadTableColumns(std::string_view tableName);
    // Adds the map's columns that the table lacks (names compared ignoring case).
    void AddMissingColumns(const RecordTableMap& map);
    template <DescribedRecord T>
    std::int32_t DropRecordTable() {
        return DropRecordTable(T::Describe());
    }
    std::int32_t DropRecordTable(const RecordDescription& recordType);

    // ---- Record writes and key look-ups ----
    // A new typed query over T's table.
    template <DescribedRecord T>
    RecordQuery<T> RecordsOf() {
        return RecordQuery<T>(*this);
    }
    // The first record of T that matches the predicate; InvalidOperationError when none does.
    template <DescribedRecord T>
    T GetFirstMatch(const ExpressionPtr& predicate) {
        return RecordsOf<T>().Matching(predicate).FirstRow();
    }
    template <DescribedRecord T>
    std::optional<T> FindFirstMatch(const ExpressionPtr& predicate) {
        return RecordsOf<T>().Matching(predicate).FirstRowOrDefault();
    }
    // The worker of every insert; returns the rows inserted (0 for no record). An auto-GUID key
    // holding the empty GUID gets a fresh one; an auto-number key receives the new row id when a row
    // was inserted, once the insert is final. A row id outside the key type's range is refused with
    // ArgumentError and the insert undone. NOT NULL failures become RequiredValueException listing
    // the missing columns. A failed insert leaves the record as it was.
    std::int32_t InsertRecord(RecordRef record, std::string_view modifier,
                              const RecordDescription& recordType) {
        return InsertOne(record, modifier, recordType, nullptr);
    }
    std::int32_t InsertRecord(RecordRef record, const RecordDescription& recordType) {
        return InsertRecord(record, {}, recordType);
    }
    template <DescribedRecord T>
    std::int32_t InsertRecord(T& record) {
        return InsertRecord(RecordRef(record), {}, T::Describe());
    }
    template <DescribedRecord T>
    std::int32_t InsertRecord(T& record, std::string_view modifier) {
        return InsertRecord(RecordRef(record), modifier, T::Describe());
    }
    std::int32_t UpsertRecord(RecordRef record, const RecordDescription& recordType);
    template <DescribedRecord T>
    std::int32_t UpsertRecord(T& record) {
        return UpsertRecord(RecordRef(record), T::Describe());
    }
    // All records in one savepoint; a failure rolls back every row of the call and passes on, and
    // leaves every record as it was: the generated keys are written once all rows are in.
    template <class Range>
    std::int32_t InsertMany(Range&& records) {
        return InsertAll(records, {}, ElementOf<Range>::Describe());
    }
    template <class Range>
    std::int32_t InsertMany(Range&& records, std::string_view modifier) {
        return InsertAll(records, modifier, ElementOf<Range>::Describe());
    }
    template <class Range>
    std::int32_t InsertMany(Range&& records, const RecordDescription& recordType) {
        return InsertAll(records, {}, recordType);
    }
    // Records of T made one at a time, each inserted as it is made, so that none has to be held
    // before or after its insert: `walk` is called once with a function that inserts one record,
    // and calls it with each record in turn (it may hand the same object refilled). One savepoint
    // as above: a failed insert, or a walk that throws, rolls back every row of the call and passes
    // on. Unlike the forms above, each record gets its generated key as its insert is made (the walk
    // may refill it next), and keeps it when a later failure rolls the rows back.
    template <DescribedRecord T, class Walk>
        requires std::invocable<Walk&, const std::function<void(T&)>&>
    std::int32_t InsertMany(Walk&& walk) {
        std::int32_t count = 0;
        RunAsTransaction([&] {
            const RecordDescription& type = T::Describe();
            InsertTarget kept;
            const std::function<void(T&)> insert = [&](T& record) {
                count += InsertOne(RecordRef(type, std::addressof(record)), {}, type, nullptr, &kept);
            };
            walk(insert);
        });
        return count;
    }
    // Updates the row with the record's key; NotSupportedError for a type without key column.
    std::int32_t UpdateRecord(ConstRecordRef record, const RecordDescription& recordType);
    template <DescribedRecord T>
    std::int32_t UpdateRecord(const T& record) {
        return UpdateRecord(ConstRecordRef(record), T::Describe());
    }
    template <class Range>
    std::int32_t UpdateMany(Range&& records) {
        return SumInTransaction(records, [this](const auto& record) { return UpdateRecord(record); });
    }
    // Deletes by the record's key; NotSupportedError for a type without key column.
    std::int32_t DeleteRecord(ConstRecordRef record);
    template <DescribedRecord T>
    std::int32_t DeleteByKey(const Value& key) {
        return DeleteByKey(T::Describe(), key);
    }
    std::int32_t DeleteByKey(const RecordDescription& recordType, const Value& key);
    template <DescribedRecord T>
    std::int32_t DeleteAllRecords() {
        return DeleteAllRecords(T::Describe());
    }
    std::int32_t DeleteAllRecords(const RecordDescription& recordType);
    // The record with that key; InvalidOperationError when there is none.
    template <DescribedRecord T>
    T GetByKey(const Value& key) {
        auto found = FindByKey<T>(key);
        if (!found) ThrowNoRecord();
        return std::move(*found);
    }
    template <DescribedRecord T>
    std::optional<T> FindByKey(const Value& key) {
        for (T& record : QueryRecordsLazily<T>(MapType<T>().SelectByKeySql(), {key})) return std::move(record);
        return std::nullopt;
    }
    // The record (of the map's type) with that key; an empty std::any when there is none.
    std::any FindByKey(const Value& key, const RecordTableMap& map);

    // ---- Transactions and savepoints ----
    std::int32_t TransactionDepth() const { return transactionDepth_.load(); }
    bool InTransaction() const { return transactionDepth_.load(std::memory_order_relaxed) > 0; }
    // Begins the explicit transaction; InvalidOperationError when one is already open.
    void StartTransaction();
    // Opens a savepoint one level deeper and returns its name.
    std::string MarkSavepoint();
    void ReleaseSavepoint(std::string_view savepoint);
    void RollbackToSavepoint(std::string_view savepoint) { RollbackToSavepoint(savepoint, false); }
    // Undoes the work since the savepoint and closes it (the depth becomes its level). An empty name
    // rolls the whole transaction back. When SQLite has already rolled the transaction back itself
    // (after a full disk, say), no statement runs and the depth becomes 0.
    void RollbackToSavepoint(std::string_view savepoint, bool swallowErrors);
    void RollbackTransaction() { RollbackToSavepoint({}, false); }
    void CommitTransaction();
    // Runs the action inside a savepoint; when anything fails, rolls everything open back and
    // rethrows the very exception caught.
    void RunAsTransaction(const std::function<void()>& action);
    // Sets the depth to the savepoint's level and runs `command` + the quoted name. ArgumentError
    // for a name that does not parse or whose level is not below the depth.
    void ApplySavepointCommand(std::string_view savepoint, std::string_view command);

protected:
    // Closes the database, whatever `disposing` says.
    virtual void DisposeCore(bool disposing);
    // With false, every insert of a key that may not hold the row id runs in a savepoint of its
    // own, as the first of a run does: for tests that compare both ways.
    void SetInsertShortcuts(bool on) { insertShortcuts_ = on; }

private:
    friend class LazyRowReader;
    // Forgets the next row id before it runs anything.
    friend class SqlStatement;
    // Tells which insert it steps (steppingInsert_), and has preparations watched for one of a
    // generated key.
    friend class CachedInsertStatement;
    void RegisterReader(LazyRowReader& reader);
    void UnregisterReader(LazyRowReader& reader) noexcept;

    template <class Range, class Insert>
    std::int32_t SumInTransaction(Range& records, Insert insert) {
        std::int32_t count = 0;
        RunAsTransaction([&] {
            for (auto& record : records) count += insert(record);
        });
        return count;
    }
    [[noreturn]] static void ThrowNoRecord();

    template <class Range>
    using ElementOf = std::remove_cvref_t<std::ranges::range_reference_t<Range>>;

    // Where the inserts of a record type go: its map, the map's insert statement for the modifier,
    // and what the modifier and the key ask of each insert.
    struct InsertTarget {
        const RecordDescription* Type = nullptr;
        RecordTableMap* Map = nullptr;
        CachedInsertStatement* Statement = nullptr;
        bool Upsert = false;
        // RecordTableMap::KeyHoldsEveryRowId.
        bool KeyHoldsEveryRowId = true;
        // The key is an auto-GUID: the property that holds it.
        const PropertyDescriptor* GuidKey = nullptr;
    };
    InsertTarget TargetOf(const RecordDescription& recordType, std::string_view modifier);

    // What the inserts of one InsertMany leave to do once all rows are in (write the generated
    // keys), or to undo when one fails (take back the GUIDs made for the records).
    struct InsertBatch {
        struct Key {
            RecordRef Record;
            const RecordTableMap* Map;
            std::int64_t RowId;
        };
        struct MadeGuid {
            RecordRef Record;
            const PropertyDescriptor* Property;
            Value Before;
        };
        std::vector<Key> Keys;
        std::vector<MadeGuid> Guids;
        std::int32_t Count = 0;
        // The number of records when the range knows it, so that the keys are kept without regrowing.
        std::size_t Expected = 0;
        // The target of the record type inserted last, found again for the next record of that type.
        InsertTarget Target;
    };
    template <class Range>
    std::int32_t InsertAll(Range& records, std::string_view modifier, const RecordDescription& recordType) {
        InsertBatch batch;
        if constexpr (std::ranges::sized_range<Range>) batch.Expected = std::ranges::size(records);
        RunInsertBatch(batch, [&] {
            using Element = ElementOf<Range>;
            if constexpr (DescribedRecord<Element>) {
                // What RecordRef(record) makes, with the description looked up once.
                const RecordDescription& own = Element::Describe();
                for (Element& record : records)
                    batch.Count +=
                        InsertOne(RecordRef(own, std::addressof(record)), modifier, recordType, &batch);
            } else {
                for (auto& record : records)
                    batch.Count += InsertOne(RecordRef(record), modifier, recordType, &batch);
            }
        });
        return batch.Count;
    }
    // Runs the batch's inserts in one savepoint, then writes their keys; when anything fails, the
    // records get back what the inserts changed in them before the failure passes on.
    void RunInsertBatch(InsertBatch& batch, const std::function<void()>& inserts);
    // Inserts one record. Alone (no batch), the record gets its key once the insert is final; in a
    // batch, the batch keeps the key and what to undo, and a refused key is left to the batch's
    // rollback. `kept` (or the batch's) holds the target found for an earlier record of the same call.
    std::int32_t InsertOne(RecordRef record, std::string_view modifier, const RecordDescription& recordType,
                           InsertBatch* batch, InsertTarget* kept = nullptr);
    // The rows an insert added and, when the map has an auto-number key and a row was added, its id.
    struct InsertedRow {
        std::int32_t Count = 0;
        std::optional<std::int64_t> RowId;
    };
    // Runs the target's insert statement with the record's values (all columns for an upsert).
    InsertedRow RunInsert(const InsertTarget& target, RecordRef record);
    // The same for a key that may not hold the row id: inside a transaction or savepoint of its own,
    // undone when the row id does not fit the key, unless the row id is known to fit (NextRowId).
    InsertedRow RunInsertCheckingKey(const InsertTarget& target, RecordRef record);
    // The row id SQLite hands out next for the table of `Map`, learnt from the last insert of a
    // generated row id: it is that row id + 1 (SQLite takes the largest row id, or the table's
    // sequence, + 1, and both are the row just inserted) as long as nothing else changed the table.
    // Forgotten when the connection counts another change (sqlite3_total_changes64), runs a statement
    // by SQL text, or leaves the transaction: the insert that follows skips its savepoint on the
    // prediction. What the layer cannot see (a rollback to a savepoint run on the handle, another
    // connection's rows between a commit and a begin run there) may still hand out another row id:
    // the insert's row is then taken back when its key cannot hold the id (UndoUnforeseenRow), so
    // that the insert ends as in a savepoint. That takes a table on which an insert does nothing but
    // add its row, which a look at the schema shows (VerifyNextRowId), and a schema unchanged since:
    // the insert runs only as prepared (refusePreparations_), since SQLite prepares a statement anew
    // after the schema changed. A run of inserts in one transaction thus pays the scope of RunInsertCheckingKey
    // only for its first row, and its second one the look.
    struct NextRowId {
        // Whether the table was seen to hand out the learnt id, and to take nothing but its row from
        // an insert: a table whose largest row id is the largest possible one hands out random ids,
        // and a trigger may add rows before the new row gets its id.
        enum class Trust { Unknown, Verified, Refuted };
        const RecordTableMap* Map = nullptr;
        std::int64_t RowId = 0;
        std::int64_t TotalChanges = 0;
        Trust Trusted = Trust::Unknown;
    };
    void ForgetNextRowId() noexcept { nextRowId_.Map = nullptr; }
    // Whether the insert into the map's table will get a row id that its key holds; may verify the
    // learnt id first.
    bool NextRowIdFits(const RecordTableMap& map);
    // Whether the table's largest row id is the one learnt from and DeleteUndoesInsert holds.
    bool VerifyNextRowId(const RecordTableMap& map);
    // Whether deleting an inserted row of the map's table takes back all its insert did: no trigger
    // is on the table and no view has its name, in any schema of the connection; the table replaces
    // no row on a conflict and is not virtual; and no foreign key that SQLite enforces refers to it.
    bool DeleteUndoesInsert(const RecordTableMap& map);
    // Takes back the row `rowId` that an insert without a savepoint added, begun when the connection
    // had counted `changesBefore` changes: a delete of that row, and its table's sequence set back,
    // where that is all the insert did; else (it cannot be, but a row must never stay) the whole
    // transaction is rolled back.
    void UndoUnforeseenRow(const InsertTarget& target, std::int64_t rowId, std::int64_t changesBefore) noexcept;
    // Learns the next row id from an insert that began when the connection had counted
    // `changesBefore` changes; an insert that may have set the row id itself (an upsert) or that
    // changed more than its row (a trigger) teaches nothing. `trust` is what the table was seen to do.
    void LearnNextRowId(const InsertTarget& target, std::int64_t changesBefore, const InsertedRow& row,
                        NextRowId::Trust trust);
    // Sets the connection's authorizer (AuthorizePreparation), for the inserts of generated keys; it
    // costs every later preparation a little, and setting it makes SQLite prepare the statements
    // prepared before anew.
    void WatchPreparations();
    // The connection's authorizer. A statement prepared while an insert steps is that insert,
    // prepared anew by SQLite as the schema changed: it is told so, and refused while
    // `refusePreparations_` is set, so that the step fails with DatabaseException (Auth) having run
    // nothing.
    static int AuthorizePreparation(void* database, int action, const char*, const char*, const char*,
                                    const char*) noexcept;
    // What RunInsertCheckingKey runs in: a transaction of its own when the insert would commit by
    // itself, else a savepoint of its own. Its statements are prepared on first use and kept, as such
    // an insert runs them for every row.
    struct InsertScope {
        PreparedCommand Open;
        PreparedCommand Close;
        // Undoes the work; a savepoint then still needs to be closed.
        PreparedCommand Undo;
        bool IsSavepoint;
    };
    // The scope is not counted in the depth, since the insert closes it before it returns; its
    // failures are handled as those of the transactions and savepoints that are.
    void OpenInsertScope(InsertScope& scope);
    void CloseInsertScope(InsertScope& scope);
    // Undoes the insert's work and closes the scope; errors are dropped.
    void UndoInsertScope(InsertScope& scope) noexcept;
    // Runs the statement that opens a level the depth already counts; when it fails, the count is
    // undone (by a rollback where SQLite may have ended the transaction itself) and the failure passed on.
    void RunOpeningStatement(std::string text);
    void RunSavepointStatement(std::string text);
    void RunOuterRollbackAfterFailure() noexcept;
    // The level of an open savepoint's name; ArgumentError for a name that does not parse or whose
    // level is not below the depth.
    std::int32_t OpenSavepointLevel(std::string_view savepoint) const;
    // True when the depth may count levels that SQLite no longer has: SQLite is out of any
    // transaction, having rolled back on its own after a failure.
    bool SqliteLeftTransaction() const;

    std::unordered_map<std::type_index, std::unique_ptr<RecordTableMap>> tableMapCache_;
    // The map found last and its type: runs of inserts and reads ask for one map again and again,
    // and the cache's hash reads the whole type name each time.
    std::optional<std::type_index> lastMappedType_;
    RecordTableMap* lastMap_ = nullptr;
    std::vector<RecordTableMap*> ensuredTableMaps_;
    std::unordered_set<LazyRowReader*> openReaders_;
    std::minstd_rand savepointRandom_;
    InsertScope insertTransaction_{PreparedCommand("begin"), PreparedCommand("commit"),
                                   PreparedCommand("rollback"), false};
    InsertScope insertSavepoint_{PreparedCommand("savepoint own_insert"),
                                 PreparedCommand("release own_insert"),
                                 PreparedCommand("rollback to own_insert"), true};
    NextRowId nextRowId_;
    bool insertShortcuts_ = true;
    bool watchingPreparations_ = false;
    CachedInsertStatement* steppingInsert_ = nullptr;
    bool refusePreparations_ = false;
    std::string filePath_;
    bool isOpen_ = false;
    TimeSpan lockWaitTimeout_;
    std::int64_t elapsedMilliseconds_ = 0;
    std::atomic<std::int32_t> transactionDepth_{0};
    sqlite3* handle_ = nullptr;
    bool measureTime_ = false;
    bool logSql_ = false;
    bool datesAsTicks_ = false;
};

}  // namespace quillmere::mapping
