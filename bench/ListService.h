#pragma once

// The synchronisation's web service for peak-memory runs: it serves the list files of a folder over
// HTTP on 127.0.0.1, in a child process of its own, so that the measured process holds only what
// the synchronisation itself holds. An upload is answered "OK"; a list request with the file of
// that name in the folder (nothing when there is none), streamed from the file.

#include <sys/types.h>

#include <string>

namespace quillmere::bench {

class ListService {
  public:
    explicit ListService(std::string folder);  // throws when it cannot listen or fork
    ~ListService();                            // ends the child and waits for it
    ListService(const ListService&) = delete;
    ListService& operator=(const ListService&) = delete;

    // http://127.0.0.1:<port>/exchange
    std::string Address() const;

  private:
    pid_t child_ = -1;
    int port_ = 0;
};

}  // namespace quillmere::bench
