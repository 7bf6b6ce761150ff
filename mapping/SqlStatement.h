#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "mapping/RecordDescription.h"
#include "mapping/RowIterator.h"
#include "mapping/SqliteApi.h"
#include "mapping/Value.h"

namespace quillmere::mapping {

class ColumnMap;
class RecordDatabase;
class RecordTableMap;

// One argument of a statement: named (as written in the SQL text, e.g. ":day") or positional.
struct StatementArgument {
    std::optional<std::string> Name;
    mapping::Value Value;
    // The 1-based parameter position used at the last binding.
    std::int32_t Index = 0;
};

class SqlStatement;

// Who keeps the texts and byte arrays of a bound value alive while they are bound.
enum class BoundBuffers {
    // SQLite copies them: the value may go as soon as the bind returns.
    CopiedBySqlite,
    // The caller keeps the value alive and unchanged for as long as it stays bound, so SQLite reads
    // them in place.
    KeptByCaller,
};

// Steps one run of a statement and reads its rows into records of the map's type; the type-erased
// engine of LazyRecordSequence and of the reads into lists. Owns the native statement and finalizes
// it at the end of the rows, on an error and when destroyed; closing the database finalizes it as well.
class LazyRowReader {
public:
    LazyRowReader(std::shared_ptr<SqlStatement> owner, const RecordTableMap& map);
    ~LazyRowReader();
    LazyRowReader(const LazyRowReader&) = delete;
    LazyRowReader& operator=(const LazyRowReader&) = delete;

    // Prepares on the first call, then steps; true when there is a row to read. A failing step throws
    // DatabaseException with SQLite's message after the statement was finalized.
    bool Step();
    // Reads the row into `record`, a new record of the map's type, and hands it to the statement's
    // OnRecordLoaded. A failure finalizes the statement and passes on.
    void ReadRow(RecordRef record);
    // Reads the row into a new record of the map's type.
    std::any ReadRow();

    // Finalizes the statement and ends the rows (used by the database when it closes).
    void Abandon() noexcept;

private:
    void Finish() noexcept;

    // A result column that fills a column of the map: its position, that column, and where the
    // column's data member lies when it is read straight into it (reading::ReadsInPlace); any other
    // column is read as a value and set through its property.
    struct ColumnSlot {
        int Index = 0;
        const ColumnMap* Column = nullptr;
        PropertyDescriptor::MemberLayout Layout;
        bool InPlace = false;
    };

    std::shared_ptr<SqlStatement> owner_;
    const RecordTableMap* map_;
    RecordDatabase* registeredWith_ = nullptr;
    NativeStatement native_;
    std::vector<ColumnSlot> columns_;
    bool finished_ = false;
};

// A lazily read sequence of records: every begin() runs the statement afresh. Its iterator is an
// input iterator that owns the native statement (move-only); a caller may stop at any row.
// T = std::any gives the records as the map's record type inside std::any; any other T is read
// straight into a T.
template <class T>
class LazyRecordSequence {
    // One enumeration: the reader and the record of the row read last.
    struct Enumeration {
        Enumeration(std::shared_ptr<SqlStatement> statement, const RecordTableMap& map)
            : Reader(std::move(statement), map) {}

        // Reads the next row into a new record; false when there is none.
        bool MoveNext() {
            if (!Reader.Step()) return false;
            if constexpr (std::is_same_v<T, std::any>) Row = Reader.ReadRow();
            else Reader.ReadRow(RecordRef(Row.emplace()));
            return true;
        }
        T& Current() {
            if constexpr (std::is_same_v<T, std::any>) return Row;
            else return *Row;
        }

        LazyRowReader Reader;
        std::conditional_t<std::is_same_v<T, std::any>, std::any, std::optional<T>> Row;
    };

public:
    using Sentinel = RowSentinel;
    using Iterator = RowIterator<Enumeration, T>;

    LazyRecordSequence(std::shared_ptr<SqlStatement> statement, const RecordTableMap& map)
        : statement_(std::move(statement)), map_(&map) {}

    Iterator begin() const { return Iterator(std::make_unique<Enumeration>(statement_, *map_)); }
    Sentinel end() const { return {}; }

private:
    std::shared_ptr<SqlStatement> statement_;
    const RecordTableMap* map_;
};

// One SQL text with its arguments. Holds no native statement between runs: every run prepares,
// binds, steps and finalizes anew. Made by RecordDatabase::NewStatement / BuildStatement as a
// std::shared_ptr, which the lazy sequences share to keep it alive (ReadRecordsLazily needs that
// ownership; the other reads do not). The database must outlive its statements.
class SqlStatement : public std::enable_shared_from_this<SqlStatement> {
public:
    explicit SqlStatement(RecordDatabase& database);
    virtual ~SqlStatement() = default;
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    RecordDatabase& Database() const { return *database_; }
    const std::string& Text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    const std::vector<StatementArgument>& Arguments() const { return arguments_; }
    void AddArgument(std::string name, Value value);
    void AddArgument(Value value);

    // Runs once; returns the rows changed. A statement that returns rows fails with code 100.
    std::int32_t RunNonQuery();

    // The first column of the first row as T, or T's default when there is no row or it is NULL.
    // Optional numeric types are refused (NotSupportedError) for a non-NULL value; text and byte
    // arrays may be asked for with or without std::optional.
    template <MappableValueType T>
    T ReadScalar() {
        return FromValue<T>(ReadScalarValue(ValueTypeOf<T>()));
    }
    Value ReadScalarValue(const ValueTypeInfo& requested);

    // All rows as records of T, built with T's map (or the given map of T).
    template <DescribedRecord T>
    std::vector<T> ReadRecords() {
        return ReadRecords<T>(MapOf(T::Describe()));
    }
    template <DescribedRecord T>
    std::vector<T> ReadRecords(const RecordTableMap& map) {
        CheckMapType(map, T::Describe());
        std::vector<T> records;
        LazyRowReader rows(Unowned(), map);
        while (rows.Step()) rows.ReadRow(RecordRef(records.emplace_back()));
        return records;
    }
    // All rows as records of the map's type.
    std::vector<std::any> ReadRecords(const RecordTableMap& map);

    template <DescribedRecord T>
    LazyRecordSequence<T> ReadRecordsLazily() {
        return ReadRecordsLazily<T>(MapOf(T::Describe()));
    }
    template <class T>
    LazyRecordSequence<T> ReadRecordsLazily(const RecordTableMap& map) {
        if constexpr (!std::is_same_v<T, std::any>) CheckMapType(map, T::Describe());
        return LazyRecordSequence<T>(SharedSelf(), map);
    }

    // Called with every record built from a row; does nothing here.
    virtual void OnRecordLoaded(RecordRef record);

    // Prepares the text on the database's connection and binds every argument. A run that ends
    // before the arguments can change may leave their texts where they are (KeptByCaller); a
    // statement stepped later (a lazy sequence) has SQLite copy them.
    NativeStatement PrepareNative(BoundBuffers buffers = BoundBuffers::CopiedBySqlite);
    // Positional arguments take 1, 2, 3 ... in their order; a named one takes SQLite's position for
    // its name, and ArgumentError names it when the SQL text has no such parameter.
    void BindArguments(sqlite3_stmt* statement, BoundBuffers buffers = BoundBuffers::CopiedBySqlite);
    // Binds one value by its type; NotSupportedError for a type without binding, ArgumentError for a
    // NaN (which SQLite would store as NULL), DatabaseException with SQLite's code when SQLite does
    // not take the value (TooBig for a text or byte array above its length limit, NoMem), so that
    // nothing runs with the value missing. A position the statement lacks stays unbound silently.
    // Texts made from other types (date-times, GUIDs) are always copied by SQLite, whatever `buffers`
    // says.
    static void BindValue(sqlite3_stmt* statement, int position, const Value& value, bool datesAsTicks,
                          BoundBuffers buffers = BoundBuffers::CopiedBySqlite);
    // Binds a view: a text or byte array in place, so that SQLite reads it where it lies (the caller
    // keeps it alive and unchanged while it stays bound); a held value as the form above binds it,
    // with texts in `boundForm`, which the caller keeps the same way (a date-time's text is written
    // into the text buffer `boundForm` already holds). Failures as above.
    static void BindValue(sqlite3_stmt* statement, int position, const ValueView& value, bool datesAsTicks,
                          Value& boundForm);
    // Turns a value into the form BindValue binds it in: a date-time stored as text and a GUID become
    // their texts, any other value stays. A caller that keeps its bound values keeps them in this
    // form, so that SQLite reads every text in place.
    static void ConvertToBoundForm(Value& value, bool datesAsTicks);
    // Reads one column as the requested type (null for a NULL column); NotSupportedError for a type
    // without reading.
    Value ReadColumnValue(sqlite3_stmt* statement, int column, int columnType, const ValueTypeInfo& requested) const;
    // Reads one column of a row for a property of the declared type (optional wrapper included): null
    // for a NULL column, as above otherwise. SQLite is asked for the column's type only where the
    // value read cannot tell: a text or byte array that SQLite gives no pointer for, or a zero read for
    // an optional number (for a plain number a NULL and a zero give the property the same value).
    // DatabaseException (NoMem) when SQLite gives no pointer for a value that is there.
    Value ReadPropertyValue(sqlite3_stmt* statement, int column, const ValueTypeInfo& declared) const;

    // The text, then one line per argument.
    virtual std::string ToText() const;

private:
    // Reads a column as a number, date-time by ticks or other non-text kind; NotSupportedError for a
    // kind that is not one of them.
    Value ReadNumber(sqlite3_stmt* statement, int column, const ValueTypeInfo& requested) const;
    const RecordTableMap& MapOf(const RecordDescription& recordType) const;
    static void CheckMapType(const RecordTableMap& map, const RecordDescription& recordType);
    std::shared_ptr<SqlStatement> SharedSelf();
    // A pointer to this statement that owns nothing, for reads that end before the call returns.
    std::shared_ptr<SqlStatement> Unowned() { return std::shared_ptr<SqlStatement>(std::shared_ptr<SqlStatement>(), this); }

    RecordDatabase* database_;
    std::string text_;
    std::vector<StatementArgument> arguments_;
};

}  // namespace quillmere::mapping
