#include "mapping/LockableRecordDatabase.h"

namespace quillmere::mapping {

LockableRecordDatabase::LockableRecordDatabase(const DatabaseSource& source, std::int32_t openFlags)
    : RecordDatabase(source.FilePath, openFlags, source.DatesAsTicks) {}

DatabaseLockScope LockableRecordDatabase::AcquireLock() { return DatabaseLockScope(lockObject_); }

}  // namespace quillmere::mapping
