#pragma once

// A table's b-tree read from the bytes of a database file by a parser of its own, to learn which row
// ids each leaf page holds and which range of row ids the interior pages above it give it: what
// SQLite's own reading does not tell once a page of the table is damaged.
//
// Nothing of the file is trusted: a page number may lie past the end of the file, a page may point
// at itself or at pages another page points at too, a cell may point anywhere. Each page is read
// at most once, so reading a table takes time in proportion to the file's size, whatever its
// pages hold.

#include <cstdint>
#include <string>
#include <vector>

namespace quillmere::mapping {

// The row ids [First, Last] that one reference from an interior page gives the page below it.
struct RowidStretch {
    std::int64_t First = 0;
    std::int64_t Last = 0;
    // Whether one leaf page, found in order from the table's root, holds the stretch and holds it
    // in order: its cells' row ids rising, each inside [First, Last], every interior page above it
    // in order too, and no page of the way met before. SQLite's scan of the table, sought to the
    // stretch's first row id, then meets exactly `LeafRowids`, one after the other.
    bool InOrder = false;
    std::vector<std::int64_t> LeafRowids;  // the leaf's row ids when the stretch is in order
    // Whether SQLite's scan, at the end of the stretch before, steps straight onto this leaf: both
    // are in order, and no reference lies between them.
    bool FollowsPrevious = false;
};

// What the file holds of one table's b-tree.
struct TablePages {
    // Rising and disjoint, together every row id from the least to the greatest.
    std::vector<RowidStretch> Stretches;
    // Every row id on a leaf page reached from the root that is no stretch's leaf in order: rising,
    // each once. Whatever SQLite can read by row id in a stretch not in order is among them.
    std::vector<std::int64_t> LooseRowids;
    std::int64_t PagesRead = 0;
};

// Reads the b-tree whose root is page `rootPage` of the database file at `path`. A file whose header
// cannot be read, or a root page that is no table page, gives one stretch of every row id, not in
// order, and no row id.
TablePages ReadTablePages(const std::string& path, std::uint32_t rootPage);

}  // namespace quillmere::mapping
