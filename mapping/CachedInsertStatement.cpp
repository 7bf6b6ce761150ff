#include "mapping/CachedInsertStatement.h"

#include <sqlite3.h>

#include "mapping/MappingErrors.h"
#include "mapping/RecordDatabase.h"
#include "mapping/SqlStatement.h"

namespace quillmere::mapping {

CachedInsertStatement::CachedInsertStatement(RecordDatabase& database, std::string text)
    : database_(&database), text_(std::move(text)) {}

CachedInsertStatement::~CachedInsertStatement() { Dispose(); }

NativeStatement CachedInsertStatement::PrepareNative() {
    if (!database_->IsOpen()) throw DatabaseException::Create(SqliteResultCode::Error, "The database is not open.");
    return SqliteApi::PrepareStatement(database_->Handle(), text_);
}

void CachedInsertStatement::EnsurePrepared() {
    if (database_ == nullptr) throw InvalidOperationError("The insert statement has been released.");
    if (!isPrepared_) {
        native_ = PrepareNative();
        isPrepared_ = true;
    }
}

void CachedInsertStatement::ForgetBindings() noexcept {
    sqlite3_clear_bindings(native_.get());
    bound_.clear();
    boundInPlace_ = false;
}

std::int32_t CachedInsertStatement::Run(std::vector<Value> values) {
    EnsurePrepared();
    // Positions a run of views bound in place may point into records that are gone.
    if (boundInPlace_) ForgetBindings();
    // Positions beyond this run's values keep their earlier values, which must live as long as they
    // are bound: they move into the new array and are bound again from there.
    for (std::size_t i = values.size(); i < bound_.size(); ++i) values.push_back(std::move(bound_[i]));
    bound_ = std::move(values);
    const bool datesAsTicks = database_->DatesAsTicks();
    try {
        for (std::size_t i = 0; i < bound_.size(); ++i) {
            SqlStatement::ConvertToBoundForm(bound_[i], datesAsTicks);
            SqlStatement::BindValue(native_.get(), static_cast<int>(i + 1), bound_[i], datesAsTicks,
                                    BoundBuffers::KeptByCaller);
        }
    } catch (...) {
        // A refused value (a NaN, say) leaves later positions pointing into values that are gone.
        ForgetBindings();
        throw;
    }
    return StepOnce();
}

void CachedInsertStatement::BeginViews(std::size_t count) {
    EnsurePrepared();
    // The kept forms stay where they are from one record to the next, so that a date-time's text is
    // written into the buffer of the one before.
    if (bound_.size() < count) bound_.resize(count);
    boundInPlace_ = true;
}

void CachedInsertStatement::BindView(std::size_t index, const ValueView& value) {
    SqlStatement::BindValue(native_.get(), static_cast<int>(index + 1), value, database_->DatesAsTicks(),
                            bound_[index]);
}

std::int32_t CachedInsertStatement::EndViews(std::size_t count) {
    const int positions = sqlite3_bind_parameter_count(native_.get());
    for (int position = static_cast<int>(count) + 1; position <= positions; ++position)
        sqlite3_bind_null(native_.get(), position);
    return StepOnce();
}

std::int32_t CachedInsertStatement::StepOnce() {
    sqlite3* handle = database_->Handle();
    const int result = sqlite3_step(native_.get());
    if (result == SQLITE_DONE) {
        const std::int32_t count = sqlite3_changes(handle);
        sqlite3_reset(native_.get());
        return count;
    }
    SqliteApi::ThrowStepFailure(handle, native_.get(), result);
}

void CachedInsertStatement::Dispose() noexcept {
    native_.reset();
    bound_.clear();
    boundInPlace_ = false;
    database_ = nullptr;
}

}  // namespace quillmere::mapping
