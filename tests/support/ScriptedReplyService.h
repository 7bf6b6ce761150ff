#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quillmere::testing {

// A service on 127.0.0.1 that answers every request with bytes written by hand: a reply that no
// well-behaved server library would send (a body shorter than its declared length, a chunk cut off,
// a reply that stalls and then goes on). It reads each request whole, then writes the pieces of the
// script in order, waiting before each as told, and closes the connection.
class ScriptedReplyService {
  public:
    struct Piece {
        std::chrono::milliseconds WaitBefore{0};
        std::string Bytes;
    };

    explicit ScriptedReplyService(std::vector<Piece> script);  // throws when it cannot listen
    ~ScriptedReplyService();  // stops within a bounded time, also while a piece waits
    ScriptedReplyService(const ScriptedReplyService&) = delete;
    ScriptedReplyService& operator=(const ScriptedReplyService&) = delete;

    // http://127.0.0.1:<port>/exchange
    std::string Address() const;

    // A complete reply of that status line and body, with a Content-Length header.
    static std::string WholeReply(const std::string& statusLine, const std::string& body,
                                  const std::string& extraHeaders = {});

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillmere::testing
