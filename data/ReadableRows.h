#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "mapping/RecordDatabase.h"

namespace quillmere::data {

// What a carry-over did: the rows now in the fresh database, and the rows read from the damaged file
// that the fresh database refused (a value too big, a constraint of its table, a row id met twice),
// which are still only in the kept file.
struct CarriedRows {
    std::int64_t Carried = 0;
    std::int64_t Refused = 0;
};

// What can still be read from a damaged database file, carried over into a fresh one.
class ReadableRows {
  public:
    // Copies into `fresh`, in one transaction, every row of each named table that SQLite can still
    // read from the damaged database kept at `keptPath`: with its row id (so that stored order is
    // kept) and the values, exactly as stored, of the columns that both tables have. Only the rows
    // on pages that cannot be read are passed over (mapping::StoredRowReader); rows below a damaged
    // interior page, and every table when the file's schema cannot be read, are lost.
    //
    // The kept files themselves are never opened: SQLite reads a copy of the file and its -wal and
    // -journal, made in a scratch folder beside it (removed afterwards), so that nothing SQLite does
    // while reading (rolling back a journal, checkpointing a -wal) reaches them. A file that is no
    // SQLite database at all is not copied and gives nothing.
    //
    // What the kept file holds never ends the carry-over, since it would end it the same way at every
    // later try: reading stops where the file makes it fail, for the rest of that table only (for
    // every table when it cannot be opened at all), and a row that the fresh table refuses is passed
    // over and counted. Only a failure that a later try may not meet (MayPassLater: a full disk, a
    // disk that fails, a file that cannot be made) is passed on, and undoes the whole carry-over: the
    // rows are still in the kept file then, and a fresh database without them must not pass for the
    // user's data.
    static CarriedRows CarryOver(const std::string& keptPath, mapping::RecordDatabase& fresh,
                                 const std::vector<std::string>& tables);

    // Whether a failure comes from where the files lie rather than from what they hold: the disk is
    // full or fails, a file or folder cannot be made, opened or written, memory is short, another
    // program holds a lock. Another try, later, may succeed.
    static bool MayPassLater(const std::exception& failure);
};

}  // namespace quillmere::data
