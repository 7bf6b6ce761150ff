#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "tests/fuzz/support/ByteReader.h"

// A small sound SQLite database file, built once per process, and the damage that a fuzz input does
// to a copy of its bytes: the shapes a failing disk, a misdirected write or a cut copy leave.
namespace quillmere::fuzz {

struct SoundDatabase {
    std::string Bytes;
    std::size_t PageSize = 0;
    // The row ids of its table t (a, b), whose values are of every storage class, some long enough to
    // go on overflow pages. Beside it are a table h (a, b) whose row ids lie among t's, and an index.
    std::set<std::int64_t> Rowids;
};

// The statements that build it, in a file of 512-byte pages (also for making corpus inputs: the
// sqlite3 shell builds the same pages from them).
extern const char* const SoundDatabaseScript;

const SoundDatabase& TheSoundDatabase();

// The sound file's bytes, damaged by up to 64 steps read from the input, each a byte choosing one of:
//   0 page, page            the first page's bytes written over the second
//   1 page, offset(2), n, n bytes    bytes written into a page
//   2 size(4)               the file cut to size % (its size + 1) bytes
//   3 page, i, j            cell pointer j of a b-tree page made equal to cell pointer i
//   4 page, byte            a page filled with one byte
//   5 page, i, page         the child of cell i of an interior page, or its right child when i is
//                           past its cells, made that page
//   6 page, page            two pages swapped
//   7 page                  a copy of the page appended, the header's page count raised to match
// A page is a byte taken modulo (page count + 2), so that page 0 and the page past the end occur.
std::string Damaged(const SoundDatabase& sound, ByteReader& input);

// Whether a cell of a table's b-tree page in the file runs past the end of its page: SQLite then reads
// on into memory of its own past the page, whose bytes differ from one run to the next, so that what
// it reads by row id from that page is not fixed.
bool CellsRunPastAPage(const std::string& file, std::size_t pageSize);

// A folder of this process for scratch files (in memory-backed /dev/shm when there is one), removed
// when the process exits.
const std::filesystem::path& ScratchFolder();

}  // namespace quillmere::fuzz
