#include "mapping/StoredRows.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>

#include "mapping/MappingErrors.h"
#include "mapping/RecordDatabase.h"
#include "mapping/SqlLiterals.h"
#include "mapping/TablePages.h"

namespace quillmere::mapping {
namespace {

[[noreturn]] void ThrowLastError(sqlite3* connection, int result) {
    throw DatabaseException::Create(static_cast<SqliteResultCode>(result),
                                    SqliteApi::LastErrorMessage(connection));
}

std::string ColumnList(const std::vector<std::string>& columns) {
    std::string list = "rowid";
    for (const std::string& column : columns)
        list += std::string(sql::ListSeparator) + sql::QuoteIdentifier(column);
    return list;
}

StoredValue ReadValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return std::int64_t{sqlite3_column_int64(statement, column)};
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, column);
        case SQLITE_TEXT:
            return std::string(SqliteApi::ColumnText(statement, column).value_or(std::string_view()));
        case SQLITE_BLOB:
            return SqliteApi::ColumnBytes(statement, column);
        default:
            return std::monostate{};
    }
}

StoredRow ReadRow(sqlite3_stmt* statement, std::size_t width) {
    StoredRow row;
    row.Rowid = sqlite3_column_int64(statement, 0);
    row.Values.reserve(width);
    for (std::size_t i = 0; i < width; ++i)
        row.Values.push_back(ReadValue(statement, static_cast<int>(i) + 1));
    return row;
}

int BindValue(sqlite3_stmt* statement, int position, const StoredValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return sqlite3_bind_int64(statement, position, *number);
    if (const auto* real = std::get_if<double>(&value))
        return sqlite3_bind_double(statement, position, *real);
    if (const auto* text = std::get_if<std::string>(&value)) {
        return sqlite3_bind_text64(statement, position, text->data(), text->size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    if (const auto* bytes = std::get_if<Bytes>(&value)) {
        // A null pointer would bind NULL: an empty blob is bound as a blob of no bytes.
        if (bytes->empty()) return sqlite3_bind_zeroblob(statement, position, 0);
        return sqlite3_bind_blob64(statement, position, bytes->data(), bytes->size(), SQLITE_TRANSIENT);
    }
    return sqlite3_bind_null(statement, position);
}

}  // namespace

void StoredRowReader::ConnectionCloser::operator()(sqlite3* connection) const noexcept {
    sqlite3_close_v2(connection);
}

StoredRowReader::StoredRowReader(std::string path) : path_(std::move(path)) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    connection_.reset(raw);
    if (opened != SQLITE_OK) ThrowLastError(raw, opened);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // A column that does not exist must fail, not be read as the text of its quoted name.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    // A file cut short is refused unless the schema counts as writable: then SQLite reads the pages
    // that are there. Nothing is written through this connection.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
    // The first read takes the file to its last commit, rolling back a hot journal, and reads the
    // header: it fails here rather than in the middle of a table.
    {
        const NativeStatement version = SqliteApi::PrepareStatement(raw, "PRAGMA schema_version");
        const int read = sqlite3_step(version.get());
        if (read != SQLITE_ROW && read != SQLITE_DONE) ThrowLastError(raw, read);
    }
    // The pages of a -wal go into the file, whose bytes are then those SQLite reads (see TablePages).
    // A damaged -wal leaves the file as it is, and the pages that differ are only read through SQLite.
    const int folded = sqlite3_wal_checkpoint_v2(raw, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    const int primary = folded & 0xFF;
    if (folded != SQLITE_OK && primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB)
        ThrowLastError(raw, folded);
}

StoredRowReader::~StoredRowReader() = default;

std::vector<std::string> StoredRowReader::ColumnNames(std::string_view table) {
    const NativeStatement statement = SqliteApi::PrepareStatement(
        connection_.get(), "PRAGMA table_info(" + sql::QuoteIdentifier(table) + ")");
    std::vector<std::string> columns;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW)
        columns.emplace_back(SqliteApi::ColumnText(statement.get(), 1).value_or(std::string_view()));
    if (result != SQLITE_DONE) ThrowLastError(connection_.get(), result);
    return columns;
}

std::int64_t StoredRowReader::ReadRows(std::string_view table, const std::vector<std::string>& columns,
                                       const std::function<void(const StoredRow&)>& take) {
    sqlite3* const connection = connection_.get();
    const std::string select = "SELECT " + ColumnList(columns) + " FROM " + sql::QuoteIdentifier(table);
    const NativeStatement scan =
        SqliteApi::PrepareStatement(connection, select + " WHERE rowid >= ?1 ORDER BY rowid");
    const NativeStatement single = SqliteApi::PrepareStatement(connection, select + " WHERE rowid = ?1");
    work_ = {};

    std::uint32_t root = 0;
    {
        const NativeStatement schema = SqliteApi::PrepareStatement(
            connection,
            "SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
        sqlite3_bind_text64(schema.get(), 1, table.data(), table.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        if (sqlite3_step(schema.get()) == SQLITE_ROW)
            root = static_cast<std::uint32_t>(sqlite3_column_int64(schema.get(), 0));
    }
    const TablePages pages = ReadTablePages(path_, root);
    work_.PagesRead = pages.PagesRead;

    std::int64_t handedOver = 0;
    std::optional<std::int64_t> lastHanded;
    const auto hand = [&](sqlite3_stmt* statement) {
        const StoredRow row = ReadRow(statement, columns.size());
        if (lastHanded && row.Rowid <= *lastHanded) return;
        take(row);
        lastHanded = row.Rowid;
        ++handedOver;
    };
    const auto readAlone = [&](std::int64_t rowid) {
        ++work_.RowsReadAlone;
        sqlite3_bind_int64(single.get(), 1, rowid);
        if (sqlite3_step(single.get()) == SQLITE_ROW && sqlite3_column_int64(single.get(), 0) == rowid)
            hand(single.get());
        sqlite3_reset(single.get());
    };

    bool scanning = false;
    for (const RowidStretch& stretch : pages.Stretches) {
        if (!stretch.InOrder) {
            // Whatever SQLite can find by row id here is among the row ids of the leaves that are
            // out of order: each is read by itself.
            scanning = false;
            const auto& loose = pages.LooseRowids;
            const auto from = std::lower_bound(loose.begin(), loose.end(), stretch.First);
            const auto to = std::upper_bound(from, loose.end(), stretch.Last);
            for (auto rowid = from; rowid != to; ++rowid) readAlone(*rowid);
            continue;
        }
        // SQLite's scan meets the leaf's rows in the same order; a row it gives that is not the
        // next of them comes from somewhere else, and the rest of the leaf is read row by row.
        const std::vector<std::int64_t>& rowids = stretch.LeafRowids;
        if (!scanning || !stretch.FollowsPrevious) {
            sqlite3_reset(scan.get());
            sqlite3_bind_int64(scan.get(), 1, rowids.front());
            scanning = true;
            ++work_.Scans;
        }
        std::size_t next = 0;
        for (; next < rowids.size(); ++next) {
            if (sqlite3_step(scan.get()) != SQLITE_ROW ||
                sqlite3_column_int64(scan.get(), 0) != rowids[next]) {
                scanning = false;
                break;
            }
            hand(scan.get());
        }
        for (; next < rowids.size(); ++next) readAlone(rowids[next]);
    }
    return handedOver;
}

StoredRowReader::ReadingWork StoredRowReader::LastReadingWork() const { return work_; }

StoredRowWriter::StoredRowWriter(RecordDatabase& database, std::string_view table,
                                 const std::vector<std::string>& columns)
    : connection_(database.Handle()), width_(columns.size()) {
    insert_ = SqliteApi::PrepareStatement(connection_, "INSERT INTO " + sql::QuoteIdentifier(table) + " (" +
                                                           ColumnList(columns) + ") VALUES (" +
                                                           sql::Placeholders(columns.size() + 1) + ")");
}

void StoredRowWriter::Write(const StoredRow& row) {
    sqlite3_stmt* const insert = insert_.get();
    sqlite3_reset(insert);
    sqlite3_bind_int64(insert, 1, row.Rowid);
    for (std::size_t i = 0; i < width_; ++i) {
        const StoredValue& value = i < row.Values.size() ? row.Values[i] : StoredValue();
        const int bound = BindValue(insert, static_cast<int>(i) + 2, value);
        if (bound != SQLITE_OK) ThrowLastError(connection_, bound);
    }
    const int result = sqlite3_step(insert);
    sqlite3_reset(insert);
    if (result != SQLITE_DONE) ThrowLastError(connection_, result);
}

}  // namespace quillmere::mapping
