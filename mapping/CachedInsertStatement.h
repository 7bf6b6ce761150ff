#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mapping/SqliteApi.h"
#include "mapping/Value.h"

namespace quillmere::mapping {

class RecordDatabase;

// The prepared insert statement of one table map: prepared on its first run, then only bound,
// stepped and reset, so a run of inserts prepares once. Released by Dispose or destruction.
class CachedInsertStatement {
public:
    CachedInsertStatement(RecordDatabase& database, std::string text);
    virtual ~CachedInsertStatement();
    CachedInsertStatement(const CachedInsertStatement&) = delete;
    CachedInsertStatement& operator=(const CachedInsertStatement&) = delete;

    RecordDatabase* Database() const { return database_; }
    const std::string& Text() const { return text_; }
    bool IsPrepared() const { return isPrepared_; }
    bool HoldsNativeStatement() const { return static_cast<bool>(native_); }

    // Binds value i at position i + 1, steps once and resets; returns the rows inserted. A position
    // that `values` does not reach keeps the value bound before (NULL after a run whose binding
    // failed). The statement keeps the values it has bound, in their bound form
    // (SqlStatement::ConvertToBoundForm), so SQLite reads their texts and byte arrays in place
    // instead of copying them.
    // Failures: those of SqlStatement::BindValue before anything runs; DatabaseException (SQLite's
    // message for code 1, the code's name otherwise) or RequiredValueException without columns for a
    // NOT NULL violation. The statement stays usable.
    std::int32_t Run(std::vector<Value> values);

    // Finalizes the native statement, lets go of the bound values and of the database; a second call
    // does nothing.
    void Dispose() noexcept;

protected:
    virtual NativeStatement PrepareNative();

private:
    RecordDatabase* database_;
    std::string text_;
    bool isPrepared_ = false;
    // The value bound at each position (position - 1); declared before the native statement, which
    // refers to them, so that they outlive it.
    std::vector<Value> bound_;
    NativeStatement native_;
};

}  // namespace quillmere::mapping
