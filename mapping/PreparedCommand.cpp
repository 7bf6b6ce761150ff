/*
 * Prepares the statement on the first run only, then steps it to its end and resets it, ready for
 * the next.
 */
#include "mapping/PreparedCommand.h"

#include <sqlite3.h>

namespace quillmere::mapping {

void PreparedCommand::Run(sqlite3* connection) {
    if (!native_) native_ = SqliteApi::PrepareStatement(connection, text_);
    const int result = sqlite3_step(native_.get());
    if (result != SQLITE_DONE) SqliteApi::ThrowStepFailure(connection, native_.get(), result);
    sqlite3_reset(native_.get());
}

}  // namespace quillmere::mapping
