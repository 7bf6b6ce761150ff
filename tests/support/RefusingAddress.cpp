/*
 * Binds a loopback socket to a port the system picks, never listens on it, and holds it until
 * destruction, so connections to the address built from it are refused.
 */
#include "tests/support/RefusingAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quillmere::testing {

RefusingAddress::RefusingAddress() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (socket_ < 0) throw std::runtime_error("no socket for a refusing address");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // any free port
    socklen_t length = sizeof address;
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(socket_);
        // The destructor does not run when the constructor throws, hence the close just before.
        throw std::runtime_error("no port for a refusing address");
    }
    // getsockname has replaced port 0 with the chosen one.
    address_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/exchange";
}

RefusingAddress::~RefusingAddress() { ::close(socket_); }

}  // namespace quillmere::testing
