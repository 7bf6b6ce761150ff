/*
 * Opens the database when an entry is made and closes it on suspension.
 */
#include "mapping/DatabasePoolEntry.h"

#include <utility>

namespace quillmere::mapping {

DatabasePoolEntry::DatabasePoolEntry(DatabaseSource source, std::int32_t openFlags, SerialTaskQueue queue)
    : Source(std::move(source)),
      Database(std::make_shared<LockableRecordDatabase>(Source, openFlags, std::move(queue))) {}

void DatabasePoolEntry::OnAppSuspended() {
    // Moved out first, so Database is already empty if Dispose throws, and a repeated call finds
    // null and does nothing.
    const std::shared_ptr<LockableRecordDatabase> database = std::move(Database);
    Database.reset();
    if (database) database->Dispose();
}

}  // namespace quillmere::mapping
