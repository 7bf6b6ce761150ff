/*
 * Answers HTTP requests from a forked child, one connection at a time. The constructor opens a
 * loopback listener and forks; the child then loops over accept, Answer and close until the
 * destructor ends it, while the parent keeps just the port and the child's id. Answer picks its
 * reply from the form fields in the request body.
 */
#include "bench/ListService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace quillmere::bench {
namespace {

// send may take part of the bytes, so the rest is offered again. MSG_NOSIGNAL makes a client that
// hung up a false return; without it SIGPIPE would end the child.
bool SendAll(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// The value of a form field; the names the client sends need no decoding.
std::string FieldValue(std::string_view body, std::string_view name) {
    const std::string key = std::string(name) + "=";
    // In "action=download&subject=a" the first pair ends at 15 and the next starts at 16; its end
    // is clipped to the size, 25, so at becomes 26 and the loop stops.
    for (std::size_t at = 0; at <= body.size();) {
        const std::size_t end = std::min(body.find('&', at), body.size());
        const std::string_view pair = body.substr(at, end - at);
        if (pair.starts_with(key)) return std::string(pair.substr(key.size()));
        at = end + 1;
    }
    return {};
}

// Reads one request (headers, then a body of its declared length) and answers it.
void Answer(int socket, const std::string& folder) {
    std::string request;
    char buffer[16384];
    std::size_t headersEnd = std::string::npos;
    std::size_t length = 0;
    // With headersEnd at 100 and a length of 20, reading goes on until 124 bytes are in, the 4
    // being the blank line's.
    while (headersEnd == std::string::npos || request.size() < headersEnd + 4 + length) {
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        request.append(buffer, static_cast<std::size_t>(got));
        // Searches all bytes so far, since the blank line may be split between two reads.
        if (headersEnd == std::string::npos && (headersEnd = request.find("\r\n\r\n")) != std::string::npos) {
            const std::size_t field = request.find("Content-Length: ");
            if (field != std::string::npos && field < headersEnd)
                length = std::strtoul(&request[field + 16], nullptr, 10);
        }
    }
    const std::string_view body = std::string_view(request).substr(headersEnd + 4, length);
    if (FieldValue(body, "action") != "download") {
        SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK");
        return;
    }
    const std::string name = FieldValue(body, "subject");
    const int file =
        name.find('/') == std::string::npos ? ::open((folder + "/" + name).c_str(), O_RDONLY) : -1;
    struct stat status {};
    const off_t size = file >= 0 && ::fstat(file, &status) == 0 ? status.st_size : 0;
    if (SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
                            "\r\nConnection: close\r\n\r\n")) {
        // sendfile advances offset itself; a result of 0, as when the file has shrunk, ends the
        // loop.
        for (off_t offset = 0; offset < size;) {
            if (::sendfile(socket, file, &offset, static_cast<std::size_t>(size - offset)) <= 0) break;
        }
    }
    if (file >= 0) ::close(file);
}

}  // namespace

ListService::ListService(std::string folder) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one, which getsockname reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("the list service cannot listen");
    }
    port_ = ntohs(address.sin_port);
    // Listening starts before the fork, so a client may connect at once and wait in the queue
    // until the child accepts.
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("the list service cannot start");
    if (child_ == 0) {
        while (true) {
            const int socket = ::accept(listener, nullptr, nullptr);
            if (socket < 0) continue;
            Answer(socket, folder);
            ::close(socket);
        }
    }
    ::close(listener);
}

ListService::~ListService() {
    ::kill(child_, SIGTERM);
    ::waitpid(child_, nullptr, 0);
}

std::string ListService::Address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/exchange"; }

}  // namespace quillmere::bench
