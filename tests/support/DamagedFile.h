#pragma once

// Database files damaged by hand, the way a failing disk or a stray write damages them: pages
// overwritten in the middle of a file, records that no longer parse. Also a connection of its own
// on such a file, to look at it beside the code under test.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::testing {

namespace fs = std::filesystem;

inline std::string ReadWhole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteWhole(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The names in a folder, sorted.
inline std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether a file's bytes are the expected ones; says where they first differ rather than printing them.
inline ::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    const auto [at, unused] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at byte " << (at - actual.begin());
}

// A connection of its own on a database file, beside the store's.
class RawConnection {
  public:
    explicit RawConnection(const fs::path& file, int flags = SQLITE_OPEN_READWRITE) {
        if (sqlite3_open_v2(file.c_str(), &handle_, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(handle_);
            throw std::runtime_error("cannot open " + file.string());
        }
    }
    ~RawConnection() { sqlite3_close(handle_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void Run(const std::string& sql) const {
        if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(handle_));
    }
    // The first column of every row; stops at the first error (left in LastError).
    std::vector<std::string> Texts(const std::string& sql) {
        std::vector<std::string> texts;
        sqlite3_stmt* statement = nullptr;
        lastError_ = sqlite3_prepare_v2(handle_, sql.c_str(), -1, &statement, nullptr);
        if (lastError_ != SQLITE_OK) return texts;
        while ((lastError_ = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            texts.emplace_back(text == nullptr ? "" : reinterpret_cast<const char*>(text));
        }
        sqlite3_finalize(statement);
        if (lastError_ == SQLITE_DONE) lastError_ = SQLITE_OK;
        return texts;
    }
    std::int64_t Number(const std::string& sql) {
        const std::vector<std::string> texts = Texts(sql);
        if (lastError_ != SQLITE_OK || texts.empty())
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(handle_));
        return std::stoll(texts.front());
    }
    int LastError() const { return lastError_; }
    sqlite3* Handle() const { return handle_; }

  private:
    sqlite3* handle_ = nullptr;
    int lastError_ = SQLITE_OK;
};

inline constexpr std::size_t PageSize = 4096;

// The leaf pages of a table's b-tree in key order (SQLite's dbstat table).
inline std::vector<std::uint32_t> LeafPagesOf(const fs::path& file, std::string_view table) {
    RawConnection connection(file, SQLITE_OPEN_READONLY);
    std::vector<std::uint32_t> pages;
    for (const std::string& page :
         connection.Texts("SELECT pageno FROM dbstat WHERE name = '" + std::string(table) +
                          "' AND pagetype = 'leaf' ORDER BY path")) {
        pages.push_back(static_cast<std::uint32_t>(std::stoul(page)));
    }
    if (pages.empty()) {  // a table of one page: its root is its leaf
        for (const std::string& page : connection.Texts("SELECT rootpage FROM sqlite_master WHERE name = '" +
                                                        std::string(table) + "'")) {
            pages.push_back(static_cast<std::uint32_t>(std::stoul(page)));
        }
    }
    return pages;
}

// A variable-length integer of SQLite's file format at `at`, which moves past it.
inline std::int64_t ReadVarint(const std::string& bytes, std::size_t& at) {
    std::uint64_t value = 0;
    for (int i = 0; i < 9; ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(at++));
        if (i == 8) return static_cast<std::int64_t>((value << 8) | byte);
        value = (value << 7) | (byte & 0x7FU);
        if ((byte & 0x80U) == 0) break;
    }
    return static_cast<std::int64_t>(value);
}

inline std::size_t PageStart(std::uint32_t page) { return (page - 1) * PageSize; }

// The offsets of the cells on a table leaf page, in the page's order.
inline std::vector<std::size_t> CellsOnLeaf(const std::string& bytes, std::uint32_t page) {
    const std::size_t start = PageStart(page);
    const std::size_t header = start + (page == 1 ? 100 : 0);
    if (static_cast<unsigned char>(bytes.at(header)) != 0x0D)
        throw std::runtime_error("not a table leaf page");
    const auto byteAt = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes.at(at)));
    };
    const std::size_t count = byteAt(header + 3) << 8 | byteAt(header + 4);
    std::vector<std::size_t> cells;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t pointer = header + 8 + 2 * i;
        cells.push_back(start + (byteAt(pointer) << 8 | byteAt(pointer + 1)));
    }
    return cells;
}

// The row ids of the rows on a table leaf page.
inline std::vector<std::int64_t> RowidsOnLeaf(const std::string& bytes, std::uint32_t page) {
    std::vector<std::int64_t> rowids;
    for (std::size_t at : CellsOnLeaf(bytes, page)) {
        ReadVarint(bytes, at);  // the payload's size
        rowids.push_back(ReadVarint(bytes, at));
    }
    return rowids;
}

// Overwrites whole pages with bytes that are no b-tree page.
inline void OverwritePages(const fs::path& file, const std::vector<std::uint32_t>& pages) {
    std::string bytes = ReadWhole(file);
    for (const std::uint32_t page : pages)
        bytes.replace(PageStart(page), PageSize, std::string(PageSize, '\xA5'));
    WriteWhole(file, bytes);
}

// The same in a file that a connection holds open: its header's change counter moves on as well, so
// that the connection reads the pages again instead of trusting its cache.
inline void OverwritePagesUnderConnection(const fs::path& file, const std::vector<std::uint32_t>& pages) {
    OverwritePages(file, pages);
    std::string bytes = ReadWhole(file);
    for (std::size_t at = 24; at < 28; ++at) bytes[at] = static_cast<char>(bytes[at] + 1);
    WriteWhole(file, bytes);
}

// Breaks the record of every row on a table leaf page while its cells stay in place: the rows are
// still counted, but reading one fails.
inline void BreakRecordsOnLeaf(const fs::path& file, std::uint32_t page) {
    std::string bytes = ReadWhole(file);
    for (std::size_t at : CellsOnLeaf(bytes, page)) {
        ReadVarint(bytes, at);
        ReadVarint(bytes, at);
        bytes[at] = '\x7F';  // a record header longer than the whole record
    }
    WriteWhole(file, bytes);
}

// The interior pages of a table's b-tree, root first (SQLite's dbstat table).
inline std::vector<std::uint32_t> InteriorPagesOf(const fs::path& file, std::string_view table) {
    RawConnection connection(file, SQLITE_OPEN_READONLY);
    std::vector<std::uint32_t> pages;
    for (const std::string& page :
         connection.Texts("SELECT pageno FROM dbstat WHERE name = '" + std::string(table) +
                          "' AND pagetype = 'internal' ORDER BY path")) {
        pages.push_back(static_cast<std::uint32_t>(std::stoul(page)));
    }
    return pages;
}

// A misdirected write: page `from`'s bytes written over page `to` as well.
inline void CopyPage(const fs::path& file, std::uint32_t from, std::uint32_t to) {
    std::string bytes = ReadWhole(file);
    bytes.replace(PageStart(to), PageSize, bytes.substr(PageStart(from), PageSize));
    WriteWhole(file, bytes);
}

// The cell pointer `to` of a table leaf page made to point at the cell of pointer `from`, so that
// the page holds that row twice and the other row no more.
inline void RepeatCellPointer(const fs::path& file, std::uint32_t page, std::size_t from, std::size_t to) {
    std::string bytes = ReadWhole(file);
    const std::size_t pointers = PageStart(page) + (page == 1 ? 100 : 0) + 8;
    bytes.replace(pointers + 2 * to, 2, bytes.substr(pointers + 2 * from, 2));
    WriteWhole(file, bytes);
}

// BreakRecordsOnLeaf on each of the pages, the file read and written once.
inline void BreakRecordsOnLeaves(const fs::path& file, const std::vector<std::uint32_t>& pages) {
    std::string bytes = ReadWhole(file);
    for (const std::uint32_t page : pages) {
        for (std::size_t at : CellsOnLeaf(bytes, page)) {
            ReadVarint(bytes, at);
            ReadVarint(bytes, at);
            bytes[at] = '\x7F';
        }
    }
    WriteWhole(file, bytes);
}

}  // namespace quillmere::testing
