// Damaged files of the shapes that disks and stray writes leave, read by StoredRowReader: it hands
// over exactly the rows that SQLite reads by row id in the same file, each once and in rising order,
// and reads each page of the file once, whatever the pages point at.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mapping/StoredRows.h"
#include "tests/mapping/StoredRowsFixture.h"
#include "tests/support/DamagedFile.h"

namespace quillmere::mapping {
namespace {

namespace fs = std::filesystem;
namespace damage = quillmere::testing;
using quillmere::testing::RawConnection;
using testing::StoredRowsTest;

std::set<std::int64_t> RowidsOfTable(int count) {
    std::set<std::int64_t> rowids;
    for (int i = 1; i <= count; ++i) rowids.insert(i * 3);
    return rowids;
}

// The row ids of `table` not handed over, and those handed over that are not the table's.
struct Difference {
    std::set<std::int64_t> Lost;
    std::set<std::int64_t> Foreign;
};

Difference Compared(const std::vector<StoredRow>& handed, const std::set<std::int64_t>& table) {
    Difference difference{table, {}};
    for (const StoredRow& row : handed) {
        if (difference.Lost.erase(row.Rowid) == 0) difference.Foreign.insert(row.Rowid);
    }
    return difference;
}

std::set<std::int64_t> SetOf(const std::vector<std::int64_t>& rowids) {
    return {rowids.begin(), rowids.end()};
}

// A page written where another belongs, as a misdirected write leaves it, and a cell pointer repeated:
// SQLite's scan meets rows twice and out of order, while a search by row id finds each in one place.
TEST_F(StoredRowsTest, APageWrittenOverAnotherOrACellRepeatedGivesEachRowOnce) {
    constexpr int Rows = 3000;
    CreateTable("t", Rows);
    const std::string sound = damage::ReadWhole(PathOf());
    const std::vector<std::uint32_t> leaves = damage::LeafPagesOf(PathOf(), "t");
    ASSERT_GT(leaves.size(), 40U);
    const std::uint32_t earlier = leaves[10];
    const std::uint32_t later = leaves[11];
    const std::vector<std::int64_t> onEarlier = damage::RowidsOnLeaf(sound, earlier);
    const std::vector<std::int64_t> onLater = damage::RowidsOnLeaf(sound, later);

    const struct {
        const char* Name;
        std::function<void()> Damage;
        std::vector<std::int64_t> Lost;  // empty: as SQLite reads it by row id
    } cases[] = {
        {"the earlier leaf over the later", [&] { damage::CopyPage(PathOf(), earlier, later); }, onLater},
        {"the later leaf over the earlier", [&] { damage::CopyPage(PathOf(), later, earlier); }, onEarlier},
        {"an old copy of the later leaf over the earlier",
         [&] {
             // The later leaf's rows change in place after the copy was taken: only the current
             // values, found by row id, are the table's.
             RawConnection(PathOf()).Run("UPDATE t SET b = printf('%090d', -a) WHERE rowid BETWEEN " +
                                         std::to_string(onLater.front()) + " AND " +
                                         std::to_string(onLater.back()));
             std::string bytes = damage::ReadWhole(PathOf());
             bytes.replace(damage::PageStart(earlier), damage::PageSize,
                           sound.substr(damage::PageStart(later), damage::PageSize));
             damage::WriteWhole(PathOf(), bytes);
         },
         onEarlier},
        {"a cell pointer repeated further on",
         [&] { damage::RepeatCellPointer(PathOf(), earlier, 5, 8); },
         {}},
        {"a cell pointer repeated further back",
         [&] { damage::RepeatCellPointer(PathOf(), earlier, 8, 5); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        damage::WriteWhole(PathOf(), sound);
        c.Damage();
        const std::vector<StoredRow> handed = ExpectTheRowsReadByRowid(PathOf(), "t", RowidsOfTable(Rows));
        const Difference difference = Compared(handed, RowidsOfTable(Rows));
        EXPECT_TRUE(difference.Foreign.empty());
        if (!c.Lost.empty()) {
            EXPECT_EQ(difference.Lost, SetOf(c.Lost));
        }
        EXPECT_GE(handed.size(), Rows - onEarlier.size());
        // The fresh table takes every row handed over.
        EXPECT_EQ(CarryOver(PathOf(), "t"), static_cast<std::int64_t>(handed.size()));
        fs::remove(PathOf("fresh.db"));
    }
}

// An interior page of another table written over a leaf of this one: the scan runs through the other
// table's leaves, whose rows lie outside the range that the leaf's parent gives it.
TEST_F(StoredRowsTest, AnotherTablesInteriorPageOverALeafBringsNoneOfItsRows) {
    constexpr int Rows = 100;
    CreateTable("t", Rows);
    RawConnection(PathOf()).Run(
        "CREATE TABLE h (a, b); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
        "20000) "
        "INSERT INTO h (rowid, a, b) SELECT 1000 + i, -i, printf('%040d', i) FROM n");
    const std::string sound = damage::ReadWhole(PathOf());
    const std::vector<std::uint32_t> leaves = damage::LeafPagesOf(PathOf(), "t");
    const std::vector<std::uint32_t> interior = damage::InteriorPagesOf(PathOf(), "h");
    ASSERT_GE(leaves.size(), 3U);
    ASSERT_FALSE(interior.empty());
    for (const std::uint32_t from : {interior.front(), interior.back()}) {
        SCOPED_TRACE(from);
        damage::WriteWhole(PathOf(), sound);
        damage::CopyPage(PathOf(), from, leaves[1]);
        const std::vector<StoredRow> handed = ExpectTheRowsReadByRowid(PathOf(), "t", RowidsOfTable(Rows));
        const Difference difference = Compared(handed, RowidsOfTable(Rows));
        EXPECT_TRUE(difference.Foreign.empty()) << difference.Foreign.size() << " rows of another table";
        EXPECT_EQ(difference.Lost, SetOf(damage::RowidsOnLeaf(sound, leaves[1])));
    }
}

// A leaf lost whole, and the first record of the sound leaf after it broken: the scan fails at the
// start of both, and the rest of the second leaf is still there to be read row by row.
TEST_F(StoredRowsTest, ALostLeafBeforeALeafWhoseFirstRecordIsBrokenLosesOnlyThoseRows) {
    constexpr int Rows = 3000;
    CreateTable("t", Rows);
    const std::string sound = damage::ReadWhole(PathOf());
    const std::vector<std::uint32_t> leaves = damage::LeafPagesOf(PathOf(), "t");
    std::vector<std::int64_t> lost = damage::RowidsOnLeaf(sound, leaves[10]);
    damage::OverwritePages(PathOf(), {leaves[10]});
    {
        std::string bytes = damage::ReadWhole(PathOf());
        std::size_t at = damage::CellsOnLeaf(bytes, leaves[11]).front();
        damage::ReadVarint(bytes, at);
        lost.push_back(damage::ReadVarint(bytes, at));
        bytes[at] = '\x7F';
        damage::WriteWhole(PathOf(), bytes);
    }
    const std::vector<StoredRow> handed = ExpectTheRowsReadByRowid(PathOf(), "t", RowidsOfTable(Rows));
    const Difference difference = Compared(handed, RowidsOfTable(Rows));
    EXPECT_TRUE(difference.Foreign.empty());
    EXPECT_EQ(difference.Lost, SetOf(lost));
}

// Every record broken on every leaf after the first, the cells in place: each row is tried once, not
// once for every leaf after it.
TEST_F(StoredRowsTest, BrokenRecordsOnEveryLeafAreEachTriedOnce) {
    constexpr int Rows = 20000;
    CreateTable("t", Rows);
    const std::string sound = damage::ReadWhole(PathOf());
    const std::vector<std::uint32_t> leaves = damage::LeafPagesOf(PathOf(), "t");
    damage::BreakRecordsOnLeaves(PathOf(), std::vector<std::uint32_t>(leaves.begin() + 1, leaves.end()));

    StoredRowReader::ReadingWork work;
    const std::vector<StoredRow> handed = ReadFromCopy(PathOf(), "t", &work);
    const std::vector<std::int64_t> first = damage::RowidsOnLeaf(sound, leaves.front());
    EXPECT_EQ(RowidsOf(handed), SetOf(first));
    EXPECT_LE(work.RowsReadAlone, Rows);
    EXPECT_LE(work.Scans, static_cast<std::int64_t>(leaves.size()));
    EXPECT_LE(work.PagesRead, static_cast<std::int64_t>(sound.size() / damage::PageSize));
}

// A file of 64 KiB pages whose table root holds 7000 cells, each pointing at one interior page that
// is its own right child: each page is read once, not once for every way that leads to it.
TEST_F(StoredRowsTest, AnInteriorPageThatIsItsOwnChildIsReadOnce) {
    constexpr std::size_t Page = 65536;
    constexpr std::uint32_t Cells = 7000;
    {
        RawConnection source(PathOf(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        source.Run("PRAGMA page_size = 65536");
        source.Run("CREATE TABLE t (a, b); INSERT INTO t VALUES (1, 2)");
    }
    std::string bytes = damage::ReadWhole(PathOf());
    ASSERT_EQ(bytes.size(), 2 * Page);
    const auto put = [](std::string& to, std::size_t at, std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i, value >>= 8) to[at + i] = static_cast<char>(value & 0xFF);
    };
    std::string root(Page, '\0');
    root[0] = '\x05';
    put(root, 3, Cells, 2);
    put(root, 8, 3, 4);
    std::size_t content = Page;
    for (std::uint32_t key = 1; key <= Cells; ++key) {
        std::string cell(4, '\0');
        put(cell, 0, 3, 4);
        if (key >= 128) cell += static_cast<char>(0x80 | key >> 7);
        cell += static_cast<char>(key & 0x7F);
        content -= cell.size();
        root.replace(content, cell.size(), cell);
        put(root, 12 + 2 * (key - 1), static_cast<std::uint32_t>(content), 2);
    }
    put(root, 5, static_cast<std::uint32_t>(content), 2);
    std::string loop(Page, '\0');
    loop[0] = '\x05';
    put(loop, 8, 3, 4);
    bytes.replace(Page, Page, root);
    bytes += loop;
    put(bytes, 28, 3, 4);  // the page count in the header
    damage::WriteWhole(PathOf(), bytes);

    StoredRowReader::ReadingWork work;
    const std::vector<StoredRow> handed = ReadFromCopy(PathOf(), "t", &work);
    EXPECT_TRUE(handed.empty());
    EXPECT_LE(work.PagesRead, 3);
    EXPECT_EQ(work.RowsReadAlone, 0);
}

// A file cut short inside a page: SQLite refuses it for its header's page count unless the schema is
// writable, and then reads the rows of the pages that are there.
TEST_F(StoredRowsTest, AFileCutShortGivesTheRowsOfThePagesThatAreThere) {
    constexpr int Rows = 3000;
    CreateTable("t", Rows);
    const std::string sound = damage::ReadWhole(PathOf());
    const std::vector<std::uint32_t> leaves = damage::LeafPagesOf(PathOf(), "t");
    const std::uint32_t cut = leaves[30];
    fs::resize_file(PathOf(), damage::PageStart(cut) + 1000);

    const std::vector<StoredRow> handed = ExpectTheRowsReadByRowid(PathOf(), "t", RowidsOfTable(Rows));
    std::set<std::int64_t> whole;
    for (const std::uint32_t leaf : leaves) {
        if (leaf >= cut) continue;
        for (const std::int64_t rowid : damage::RowidsOnLeaf(sound, leaf)) whole.insert(rowid);
    }
    ASSERT_GT(whole.size(), 1000U);
    const std::set<std::int64_t> rowids = RowidsOf(handed);
    EXPECT_TRUE(std::includes(rowids.begin(), rowids.end(), whole.begin(), whole.end()));
}

}  // namespace
}  // namespace quillmere::mapping
