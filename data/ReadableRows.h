#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mapping/RecordDatabase.h"

namespace quillmere::data {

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
    // Returns the number of rows carried over. A failure to make the copy or to bring it to its last
    // commit (a full disk, say) is passed on, as is a failure while writing into `fresh`, which
    // undoes the whole carry-over: the rows are still in the kept file then, and a fresh database
    // without them must not pass for the user's data.
    static std::int64_t CarryOver(const std::string& keptPath, mapping::RecordDatabase& fresh,
                                  const std::vector<std::string>& tables);
};

}  // namespace quillmere::data
