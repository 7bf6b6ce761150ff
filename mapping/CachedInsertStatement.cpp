#include "mapping/CachedInsertStatement.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include "mapping/ColumnMap.h"
#include "mapping/MappingErrors.h"
#include "mapping/RecordDatabase.h"
#include "mapping/SqlLiterals.h"
#include "mapping/SqlStatement.h"
#include "mapping/TextCompare.h"
#include "mapping/ValueBinder.h"

namespace quillmere::mapping {
namespace {

// The names that read a table's row id, unless a column of the table takes one of them.
constexpr std::string_view RowIdNames[] = {"rowid", "_rowid_", "oid"};
constexpr std::string_view ReadRowIdFormat = "select {0} from {1}";

bool IsZeroNumber(const Value& value) {
    return std::visit(
        [](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_arithmetic_v<V> || std::is_same_v<V, Decimal>)
                return v == V{};
            else return false;
        },
        value);
}

}  // namespace

CachedInsertStatement::CachedInsertStatement(RecordDatabase& database, std::string text)
    : database_(&database), text_(std::move(text)) {}

CachedInsertStatement::CachedInsertStatement(RecordDatabase& database, std::string text,
                                             const std::vector<const ColumnMap*>& columns,
                                             std::optional<GeneratedKey> generatedKey)
    : CachedInsertStatement(database, std::move(text)) {
    generatedKey_ = std::move(generatedKey);
    columns_.reserve(columns.size());
    for (const ColumnMap* column : columns) {
        const PropertyDescriptor::MemberLayout* layout = column->Property().Layout();
        const bool autoNumberKey = column->IsAutoNumber() && column->IsKey();
        columns_.push_back(ColumnSlot{
            column, layout ? *layout : PropertyDescriptor::MemberLayout{}, layout != nullptr, autoNumberKey,
            layout != nullptr && !autoNumberKey && layout->Kind == ValueKind::Text && layout->IsOptional});
    }
}

CachedInsertStatement::~CachedInsertStatement() { Dispose(); }

NativeStatement CachedInsertStatement::PrepareNative() {
    if (!database_->IsOpen()) throw DatabaseException::Create(SqliteResultCode::Error, "The database is not open.");
    return SqliteApi::PrepareStatement(database_->Handle(), text_);
}

void CachedInsertStatement::Prepare() {
    if (database_ == nullptr) throw InvalidOperationError("The insert statement has been released.");
    if (!isPrepared_) {
        // A new preparation of the statement as it steps (KeyIsRowId) is heard of through the
        // connection's authorizer.
        if (generatedKey_) database_->WatchPreparations();
        native_ = PrepareNative();
        isPrepared_ = true;
        parameterCount_ = sqlite3_bind_parameter_count(native_.get());
        key_ = Key::Unknown;
    }
}

bool CachedInsertStatement::LookUpKey() {
    key_ = Key::NotRowId;
    if (!generatedKey_ || !native_) return false;
    // SQLite names the INTEGER PRIMARY KEY as the column that the row id is read from; a table
    // WITHOUT ROWID has no row id to read, and any other key column is never named.
    for (const std::string_view name : RowIdNames) {
        // A key column of that name would be named for itself.
        if (EqualsIgnoringCase(name, generatedKey_->Column)) continue;
        NativeStatement read;
        try {
            read = SqliteApi::PrepareStatement(
                database_->Handle(),
                fmt::format(fmt::runtime(ReadRowIdFormat), name, sql::QuoteIdentifier(generatedKey_->Table)));
        } catch (const DatabaseException&) {
            continue;
        }
        const char* origin = sqlite3_column_origin_name(read.get(), 0);
        if (origin != nullptr && EqualsIgnoringCase(origin, generatedKey_->Column)) {
            key_ = Key::RowId;
            return true;
        }
    }
    return false;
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

void CachedInsertStatement::BindView(std::size_t index, const ValueView& value) {
    SqlStatement::BindValue(native_.get(), static_cast<int>(index + 1), value, database_->DatesAsTicks(),
                            bound_[index]);
}

std::int32_t CachedInsertStatement::RunRecord(ConstRecordRef record, bool zeroKeyIsNull) {
    if (!columns_.empty()) columns_.front().Column->Property().CheckRecord(record);
    BeginViews(columns_.size());
    sqlite3_stmt* statement = native_.get();
    const bool datesAsTicks = database_->DatesAsTicks();
    const char* base = static_cast<const char*>(record.Pointer);
    try {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const ColumnSlot& slot = columns_[i];
            if (slot.OptionalText) {
                const auto& text =
                    *reinterpret_cast<const std::optional<std::string>*>(base + slot.Layout.Offset);
                const int position = static_cast<int>(i + 1);
                if (text)
                    binding::BindText(statement, position, *text, BoundBuffers::KeptByCaller);
                else
                    binding::CheckBinding(sqlite3_bind_null(statement, position), position);
            } else if (slot.AutoNumberKey && zeroKeyIsNull) {
                const ValueView value = slot.Column->ViewValue(record);
                BindView(i, value.Held() && IsZeroNumber(*value.Held()) ? ValueView() : value);
            } else if (slot.InPlace) {
                binding::BindMember(statement, static_cast<int>(i + 1), base + slot.Layout.Offset,
                                    slot.Layout, datesAsTicks, bound_[i]);
            } else {
                BindView(i, slot.Column->ViewValue(record));
            }
        }
    } catch (...) {
        ForgetBindings();
        throw;
    }
    return EndViews(columns_.size());
}

std::int32_t CachedInsertStatement::EndViews(std::size_t count) {
    for (int position = static_cast<int>(count) + 1; position <= parameterCount_; ++position)
        sqlite3_bind_null(native_.get(), position);
    return StepOnce();
}

std::int32_t CachedInsertStatement::StepOnce() {
    sqlite3* handle = database_->Handle();
    database_->steppingInsert_ = this;
    const int result = sqlite3_step(native_.get());
    database_->steppingInsert_ = nullptr;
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
