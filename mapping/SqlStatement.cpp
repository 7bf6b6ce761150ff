/*
 * Runs one SQL text with its arguments on a database and turns SQLite columns into values and
 * records. RunNonQuery, ReadScalarValue and LazyRowReader call LogSql and then PrepareNative,
 * which demands an open connection, compiles the text and binds the arguments. LazyRowReader does
 * so at its first Step, matches the result columns to members once, and then alternates Step and
 * ReadRow until Finish releases the native statement. While it runs it is registered with the
 * database, so that the run can be ended from there through Abandon. Dates are bound and read by
 * the database's DatesAsTicks setting, which has to be the same for writing and reading.
 */
#include "mapping/SqlStatement.h"

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "mapping/MappingErrors.h"
#include "mapping/MemberReader.h"
#include "mapping/RecordDatabase.h"
#include "mapping/RecordTableMap.h"
#include "mapping/ValueBinder.h"

namespace quillmere::mapping {
namespace {

using binding::BindDateText;
using binding::ValueBinder;

constexpr std::string_view DatabaseNotOpenMessage = "The database is not open.";
constexpr std::string_view UnsupportedReadTypeMessage = "A column cannot be read as this type: ";
constexpr std::string_view ArgumentLineFormat = "  {0}: {1}";
constexpr std::string_view LineSeparator = "\n";

// Merges several lambdas into one visitor for std::visit. Where a plain lambda and a generic one
// match equally well, overload resolution takes the plain one, so the generic lambda serves only
// the alternatives without a lambda of their own.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

NotSupportedError UnsupportedRead(const ValueTypeInfo& requested) {
    return NotSupportedError(std::string(UnsupportedReadTypeMessage) + requested.FullName());
}

// Whether a column that SQLite gave no pointer for is NULL. SQLite gives none for a NULL, for a
// zero-length byte array, and when it runs out of memory converting a value, which it then leaves
// as a NULL: the connection's error code tells that case (NoMem) before the type can.
bool IsNullColumn(sqlite3_stmt* statement, int column) {
    SqliteApi::CheckNoPointerIsNull(statement);
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

// Whether a number read is what SQLite gives for a NULL.
bool IsZero(const Value& value) {
    // Texts, byte arrays, Guid and Null answer false through the generic lambda. A false bool
    // counts as zero, because ReadNumber turns a NULL into false.
    return std::visit(Overloaded{
                          [](const auto& v) -> bool {
                              if constexpr (std::is_arithmetic_v<std::decay_t<decltype(v)>>) return v == 0;
                              else return false;
                          },
                          [](const Decimal& v) { return v.ToDouble() == 0; },
                          [](const TimeSpan& v) { return v.Ticks() == 0; },
                          [](const DateTime& v) { return v.Ticks() == 0; },
                          [](const DateTimeOffset& v) { return v.UtcTicks() == 0; },
                          [](const EnumValue& v) { return v.Number == 0; },
                      },
                      value);
}

// For reading by people, not for running as SQL: a quote inside a text is not doubled, and a byte
// array shows only its size, such as <16 bytes>. The last lambda formats the remaining number
// types.
std::string ValueText(const Value& value) {
    return std::visit(Overloaded{
                          [](const Null&) -> std::string { return "null"; },
                          [](const std::string& v) { return "'" + v + "'"; },
                          [](bool v) -> std::string { return v ? "true" : "false"; },
                          [](char v) { return std::string(1, v); },
                          [](std::int8_t v) { return std::to_string(v); },
                          [](std::uint8_t v) { return std::to_string(v); },
                          [](const Decimal& v) { return fmt::format("{}", v.ToDouble()); },
                          [](const TimeSpan& v) { return std::to_string(v.Ticks()); },
                          [](const DateTime& v) { return v.ToText(); },
                          [](const DateTimeOffset& v) { return std::to_string(v.UtcTicks()); },
                          [](const EnumValue& v) { return v.TypeName + "(" + std::to_string(v.Number) + ")"; },
                          [](const Bytes& v) { return fmt::format("<{} bytes>", v.size()); },
                          [](const Guid& v) { return v.ToText(); },
                          [](auto v) { return fmt::format("{}", v); },
                      },
                      value);
}

}  // namespace

// ---- LazyRowReader ----

LazyRowReader::LazyRowReader(std::shared_ptr<SqlStatement> owner, const RecordTableMap& map)
    : owner_(std::move(owner)), map_(&map) {}

LazyRowReader::~LazyRowReader() { Finish(); }

// The first call prepares the statement and the column slots; each call then advances one row.
// Once finished_ is set, further calls return false without touching SQLite.
bool LazyRowReader::Step() {
    if (finished_) return false;
    RecordDatabase& database = owner_->Database();
    if (!native_) {
        try {
            (void)database.LogSql();
            native_ = owner_->PrepareNative();
        } catch (...) {
            // A run that could not be prepared is over: the caller gets the exception once, and a
            // later Step returns false instead of trying again.
            finished_ = true;
            throw;
        }
        // Registered only after preparing succeeded, so there is a native statement to release.
        // registeredWith_ remembers that Finish has to undo this.
        database.RegisterReader(*this);
        registeredWith_ = &database;
        const auto count = static_cast<std::size_t>(sqlite3_column_count(native_.get()));
        // The names of a result of usual width stay on the stack: a look-up by key reads one row,
        // and a heap block more per statement shows in its cost.
        std::array<std::string_view, 32> few;
        // Stays empty for up to 32 columns. With 5 columns the names use the first 5 places of
        // few; with 40 this vector holds all 40.
        std::vector<std::string_view> many(count > few.size() ? count : 0);
        const std::span<std::string_view> names =
            many.empty() ? std::span(few).first(count) : std::span(many);
        for (std::size_t i = 0; i < count; ++i)
            names[i] = SqliteApi::ColumnNameText(native_.get(), static_cast<int>(i));
        // The names are used up here, before the first sqlite3_step, which may prepare the
        // statement anew and invalidate the names SQLite gave out. Result columns that match no
        // member get no slot and are never read.
        const auto matches = map_->MatchResultColumns(names);
        columns_.reserve(matches.size());
        for (const auto& [index, column] : matches) {
            // Decided once per result, so that ReadRow needs no look-up for each row. A slot that
            // is not in place carries an empty layout, which ReadRow does not use.
            const PropertyDescriptor::MemberLayout* layout = column->Property().Layout();
            const bool inPlace = layout != nullptr && reading::ReadsInPlace(*layout);
            columns_.push_back(ColumnSlot{index, column, inPlace ? *layout : PropertyDescriptor::MemberLayout{},
                                          inPlace});
        }
    }

    const int result = sqlite3_step(native_.get());
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) {
        // Releases the native statement as soon as the rows end, not only when the reader is
        // destroyed.
        Finish();
        return false;
    }
    // A failing step must not pass for the end of the rows.
    const std::string message = SqliteApi::LastErrorMessage(database.Handle());
    // The message was copied first, because finalizing the statement can change the connection's
    // last error.
    Finish();
    throw DatabaseException::Create(static_cast<SqliteResultCode>(result), message);
}

// Fills the record from the row that the last successful Step reached. If a column cannot be read
// or stored, the run is finished and the exception passes on; the record may then be partly
// filled.
void LazyRowReader::ReadRow(RecordRef record) {
    try {
        // Every column of the map belongs to one record type: one check for the row.
        if (!columns_.empty()) columns_.front().Column->Property().CheckRecord(record);
        sqlite3_stmt* statement = native_.get();
        const bool datesAsTicks = owner_->Database().DatesAsTicks();
        char* const base = static_cast<char*>(record.Pointer);
        for (const ColumnSlot& slot : columns_) {
            // An in-place member is written straight at its offset in the record, without a Value
            // in between. The others go through ReadPropertyValue and the column's setter.
            if (slot.InPlace) {
                reading::ReadMember(statement, slot.Index, base + slot.Layout.Offset, slot.Layout, datesAsTicks);
            } else {
                slot.Column->SetValue(
                    record, owner_->ReadPropertyValue(statement, slot.Index, slot.Column->Property().Type()));
            }
        }
        // Comes after the loop, so the hook sees the record with all its matched columns filled.
        owner_->OnRecordLoaded(record);
    } catch (...) {
        Finish();
        throw;
    }
}

std::any LazyRowReader::ReadRow() {
    const RecordDescription& recordType = map_->RecordType();
    std::any record = recordType.NewRecord();
    // The reference points into the std::any, so the record is filled where it already lies.
    ReadRow(recordType.RefTo(record));
    return record;
}

// Ends the run from the database's side. Clearing registeredWith_ first keeps Finish from calling
// UnregisterReader, so the caller has to drop its own entry for this reader. A later Step returns
// false.
void LazyRowReader::Abandon() noexcept {
    registeredWith_ = nullptr;
    Finish();
}

// May run more than once: at the last row, on a failure and again in the destructor. After the
// first time there is nothing left to release. The native statement goes before the reader is
// unregistered, so a registered reader is never forgotten while its statement is still alive.
void LazyRowReader::Finish() noexcept {
    finished_ = true;
    columns_.clear();
    native_.reset();
    if (registeredWith_ != nullptr) {
        registeredWith_->UnregisterReader(*this);
        registeredWith_ = nullptr;
    }
}

// ---- SqlStatement ----

SqlStatement::SqlStatement(RecordDatabase& database) : database_(&database) {}

// The index 0 is only a start value; BindArguments sets the real position each time the statement
// is prepared.
void SqlStatement::AddArgument(std::string name, Value value) {
    arguments_.push_back(StatementArgument{std::move(name), std::move(value), 0});
}

void SqlStatement::AddArgument(Value value) { arguments_.push_back(StatementArgument{std::nullopt, std::move(value), 0}); }

// Takes a single step and expects it to complete the statement. The result is SQLite's count for
// the latest insert, update or delete on the connection; a statement of another sort, such as a
// create table, leaves the earlier count standing.
std::int32_t SqlStatement::RunNonQuery() {
    (void)database_->LogSql();
    // The arguments stay as they are until the statement is finalized below.
    NativeStatement statement = PrepareNative(BoundBuffers::KeptByCaller);
    const int result = sqlite3_step(statement.get());
    sqlite3* handle = database_->Handle();
    if (result == SQLITE_DONE) {
        statement.reset();
        return sqlite3_changes(handle);
    }
    // Reached by every result but SQLITE_DONE, SQLITE_ROW included: a statement that yields a row
    // does not count as done here. The statement is still alive, as the call is given it.
    SqliteApi::ThrowStepFailure(handle, statement.get(), result);
}

// Returns the first column of the first row and ignores the rest. Null stands both for a NULL and
// for a result without rows, so the caller cannot tell them apart.
Value SqlStatement::ReadScalarValue(const ValueTypeInfo& requested) {
    (void)database_->LogSql();
    // The arguments stay as they are until the statement is finalized on return.
    NativeStatement statement = PrepareNative(BoundBuffers::KeptByCaller);
    const int result = sqlite3_step(statement.get());
    // The column type is fetched before any value is read, since SQLite leaves it undefined once a
    // read has converted the value.
    if (result == SQLITE_ROW)
        return ReadColumnValue(statement.get(), 0, sqlite3_column_type(statement.get(), 0), requested);
    if (result == SQLITE_DONE) return Null{};
    throw DatabaseException::Create(static_cast<SqliteResultCode>(result),
                                    SqliteApi::LastErrorMessage(database_->Handle()));
}

// Reads the whole result into memory. The reader is local, so its native statement is released
// before this returns or throws.
std::vector<std::any> SqlStatement::ReadRecords(const RecordTableMap& map) {
    std::vector<std::any> records;
    LazyRowReader rows(Unowned(), map);
    while (rows.Step()) records.push_back(rows.ReadRow());
    return records;
}

// Does nothing with the record here. LazyRowReader::ReadRow calls it once for each record, before
// the record reaches the caller.
void SqlStatement::OnRecordLoaded(RecordRef) {}

NativeStatement SqlStatement::PrepareNative(BoundBuffers buffers) {
    // A statement may outlive the connection's open state; SQLite must never see a closed handle.
    if (!database_->IsOpen())
        throw DatabaseException::Create(SqliteResultCode::Error, std::string(DatabaseNotOpenMessage));
    // The statement may change the rows without SQLite counting a change (a rollback to a savepoint).
    database_->ForgetNextRowId();
    // Held in a local owner, so a failure while binding finalizes the statement on the way out.
    NativeStatement statement = SqliteApi::PrepareStatement(database_->Handle(), text_);
    BindArguments(statement.get(), buffers);
    return statement;
}

// SQLite numbers parameters from 1. Unnamed arguments take 1, 2, 3 in the order they were added; a
// named one is looked up and does not advance that count.
void SqlStatement::BindArguments(sqlite3_stmt* statement, BoundBuffers buffers) {
    int next = 1;
    for (StatementArgument& argument : arguments_) {
        if (argument.Name) {
            // The name is passed as it was added, and SQLite compares it with its prefix
            // character, so it has to read ":id", not "id". SQLite answers 0 for an unknown name.
            argument.Index = sqlite3_bind_parameter_index(statement, argument.Name->c_str());
            // Leaving the parameter NULL would run the statement with a value nobody gave.
            if (argument.Index == 0)
                throw ArgumentError("The SQL text has no parameter named " + *argument.Name + ".", *argument.Name);
        } else {
            argument.Index = next++;
        }
        BindValue(statement, argument.Index, argument.Value, database_->DatesAsTicks(), buffers);
    }
}

void SqlStatement::BindValue(sqlite3_stmt* statement, int position, const Value& value, bool datesAsTicks,
                             BoundBuffers buffers) {
    std::visit(ValueBinder{statement, position, datesAsTicks, buffers}, value);
}

// Binds without handing SQLite a copy. A text or blob the view refers to is bound where it lies; a
// held value that binds as text or bytes is first put into boundForm. Both the viewed data and
// boundForm must therefore stay unchanged until the parameter is bound anew or the statement is
// finalized.
void SqlStatement::BindValue(sqlite3_stmt* statement, int position, const ValueView& value, bool datesAsTicks,
                             Value& boundForm) {
    const ValueBinder binder{statement, position, datesAsTicks, BoundBuffers::KeptByCaller};
    const Value* held = value.Held();
    if (held == nullptr) {
        if (const std::string* text = value.Text()) return binder(*text);
        return binder(*value.Blob());
    }
    switch (KindOf(*held)) {
        case ValueKind::DateTime:
            // Ticks bind as a number, so this leaves the switch for the plain visit at the end and
            // boundForm stays untouched.
            if (datesAsTicks) break;
            return BindDateText(binder, std::get<DateTime>(*held), boundForm);
        // What binds as a text or bytes must be kept; numbers and NULL SQLite copies as they are bound.
        case ValueKind::Text:
        case ValueKind::Bytes:
        case ValueKind::Guid:
            boundForm = *held;
            ConvertToBoundForm(boundForm, datesAsTicks);
            return std::visit(binder, boundForm);
        default: break;
    }
    std::visit(binder, *held);
}

// A Guid always becomes text, a date only when dates are not kept as ticks; other values stay as
// they are. Calling it again changes nothing, because a text matches neither test.
void SqlStatement::ConvertToBoundForm(Value& value, bool datesAsTicks) {
    if (const auto* date = std::get_if<DateTime>(&value); date != nullptr && !datesAsTicks) value = date->ToText();
    else if (const auto* guid = std::get_if<Guid>(&value)) value = guid->ToText();
}

Value SqlStatement::ReadColumnValue(sqlite3_stmt* statement, int column, int columnType,
                                    const ValueTypeInfo& requested) const {
    // Comes before the checks on the requested type, so a NULL reads as Null even for a type that
    // is refused once the column holds a value.
    if (columnType == SqliteApi::NullColumnType) return Null{};
    // Texts and byte arrays may be missing by nature; any other optional type is refused as asked for.
    if (requested.IsOptional && requested.Kind != ValueKind::Text && requested.Kind != ValueKind::Bytes)
        throw UnsupportedRead(requested);
    switch (requested.Kind) {
        case ValueKind::Text: {
            const auto text = SqliteApi::ColumnText(statement, column);
            return text ? Value(std::in_place_type<std::string>, *text) : Value(Null{});
        }
        case ValueKind::DateTime:
            if (database_->DatesAsTicks()) return DateTime(sqlite3_column_int64(statement, column));
            return DateTime::Parse(SqliteApi::ColumnText(statement, column).value_or(std::string_view()));
        case ValueKind::Bytes: return SqliteApi::ColumnBytes(statement, column);
        case ValueKind::Guid: return Guid::Parse(SqliteApi::ColumnText(statement, column).value_or(std::string_view()));
        default: return ReadNumber(statement, column, requested);
    }
}

// Unlike ReadColumnValue, this accepts optional types and takes no column type. It reads the value
// first and asks for the type only when a missing pointer or a zero leaves open whether the column
// is NULL.
Value SqlStatement::ReadPropertyValue(sqlite3_stmt* statement, int column, const ValueTypeInfo& declared) const {
    // A date kept as ticks skips the text branch and is read by ReadNumber.
    const bool textDate = declared.Kind == ValueKind::DateTime && !database_->DatesAsTicks();
    if (declared.Kind == ValueKind::Text || declared.Kind == ValueKind::Guid || textDate) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        if (text == nullptr && IsNullColumn(statement, column)) return Null{};
        // The pointer first, then the length, as SQLite asks: the length then belongs to the text form.
        const std::string_view value =
            text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                 : std::string_view();
        // The view points into SQLite's own buffer, which lasts only until the next step or
        // conversion, so a text is copied into the returned value.
        if (declared.Kind == ValueKind::Text) return Value(std::in_place_type<std::string>, value);
        if (textDate) return DateTime::Parse(value);
        return Guid::Parse(value);
    }
    if (declared.Kind == ValueKind::Bytes) {
        const void* bytes = sqlite3_column_blob(statement, column);
        // Keeps an empty byte array apart from a NULL, although SQLite gives no pointer for
        // either.
        if (bytes == nullptr) return IsNullColumn(statement, column) ? Value(Null{}) : Value(Bytes());
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        return Bytes(first, first + sqlite3_column_bytes(statement, column));
    }
    if (declared.Kind == ValueKind::UInt64 || declared.Kind == ValueKind::Char || declared.Kind == ValueKind::Null) {
        // No column holds them: only a NULL reads, as the property's default.
        if (sqlite3_column_type(statement, column) == SQLITE_NULL) return Null{};
        throw UnsupportedRead(declared.Unwrapped());
    }
    Value number = ReadNumber(statement, column, declared);
    // For an optional integer, 5 returns without a type check, while 0 needs one: a NULL becomes
    // Null and a stored 0 stays 0. A property that is not optional gets 0 for a NULL.
    if (declared.IsOptional && IsZero(number) && sqlite3_column_type(statement, column) == SQLITE_NULL) return Null{};
    return number;
}

// Relies on SQLite's conversions, which read a NULL as 0. Narrow types are read as 32-bit integers
// and then cast, so a stored 300 read as UInt8 gives 44 (300 - 256).
Value SqlStatement::ReadNumber(sqlite3_stmt* statement, int column, const ValueTypeInfo& requested) const {
    switch (requested.Kind) {
        case ValueKind::Int32: return sqlite3_column_int(statement, column);
        // Only 1 is true; any other number, such as 2, reads as false.
        case ValueKind::Bool: return sqlite3_column_int(statement, column) == 1;
        case ValueKind::Double: return sqlite3_column_double(statement, column);
        case ValueKind::Float: return static_cast<float>(sqlite3_column_double(statement, column));
        case ValueKind::TimeSpan: return TimeSpan(sqlite3_column_int64(statement, column));
        case ValueKind::DateTime: return DateTime(sqlite3_column_int64(statement, column));
        case ValueKind::DateTimeOffset: return DateTimeOffset::FromUtcTicks(sqlite3_column_int64(statement, column));
        case ValueKind::Enum: return EnumValue{sqlite3_column_int(statement, column), requested.TypeName};
        case ValueKind::Int64: return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
        // Read as 64 bits because the upper half of the range, such as 4000000000, does not fit
        // the signed 32-bit result of sqlite3_column_int.
        case ValueKind::UInt32: return static_cast<std::uint32_t>(sqlite3_column_int64(statement, column));
        case ValueKind::Decimal: return Decimal(sqlite3_column_double(statement, column));
        case ValueKind::UInt8: return static_cast<std::uint8_t>(sqlite3_column_int(statement, column));
        case ValueKind::UInt16: return static_cast<std::uint16_t>(sqlite3_column_int(statement, column));
        case ValueKind::Int16: return static_cast<std::int16_t>(sqlite3_column_int(statement, column));
        case ValueKind::Int8: return static_cast<std::int8_t>(sqlite3_column_int(statement, column));
        default: break;
    }
    throw UnsupportedRead(requested);
}

// Adds one line per argument below the SQL text: for the arguments 5 and x, the lines "  0: 5" and
// "  1: 'x'". The number is the place in the argument list, counted from 0, not SQLite's parameter
// position, and names are left out.
std::string SqlStatement::ToText() const {
    std::string text = text_;
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        text += LineSeparator;
        text += fmt::format(fmt::runtime(ArgumentLineFormat), i, ValueText(arguments_[i].Value));
    }
    return text;
}

const RecordTableMap& SqlStatement::MapOf(const RecordDescription& recordType) const {
    return database_->MapType(recordType);
}

// Compares the record types themselves, not the addresses of their descriptions. A map's columns
// fit only the members of its own type, so a mismatch has to be refused before rows are read with
// it.
void SqlStatement::CheckMapType(const RecordTableMap& map, const RecordDescription& recordType) {
    if (map.RecordType().Type() != recordType.Type())
        throw ArgumentError("The table map of " + map.RecordType().SimpleName() + " cannot build " +
                                recordType.SimpleName() + " records.",
                            "map");
}

// Gives a lazy reader a share in the statement, so that the statement lives as long as its rows
// are being read. On the stack or in a std::unique_ptr there is nothing to share, and the call
// throws.
std::shared_ptr<SqlStatement> SqlStatement::SharedSelf() {
    auto self = weak_from_this().lock();
    if (!self) throw InvalidOperationError("A lazily read statement must be owned by a std::shared_ptr.");
    return self;
}

}  // namespace quillmere::mapping
