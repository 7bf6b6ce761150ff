#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::app {

// The codes file: a text file of lines "<key> <value>", one per key. Reading needs no lock: the file
// is only ever replaced whole (data::AtomicFile), so a reader sees it before or after a change. A
// change is a read, change and replace that holds an exclusive lock (flock) on the lock file beside it,
// "<file>.lock", for its whole length, so that changes made side by side, by threads or processes,
// each keep the others' lines. The lock file is never replaced or removed; the system releases the
// lock of a holder that ends, even one that is killed.
class CodesFile {
  public:
    explicit CodesFile(std::filesystem::path path);

    // The lines of the file; none when there is no file; nothing when it exists but cannot be read
    // whole.
    std::optional<std::vector<std::string>> ReadLines() const;

    // The value on the line of `key`; the empty text when there is none or the file cannot be read.
    std::string ValueOf(std::string_view key) const;

    // Makes `value` the value of `key`, keeping every other line (empty lines are dropped). Waits for
    // the lock while another change holds it. Returns whether the file now holds the new line, on
    // disk (data::AtomicFile::Replace); when the file cannot be read whole, or the lock not be taken,
    // nothing is changed.
    bool SetValue(std::string_view key, std::string_view value) const;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path LockPath() const;

  private:
    std::filesystem::path path_;
};

}  // namespace quillmere::app
