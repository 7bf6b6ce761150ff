#include "mapping/StoredRows.h"

#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <optional>

#include "mapping/MappingErrors.h"
#include "mapping/RecordDatabase.h"
#include "mapping/SqlLiterals.h"

namespace quillmere::mapping {
namespace {

constexpr std::int64_t FirstRowid = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t LastRowid = std::numeric_limits<std::int64_t>::max();
// Deeper than any b-tree of a file SQLite can address: a deeper walk is going round a damaged loop.
constexpr int MaxTreeDepth = 40;

// SQLite's file format: the header of the first page, and the header of a b-tree page.
constexpr std::size_t FileHeaderSize = 100;
constexpr std::size_t PageSizeOffset = 16;
constexpr std::size_t ReservedBytesOffset = 20;
constexpr std::uint8_t InteriorTablePage = 0x05;
constexpr std::size_t CellCountOffset = 3;
constexpr std::size_t RightChildOffset = 8;
constexpr std::size_t InteriorHeaderSize = 12;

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

// The row ids [First, Last] that one page of a table's b-tree holds.
struct RowidRange {
    std::int64_t First;
    std::int64_t Last;
};

// The pages of a database file read as bytes, to follow a table's b-tree where SQLite stops at a
// page it cannot read.
class PageFile {
  public:
    explicit PageFile(const std::string& path) : file_(path, std::ios::binary) {
        std::string header(FileHeaderSize, '\0');
        if (!file_.read(header.data(), static_cast<std::streamsize>(header.size()))) return;
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(header[at]); };
        const std::size_t size = byte(PageSizeOffset) << 8 | byte(PageSizeOffset + 1);
        pageSize_ = size == 1 ? 65536 : size;
        if (pageSize_ < 512 || (pageSize_ & (pageSize_ - 1)) != 0) pageSize_ = 0;
        usableSize_ = pageSize_ > byte(ReservedBytesOffset) ? pageSize_ - byte(ReservedBytesOffset) : 0;
    }

    // Page `number` (from 1), its usable bytes only; nothing when the file has no such page.
    std::optional<std::string> Page(std::uint32_t number) {
        if (pageSize_ == 0 || usableSize_ < FileHeaderSize + InteriorHeaderSize || number == 0)
            return std::nullopt;
        std::string page(usableSize_, '\0');
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(number - 1) * static_cast<std::streamoff>(pageSize_));
        if (!file_.read(page.data(), static_cast<std::streamsize>(page.size()))) return std::nullopt;
        return page;
    }

  private:
    std::ifstream file_;
    std::size_t pageSize_ = 0;
    std::size_t usableSize_ = 0;
};

// Reads a page's bytes with bounds: any read past the page makes the page unusable.
class PageBytes {
  public:
    explicit PageBytes(const std::string& page) : page_(page) {}
    bool Ok() const { return ok_; }
    std::uint32_t Big(std::size_t at, int count) {
        if (at + static_cast<std::size_t>(count) > page_.size()) {
            ok_ = false;
            return 0;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(page_[at + i]);
        return value;
    }
    // SQLite's variable-length integer.
    std::int64_t Varint(std::size_t at) {
        std::uint64_t value = 0;
        for (int i = 0; i < 9; ++i) {
            if (at + i >= page_.size()) {
                ok_ = false;
                return 0;
            }
            const auto byte = static_cast<unsigned char>(page_[at + i]);
            if (i == 8) return static_cast<std::int64_t>(value << 8 | byte);
            value = value << 7 | (byte & 0x7FU);
            if ((byte & 0x80U) == 0) break;
        }
        return static_cast<std::int64_t>(value);
    }

  private:
    const std::string& page_;
    bool ok_ = true;
};

// Appends the row id ranges of the pages below `pageNumber`, which holds [first, last], in key
// order. A page that is no sound interior page (a leaf, or damage) is one range.
void CollectRanges(PageFile& file, std::uint32_t pageNumber, std::int64_t first, std::int64_t last, int depth,
                   std::vector<RowidRange>& ranges) {
    if (first > last) return;
    const std::optional<std::string> page = depth < MaxTreeDepth ? file.Page(pageNumber) : std::nullopt;
    const std::size_t header = pageNumber == 1 ? FileHeaderSize : 0;
    if (!page || static_cast<unsigned char>((*page)[header]) != InteriorTablePage) {
        ranges.push_back({first, last});
        return;
    }
    PageBytes bytes(*page);
    const std::uint32_t cells = bytes.Big(header + CellCountOffset, 2);
    const std::uint32_t rightChild = bytes.Big(header + RightChildOffset, 4);
    // The children and the largest key of each, checked before any is followed.
    std::vector<std::pair<std::uint32_t, std::int64_t>> children;
    std::int64_t previous = first;
    for (std::uint32_t i = 0; i < cells && bytes.Ok(); ++i) {
        const std::size_t cell = bytes.Big(header + InteriorHeaderSize + 2 * i, 2);
        const std::uint32_t child = bytes.Big(cell, 4);
        const std::int64_t key = bytes.Varint(cell + 4);
        if (key < previous || key > last) break;
        children.emplace_back(child, key);
        previous = key;
    }
    if (!bytes.Ok() || children.size() != cells) {
        ranges.push_back({first, last});
        return;
    }
    std::int64_t from = first;
    for (const auto& [child, key] : children) {
        CollectRanges(file, child, from, key, depth + 1, ranges);
        if (key == LastRowid) return;
        from = key + 1;
    }
    CollectRanges(file, rightChild, from, last, depth + 1, ranges);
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
    // The first read takes the file to its last commit, rolling back a hot journal, and reads the
    // header: it fails here rather than in the middle of a table.
    const NativeStatement version = SqliteApi::PrepareStatement(raw, "PRAGMA schema_version");
    const int read = sqlite3_step(version.get());
    if (read != SQLITE_ROW && read != SQLITE_DONE) ThrowLastError(raw, read);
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
    const std::string from = " FROM " + sql::QuoteIdentifier(table);
    const NativeStatement scan = SqliteApi::PrepareStatement(
        connection, "SELECT " + ColumnList(columns) + from + " WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid");
    std::int64_t handedOver = 0;
    std::int64_t next = FirstRowid;  // the first row id not read yet
    bool ended = false;              // the last possible row id was read

    // Reads [first, last] on from `next`; false when a page or a record could not be read.
    const auto readRange = [&](sqlite3_stmt* statement, std::int64_t first, std::int64_t last) {
        sqlite3_reset(statement);
        sqlite3_bind_int64(statement, 1, first);
        sqlite3_bind_int64(statement, 2, last);
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            const StoredRow row = ReadRow(statement, columns.size());
            take(row);
            ++handedOver;
            ended = row.Rowid == LastRowid;
            if (!ended) next = row.Rowid + 1;
        }
        sqlite3_reset(statement);
        return result == SQLITE_DONE;
    };
    if (readRange(scan.get(), FirstRowid, LastRowid) || ended) return handedOver;

    // Damage: the table is read again page by page from where it stopped, each page's row ids
    // taken from the interior page above it, which SQLite gives no access to.
    std::vector<RowidRange> ranges;
    {
        // A -wal's pages are folded into the file first, so that its bytes are the last commit's.
        sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        const NativeStatement root = SqliteApi::PrepareStatement(
            connection,
            "SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
        sqlite3_bind_text64(root.get(), 1, table.data(), table.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        if (sqlite3_step(root.get()) == SQLITE_ROW) {
            PageFile file(path_);
            CollectRanges(file, static_cast<std::uint32_t>(sqlite3_column_int64(root.get(), 0)), FirstRowid,
                          LastRowid, 0, ranges);
        } else {
            ranges.push_back({FirstRowid, LastRowid});
        }
    }
    NativeStatement rowids;
    NativeStatement single;
    for (const RowidRange& range : ranges) {
        if (ended) break;
        if (range.Last < next) continue;
        const std::int64_t first = std::max(range.First, next);
        if (readRange(scan.get(), first, range.Last) || ended) continue;
        // The page's cells may still give their row ids when a record cannot be read: each row is
        // then read by itself.
        if (!rowids) {
            rowids = SqliteApi::PrepareStatement(
                connection, "SELECT rowid" + from + " WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid");
            single = SqliteApi::PrepareStatement(
                connection, "SELECT " + ColumnList(columns) + from + " WHERE rowid = ?1");
        }
        std::vector<std::int64_t> left;
        sqlite3_bind_int64(rowids.get(), 1, next);
        sqlite3_bind_int64(rowids.get(), 2, range.Last);
        while (sqlite3_step(rowids.get()) == SQLITE_ROW)
            left.push_back(sqlite3_column_int64(rowids.get(), 0));
        sqlite3_reset(rowids.get());
        for (const std::int64_t rowid : left) readRange(single.get(), rowid, rowid);
    }
    return handedOver;
}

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
