/*
 * Has SQLite write a small database, keeps the file's bytes and row ids in memory, and hands out
 * copies damaged by steps read from an input. Damage edits raw bytes with pages numbered from 1;
 * its writes into a page end in Put, which drops those outside the page or the file, so steps may
 * name pages that do not exist. CellsRunPastAPage reads such bytes by SQLite's b-tree layout. The
 * scratch folder is made on first request and removed by an exit handler.
 */
#include "tests/fuzz/support/DamagedDatabase.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tests/fuzz/support/FuzzCheck.h"

namespace quillmere::fuzz {
namespace {

constexpr int MostSteps = 64;

std::filesystem::path& Folder() {
    static std::filesystem::path folder;
    return folder;
}

void RemoveFolder() {
    std::error_code ignored;
    if (!Folder().empty()) std::filesystem::remove_all(Folder(), ignored);
}

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

SoundDatabase Build() {
    const std::filesystem::path path = ScratchFolder() / "sound.db";
    std::filesystem::remove(path);
    sqlite3* connection = nullptr;
    if (sqlite3_open(path.c_str(), &connection) != SQLITE_OK ||
        sqlite3_exec(connection, SoundDatabaseScript, nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close.
        const std::string message = sqlite3_errmsg(connection);
        sqlite3_close(connection);
        Fail("cannot build the sound database: " + message);
    }
    SoundDatabase sound;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, "SELECT rowid FROM t", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) sound.Rowids.insert(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    sound.Bytes = ReadWhole(path);
    sound.PageSize = 512;
    std::filesystem::remove(path);
    // Also catches a file that could not be read, which ReadWhole returns as empty; the script
    // inserts 900 rows into t.
    Check(sound.Bytes.size() > 40 * sound.PageSize && sound.Rowids.size() > 800,
          "the sound database is too small");
    return sound;
}

// Damage to a copy of the bytes, page by page.
class Damage {
  public:
    Damage(std::string bytes, std::size_t pageSize) : bytes_(std::move(bytes)), pageSize_(pageSize) {}

    std::string Apply(ByteReader& input) {
        // A step cut off by the input's end still runs, with zeros for what is missing: a lone
        // byte 4 picks page 0 and changes nothing.
        for (int step = 0; step < MostSteps && !input.AtEnd(); ++step) {
            switch (input.Byte() % 8) {
                case 0: {
                    // Read in its own statement because C++ leaves the order of evaluating one
                    // call's arguments open, and an input must keep meaning the same damage.
                    const std::uint32_t from = Page(input);
                    Copy(from, Page(input));
                    break;
                }
                case 1: {
                    const std::uint32_t page = Page(input);
                    const std::size_t offset = input.Bits<std::uint16_t>() % pageSize_;
                    const std::size_t count = input.Byte() % 8 + 1;
                    for (std::size_t i = 0; i < count; ++i) Put(page, offset + i, input.Byte());
                    break;
                }
                case 2:
                    bytes_.resize(input.Bits<std::uint32_t>() % (bytes_.size() + 1));
                    break;
                case 3: {
                    const std::uint32_t page = Page(input);
                    const std::size_t from = input.Byte();
                    RepeatPointer(page, from, input.Byte());
                    break;
                }
                case 4: {
                    const std::uint32_t page = Page(input);
                    const std::uint8_t value = input.Byte();
                    for (std::size_t i = 0; i < pageSize_; ++i) Put(page, i, value);
                    break;
                }
                case 5: {
                    const std::uint32_t page = Page(input);
                    const std::size_t cell = input.Byte();
                    SetChild(page, cell, Page(input));
                    break;
                }
                case 6: {
                    const std::uint32_t a = Page(input);
                    const std::uint32_t b = Page(input);
                    // Saved before page a is overwritten. If either page does not exist, nothing
                    // changes: reading it gives no bytes and writing it is dropped.
                    const std::string saved = PageBytes(a);
                    Copy(b, a);
                    Write(b, saved);
                    break;
                }
                default: {
                    const std::string copy = PageBytes(Page(input));
                    // Only a whole page added to a file of whole pages lands on a page boundary;
                    // after an uneven cut the step does nothing.
                    if (copy.size() == pageSize_ && bytes_.size() % pageSize_ == 0) {
                        bytes_ += copy;
                        PutBig(1, 28, static_cast<std::uint32_t>(bytes_.size() / pageSize_), 4);
                    }
                    break;
                }
            }
        }
        return std::move(bytes_);
    }

  private:
    std::uint32_t PageCount() const { return static_cast<std::uint32_t>(bytes_.size() / pageSize_); }
    // After a cut to 1300 bytes PageCount is 2 and this gives 0 to 3, where page 3 is the 276
    // bytes left over.
    std::uint32_t Page(ByteReader& input) const { return input.Byte() % (PageCount() + 2); }
    bool Has(std::uint32_t page, std::size_t offset) const {
        // Page 0 is ruled out first, as page - 1 would wrap round. The offset test stops a write
        // from spilling into the next page.
        return page >= 1 && offset < pageSize_ && (page - 1) * pageSize_ + offset < bytes_.size();
    }
    void Put(std::uint32_t page, std::size_t offset, std::uint8_t value) {
        if (Has(page, offset)) bytes_[(page - 1) * pageSize_ + offset] = static_cast<char>(value);
    }
    // Reads the highest byte first, as SQLite stores numbers: 0x01 0x2C gives 300. Bytes outside
    // the page or the file count as 0.
    std::uint32_t Big(std::uint32_t page, std::size_t offset, int count) const {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t at = offset + static_cast<std::size_t>(i);
            value = value << 8 |
                    (Has(page, at) ? static_cast<unsigned char>(bytes_[(page - 1) * pageSize_ + at]) : 0U);
        }
        return value;
    }
    void PutBig(std::uint32_t page, std::size_t offset, std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i, value >>= 8)
            Put(page, offset + static_cast<std::size_t>(i), static_cast<std::uint8_t>(value & 0xFF));
    }
    std::string PageBytes(std::uint32_t page) const {
        if (!Has(page, 0)) return {};
        return bytes_.substr((page - 1) * pageSize_, pageSize_);
    }
    void Write(std::uint32_t page, const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) Put(page, i, static_cast<std::uint8_t>(bytes[i]));
    }
    void Copy(std::uint32_t from, std::uint32_t to) { Write(to, PageBytes(from)); }

    // Where a b-tree page's header starts, its cell count, and where its cell pointers start.
    std::size_t Header(std::uint32_t page) const { return page == 1 ? 100 : 0; }
    std::size_t Cells(std::uint32_t page) const { return Big(page, Header(page) + 3, 2); }
    std::size_t Pointers(std::uint32_t page) const {
        // Interior pages, types 0x02 and 0x05, have four more header bytes for the right child.
        const std::uint32_t type = Big(page, Header(page), 1);
        return Header(page) + (type == 0x02 || type == 0x05 ? 12 : 8);
    }

    void RepeatPointer(std::uint32_t page, std::size_t from, std::size_t to) {
        const std::size_t cells = Cells(page);
        // Without cells the remainders below would divide by zero.
        if (cells == 0) return;
        const std::uint32_t pointer = Big(page, Pointers(page) + 2 * (from % cells), 2);
        PutBig(page, Pointers(page) + 2 * (to % cells), pointer, 2);
    }

    void SetChild(std::uint32_t page, std::size_t cell, std::uint32_t child) {
        if (cell >= Cells(page)) {
            PutBig(page, Header(page) + 8, child, 4);
            return;
        }
        // Cell pointers count from the page's start, even on page 1, and an interior cell begins
        // with its child's page number.
        const std::uint32_t pointer = Big(page, Pointers(page) + 2 * cell, 2);
        PutBig(page, pointer, child, 4);
    }

    std::string bytes_;
    std::size_t pageSize_;
};

}  // namespace

// The page size is set before the first table is created, since setting it later would not by
// itself change the file. Nine rows, i = 7, 108 and so on to 815, hold 1500 characters and so need
// overflow pages; i % 5 picks integer, real, text, blob or null for a. Row ids include both 64-bit
// extremes; i = 41 gives 100003 + 2 = 100005.
const char* const SoundDatabaseScript =
    "PRAGMA page_size = 512;"
    "PRAGMA journal_mode = DELETE;"
    "CREATE TABLE t (a, b);"
    "CREATE TABLE h (a, b);"
    "CREATE INDEX t_a ON t (a);"
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 899) "
    "INSERT INTO t (rowid, a, b) SELECT "
    "  CASE i WHEN 0 THEN -9223372036854775807 - 1 WHEN 899 THEN 9223372036854775807 "
    "         ELSE (i - 40) * 100003 + i % 3 END, "
    "  CASE i % 5 WHEN 0 THEN i * i WHEN 1 THEN i / 3.0 WHEN 2 THEN 'v' || i "
    "             WHEN 3 THEN zeroblob(i % 7) ELSE NULL END, "
    "  CASE WHEN i % 101 = 7 THEN printf('%01500d', i) ELSE substr(printf('%040d', i), 1, i % 40) END "
    "FROM n;"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
    "INSERT INTO h (rowid, a, b) SELECT i * 2, -i, printf('%030d', i) FROM n;";

const SoundDatabase& TheSoundDatabase() {
    static const SoundDatabase sound = Build();
    return sound;
}

std::string Damaged(const SoundDatabase& sound, ByteReader& input) {
    return Damage(sound.Bytes, sound.PageSize).Apply(input);
}

// Judges a cell by the varints at its start and does not measure the payload after them. pageSize
// must be a power of two, for the mask below, and a partial page at the end is passed over.
bool CellsRunPastAPage(const std::string& file, std::size_t pageSize) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(file[at]); };
    for (std::size_t start = 0; start + pageSize <= file.size(); start += pageSize) {
        const std::size_t header = start == 0 ? 100 : 0;
        const unsigned char type = byte(start + header);
        if (type != 0x05 && type != 0x0D) continue;
        const std::size_t pointers = header + (type == 0x05 ? 12 : 8);
        // A damaged count is capped at the pointers that fit, 252 on a 512-byte leaf after page 1,
        // so the pointer reads below stay in the page.
        const std::size_t cells = std::min<std::size_t>(
            byte(start + header + 3) << 8 | byte(start + header + 4), (pageSize - pointers) / 2);
        for (std::size_t i = 0; i < cells; ++i) {
            std::size_t at =
                (byte(start + pointers + 2 * i) << 8 | byte(start + pointers + 2 * i + 1)) & (pageSize - 1);
            // A leaf's cell: the payload's size and the row id; an interior page's: the child and the key.
            int varints = type == 0x0D ? 2 : 1;
            if (type == 0x05) at += 4;
            for (; varints > 0 && at < pageSize; --varints) {
                std::size_t length = 1;
                // A varint goes on while the high bit is set, up to nine bytes; the bound on at +
                // length keeps the byte read inside the page.
                while (length < 9 && at + length <= pageSize && (byte(start + at + length - 1) & 0x80) != 0)
                    ++length;
                at += length;
            }
            // With 512-byte pages, a leaf cell at 511 holding 0x05 ends its first varint at 512
            // with one still to come, so it runs past. A last varint ending exactly at 512 does
            // not.
            if (varints > 0 || at > pageSize) return true;
        }
    }
    return false;
}

const std::filesystem::path& ScratchFolder() {
    if (Folder().empty()) {
        std::error_code error;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, error) || ::access(base.c_str(), W_OK) != 0)
            base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "quillmere-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a scratch folder for damaged files");
        Folder() = pattern;
        // Folder's static exists by now, so it is destroyed only after this handler has run.
        std::atexit(RemoveFolder);
    }
    return Folder();
}

}  // namespace quillmere::fuzz
