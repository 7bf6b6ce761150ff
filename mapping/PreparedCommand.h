#pragma once

#include <string>

#include "mapping/SqliteApi.h"

namespace quillmere::mapping {

// A statement without parameters or result rows that runs again and again (the savepoint commands
// of an insert): prepared on its first run, then only stepped and reset, so that no run after the
// first pays a preparation. Finalized by Dispose or destruction; a later run prepares it again.
class PreparedCommand {
  public:
    explicit PreparedCommand(std::string text) : text_(std::move(text)) {}

    // Runs once on the connection. Failures: those of SqliteApi::PrepareStatement, and of
    // SqliteApi::ThrowStepFailure for a step that does not finish; the command stays usable.
    void Run(sqlite3* connection);
    // Finalizes the statement (before the connection closes).
    void Dispose() noexcept { native_.reset(); }

  private:
    std::string text_;
    NativeStatement native_;
};

}  // namespace quillmere::mapping
