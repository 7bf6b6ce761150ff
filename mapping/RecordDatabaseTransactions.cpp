// Transactions and savepoints of RecordDatabase, all counted by one depth.

#include <sqlite3.h>

#include <charconv>

#include "mapping/RecordDatabase.h"
#include "mapping/SqlLiterals.h"

namespace quillmere::mapping {
namespace {

constexpr std::string_view BeginTransactionText = "begin transaction";
constexpr std::string_view CommitText = "commit";
constexpr std::string_view RollbackText = "rollback";
constexpr std::string_view SavepointCommandText = "savepoint ";
constexpr std::string_view ReleaseCommandText = "release ";
constexpr std::string_view RollbackToCommandText = "rollback to ";
// A name is prefix, random number, separator, level; the level is found after the only 'D'.
constexpr std::string_view SavepointNamePrefix = "sp";
constexpr std::string_view SavepointNameSeparator = "D";
constexpr char LevelMarker = 'D';
constexpr std::string_view TransactionOpenMessage = "A transaction is already open on this database.";
constexpr std::string_view InvalidSavepointMessage = "The savepoint name is not one of an open savepoint.";
constexpr std::string_view SavepointParameterName = "savepoint";

// The codes after which SQLite may have ended the transaction itself (busy, locked, out of memory,
// read-only, interrupted, I/O error, corrupt, not found, full): rolling back restores agreement.
bool NeedsRollback(SqliteResultCode code) {
    const auto value = static_cast<std::int32_t>(code);
    return value >= static_cast<std::int32_t>(SqliteResultCode::Busy) &&
           value <= static_cast<std::int32_t>(SqliteResultCode::Full);
}

ArgumentError InvalidSavepoint() {
    return ArgumentError(std::string(InvalidSavepointMessage), std::string(SavepointParameterName));
}

}  // namespace

void RecordDatabase::StartTransaction() {
    std::int32_t expected = 0;
    if (!transactionDepth_.compare_exchange_strong(expected, 1))
        throw InvalidOperationError(std::string(TransactionOpenMessage));
    RunOpeningStatement(std::string(BeginTransactionText));
}

void RecordDatabase::RunOpeningStatement(std::string text) {
    try {
        ExecuteSql(text);
    } catch (const DatabaseException& e) {
        if (NeedsRollback(e.ResultCode())) RollbackToSavepoint({}, true);
        throw;
    } catch (...) {
        transactionDepth_.fetch_sub(1);
        throw;
    }
}

std::string RecordDatabase::MarkSavepoint() {
    const std::int32_t level = transactionDepth_.fetch_add(1);
    std::uniform_int_distribution<int> random(0, 0x7FFF - 1);
    const std::string name = std::string(SavepointNamePrefix) + std::to_string(random(savepointRandom_)) +
                             std::string(SavepointNameSeparator) + std::to_string(level);
    RunOpeningStatement(std::string(SavepointCommandText) + sql::QuoteIdentifier(name));
    return name;
}

void RecordDatabase::ReleaseSavepoint(std::string_view savepoint) { ApplySavepointCommand(savepoint, ReleaseCommandText); }

void RecordDatabase::ApplySavepointCommand(std::string_view savepoint, std::string_view command) {
    transactionDepth_.store(OpenSavepointLevel(savepoint), std::memory_order_release);
    RunSavepointStatement(std::string(command) + sql::QuoteIdentifier(savepoint));
}

std::int32_t RecordDatabase::OpenSavepointLevel(std::string_view savepoint) const {
    const std::size_t marker = savepoint.find(LevelMarker);
    if (marker == std::string_view::npos || marker < 2 || savepoint.size() <= marker + 1) throw InvalidSavepoint();
    std::int32_t level = 0;
    const char* first = savepoint.data() + marker + 1;
    const char* last = savepoint.data() + savepoint.size();
    const auto [end, error] = std::from_chars(first, last, level);
    if (error != std::errc() || end != last) throw InvalidSavepoint();
    if (level < 0 || level >= transactionDepth_.load(std::memory_order_relaxed)) throw InvalidSavepoint();
    return level;
}

bool RecordDatabase::SqliteLeftTransaction() const {
    return handle_ != nullptr && sqlite3_get_autocommit(handle_) != 0;
}

void RecordDatabase::RunSavepointStatement(std::string text) {
    try {
        ExecuteSql(std::move(text));
    } catch (...) {
        // A release or rollback-to that failed (busy, say) leaves SQLite's savepoints unknown to the
        // depth: the whole transaction goes, so that both agree again.
        RunOuterRollbackAfterFailure();
        throw;
    }
}

void RecordDatabase::RollbackToSavepoint(std::string_view savepoint, bool swallowErrors) {
    try {
        // After some failures (a full disk, say) SQLite has already rolled the whole transaction
        // back itself: nothing is left to undo, and a rollback statement would only fail and
        // hide the failure that led here.
        if (savepoint.empty()) {
            if (transactionDepth_.exchange(0) > 0 && !SqliteLeftTransaction())
                ExecuteSql(std::string(RollbackText));
            return;
        }
        OpenSavepointLevel(savepoint);  // a name of no open savepoint is refused either way
        if (SqliteLeftTransaction()) {
            transactionDepth_.store(0);
            return;
        }
        ApplySavepointCommand(savepoint, RollbackToCommandText);
        // SQLite keeps a savepoint open after rolling back to it, and an outermost one keeps its
        // transaction open; the depth counts it as closed, so it is released as well.
        RunSavepointStatement(std::string(ReleaseCommandText) + sql::QuoteIdentifier(savepoint));
    } catch (...) {
        if (!swallowErrors) throw;
    }
}

void RecordDatabase::CommitTransaction() {
    if (transactionDepth_.exchange(0) == 0) return;
    try {
        ExecuteSql(std::string(CommitText));
    } catch (...) {
        // A failed commit leaves the transaction open in SQLite while the depth says none is.
        RunOuterRollbackAfterFailure();
        throw;
    }
}

void RecordDatabase::RunAsTransaction(const std::function<void()>& action) {
    try {
        const std::string savepoint = MarkSavepoint();
        action();
        ReleaseSavepoint(savepoint);
    } catch (...) {
        RollbackTransaction();
        throw;
    }
}

void RecordDatabase::OpenInsertScope(InsertScope& scope) {
    try {
        scope.Open.Run(handle_);
    } catch (const DatabaseException& e) {
        if (NeedsRollback(e.ResultCode())) RollbackToSavepoint({}, true);
        throw;
    }
}

void RecordDatabase::CloseInsertScope(InsertScope& scope) {
    try {
        scope.Close.Run(handle_);
    } catch (...) {
        RunOuterRollbackAfterFailure();
        throw;
    }
}

void RecordDatabase::UndoInsertScope(InsertScope& scope) noexcept {
    // SQLite may have rolled the whole transaction back itself: nothing is left to undo.
    if (SqliteLeftTransaction()) {
        transactionDepth_.store(0);
        return;
    }
    try {
        scope.Undo.Run(handle_);
        // SQLite keeps a savepoint open after rolling back to it.
        if (scope.IsSavepoint) scope.Close.Run(handle_);
    } catch (...) {
        RunOuterRollbackAfterFailure();
    }
}

void RecordDatabase::RunOuterRollbackAfterFailure() noexcept {
    transactionDepth_.store(0);
    if (SqliteLeftTransaction()) return;
    try {
        ExecuteSql(std::string(RollbackText));
    } catch (...) {
        // No transaction may be left to roll back; the failure that led here is the one that counts.
    }
}

}  // namespace quillmere::mapping
