#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mapping/RecordDescription.h"
#include "mapping/SqliteApi.h"
#include "mapping/Value.h"

namespace quillmere::mapping {

class ColumnMap;
class RecordDatabase;

// The prepared insert statement of one table map: prepared on its first run, then only bound,
// stepped and reset, so a run of inserts prepares once. Released by Dispose or destruction.
class CachedInsertStatement {
public:
    // The table of an insert and its auto-number key column, whose value each new row gets.
    struct GeneratedKey {
        std::string Table;
        std::string Column;
    };

    CachedInsertStatement(RecordDatabase& database, std::string text);
    // With the columns whose values fill its parameters, in their order (for RunRecord), and the
    // key that its rows get (for KeyIsRowId).
    CachedInsertStatement(RecordDatabase& database, std::string text,
                          const std::vector<const ColumnMap*>& columns,
                          std::optional<GeneratedKey> generatedKey = std::nullopt);
    virtual ~CachedInsertStatement();
    CachedInsertStatement(const CachedInsertStatement&) = delete;
    CachedInsertStatement& operator=(const CachedInsertStatement&) = delete;

    RecordDatabase* Database() const { return database_; }
    const std::string& Text() const { return text_; }
    bool IsPrepared() const { return isPrepared_; }
    bool HoldsNativeStatement() const { return static_cast<bool>(native_); }

    // Binds value i at position i + 1, steps once and resets; returns the rows inserted. A position
    // that `values` does not reach keeps the value bound before (NULL after a run whose binding
    // failed, and after a run of views). The statement keeps the values it has bound, in their bound
    // form (SqlStatement::ConvertToBoundForm), so SQLite reads their texts and byte arrays in place
    // instead of copying them.
    // Failures: those of SqlStatement::BindValue before anything runs; DatabaseException (SQLite's
    // message for code 1, the code's name otherwise) or RequiredValueException without columns for a
    // NOT NULL violation. The statement stays usable.
    std::int32_t Run(std::vector<Value> values);
    // The same with views, the view of position i + 1 given by `viewAt(i)` for i below `count` (the
    // values of one record, as an insert reads them, without an array of them): the texts and byte
    // arrays they refer to are bound where they lie, so they must stay alive and unchanged until the
    // call returns; only the texts of other values (a date-time's) are kept by the statement. A
    // position beyond `count` is NULL. Failures: those of `viewAt`, and as above.
    template <class ViewAt>
    std::int32_t RunViews(std::size_t count, ViewAt viewAt) {
        BeginViews(count);
        try {
            for (std::size_t i = 0; i < count; ++i) BindView(i, viewAt(i));
        } catch (...) {
            ForgetBindings();
            throw;
        }
        return EndViews(count);
    }
    // The same with the values of `record` in the statement's columns, each read where the record
    // holds it (a data member without a call, PropertyDescriptor::Layout). With `zeroKeyIsNull`, an
    // auto-number key holding zero is bound as NULL: it means a record not yet stored, never row 0.
    // ArgumentError for a record of another type than the columns'.
    std::int32_t RunRecord(ConstRecordRef record, bool zeroKeyIsNull);

    // Whether the rows of this insert get their generated key as their row id, so that the key of
    // the row the last run inserted is the connection's last inserted row id: the key column is the
    // INTEGER PRIMARY KEY of a table with row ids. Not for a table WITHOUT ROWID nor for a key column
    // that is not the row id ("int primary key", say), whose row holds what the column's default
    // gives; false as well without a generated key. Looked up in the schema after each preparation,
    // SQLite's own after a schema change included: call it after a run.
    bool KeyIsRowId() { return key_ == Key::RowId || (key_ == Key::Unknown && LookUpKey()); }
    // Called when SQLite prepares the statement anew as it steps (the schema changed): the key is
    // looked up again.
    void ForgetKey() noexcept { key_ = Key::Unknown; }

    // Finalizes the native statement, lets go of the bound values and of the database; a second call
    // does nothing.
    void Dispose() noexcept;

protected:
    virtual NativeStatement PrepareNative();

private:
    // Prepares on the first run; InvalidOperationError once released.
    void EnsurePrepared() {
        if (!isPrepared_ || database_ == nullptr) Prepare();
    }
    void Prepare();
    // Steps the bound statement once and resets it; the count or the failure of Run.
    std::int32_t StepOnce();
    // After a binding failed, no position may point into values that are gone.
    void ForgetBindings() noexcept;
    // The steps of RunViews around the binding: prepare and make room for `count` kept forms; bind
    // NULL beyond `count` and run.
    void BeginViews(std::size_t count) {
        EnsurePrepared();
        // The kept forms stay where they are from one record to the next, so that a date-time's text
        // is written into the buffer of the one before.
        if (bound_.size() < count) bound_.resize(count);
        boundInPlace_ = true;
    }
    void BindView(std::size_t index, const ValueView& value);
    std::int32_t EndViews(std::size_t count);
    // Sets and returns KeyIsRowId's answer; for a generated key, asks SQLite which column `select
    // rowid` reads from the table.
    bool LookUpKey();

    // How RunRecord reads each column: where its data member lies, or (no layout) through its view.
    struct ColumnSlot {
        const ColumnMap* Column;
        PropertyDescriptor::MemberLayout Layout;
        bool InPlace;
        bool AutoNumberKey;
        // A std::optional<std::string> member, the most common column, bound without the dispatch.
        bool OptionalText;
    };

    RecordDatabase* database_;
    std::string text_;
    std::vector<ColumnSlot> columns_;
    bool isPrepared_ = false;
    int parameterCount_ = 0;
    // The value bound at each position (position - 1), or its bound form; declared before the
    // native statement, which refers to them, so that they outlive it.
    std::vector<Value> bound_;
    // Some position refers to a text or byte array of a record (a run of views), which may be gone.
    bool boundInPlace_ = false;
    std::optional<GeneratedKey> generatedKey_;
    // KeyIsRowId's answer; unknown until looked up after the statement was last prepared.
    enum class Key : std::uint8_t { Unknown, RowId, NotRowId };
    Key key_ = Key::Unknown;
    NativeStatement native_;
};

}  // namespace quillmere::mapping
