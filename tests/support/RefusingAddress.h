#pragma once

#include <string>

namespace quillmere::testing {

// An address on 127.0.0.1 at which nothing can be reached for as long as this object lives: its port
// is bound here but never listened on, so a connection is refused at once, and no other service
// (another test's, under a parallel run) can take the port meanwhile.
class RefusingAddress {
  public:
    RefusingAddress();  // throws when no port can be bound
    ~RefusingAddress();
    RefusingAddress(const RefusingAddress&) = delete;
    RefusingAddress& operator=(const RefusingAddress&) = delete;

    // http://127.0.0.1:<port>/exchange
    const std::string& Address() const { return address_; }

  private:
    int socket_ = -1;
    std::string address_;
};

}  // namespace quillmere::testing
