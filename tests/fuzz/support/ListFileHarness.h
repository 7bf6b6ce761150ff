#pragma once

#include <string_view>

// The documents folder and the local database that the list import targets run against: a fresh
// folder for this process (in memory-backed /dev/shm when there is one), pointed to by
// XDG_DATA_HOME, with LocalStore opened in it once. The database's writes skip the disk's
// flushes: a fuzz run imports hundreds of thousands of files, and crash safety is tested elsewhere.
namespace quillmere::fuzz {

class ListFileHarness {
  public:
    // The harness of this process, set up on first use; removed when the process exits.
    static ListFileHarness& Instance();

    // Writes the bytes, as they are, as the whole list file of that name.
    void WriteListFile(std::string_view fileName, std::string_view bytes) const;

  private:
    ListFileHarness();
};

}  // namespace quillmere::fuzz
