/*
 * Serves a fixed script of raw bytes over plain sockets, one connection at a time, on a single
 * thread. For each connection the thread reads a whole request, sends the pieces with their waits,
 * and closes. The thread blocks either in poll or in a timed wait between pieces, so stopping sets
 * a shared flag and then wakes both, through an eventfd and a condition variable, before joining.
 */
#include "tests/support/ScriptedReplyService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

namespace quillmere::testing {
namespace {

// Owns a file descriptor.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

// The longest a single poll lasts before the stop flag is looked at again.
constexpr int PollSliceMs = 50;

// The length a request declares for its body; 0 without one.
std::size_t DeclaredLength(std::string_view headers) {
    constexpr std::string_view Name = "content-length:";
    for (std::size_t at = 0; at < headers.size();) {
        const std::size_t end = headers.find("\r\n", at);
        std::string line(
            headers.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        // Header names are case-insensitive, so the line is lowered before it is compared.
        for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // strtoul skips the blank after the colon: "Content-Length: 12" gives 12.
        if (line.rfind(Name, 0) == 0) return std::strtoul(line.c_str() + Name.size(), nullptr, 10);
        if (end == std::string_view::npos) break;
        at = end + 2;
    }
    return 0;
}

}  // namespace

struct ScriptedReplyService::Impl {
    std::vector<Piece> Script;
    Descriptor Listener{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    // Written once at the stop and never read, so it stays readable and every later poll returns
    // at once.
    Descriptor Wake{::eventfd(0, EFD_CLOEXEC)};
    int Port = -1;
    std::mutex Lock;
    std::condition_variable Stopping;
    bool Stopped = false;
    std::thread Thread;

    bool IsStopped() {
        const std::lock_guard lock(Lock);
        return Stopped;
    }

    // Waits until fd is readable; false when the service stops first.
    bool WaitReadable(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {Wake.Get(), POLLIN, 0}};
        while (!IsStopped()) {
            // A hang-up or error counts as readable, so that the following recv or accept reports
            // it. When only Wake fired, the result is false.
            if (::poll(fds, 2, PollSliceMs) > 0) return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        }
        return false;
    }

    // Reads the request's headers and as much body as they declare.
    bool ReadRequest(int fd) {
        std::string bytes;
        std::size_t headersEnd = std::string::npos;
        std::size_t wanted = std::string::npos;
        char buffer[4096];
        // The total is unknown until the blank line has arrived. With headers ending at 100 and a
        // declared length of 12, it becomes 100 + 4 + 12 = 116 bytes.
        while (wanted == std::string::npos || bytes.size() < wanted) {
            if (!WaitReadable(fd)) return false;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // The client closed early or the read failed; the connection then gets no answer.
            if (got <= 0) return false;
            bytes.append(buffer, static_cast<std::size_t>(got));
            if (headersEnd == std::string::npos &&
                (headersEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
                wanted = headersEnd + 4 + DeclaredLength(std::string_view(bytes).substr(0, headersEnd));
            }
        }
        return true;
    }

    void Answer(int fd) {
        if (!ReadRequest(fd)) return;
        for (const Piece& piece : Script) {
            std::unique_lock lock(Lock);
            // The wait releases the lock and ends early when the service stops, leaving the rest
            // of the script unsent.
            if (Stopping.wait_for(lock, piece.WaitBefore, [this] { return Stopped; })) return;
            lock.unlock();
            std::string_view rest = piece.Bytes;
            while (!rest.empty()) {
                // MSG_NOSIGNAL turns a write to a departed client into an error instead of a
                // SIGPIPE that would kill the test. A send may take only part of the bytes, hence
                // the loop.
                const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
                if (sent <= 0) return;
                rest.remove_prefix(static_cast<std::size_t>(sent));
            }
        }
    }

    void Serve() {
        while (WaitReadable(Listener.Get())) {
            // Closed at the end of each round, which is what ends the reply for the client.
            const Descriptor connection(::accept4(Listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (connection.Get() >= 0) Answer(connection.Get());
        }
    }
};

ScriptedReplyService::ScriptedReplyService(std::vector<Piece> script) : impl_(std::make_unique<Impl>()) {
    // Set before the thread starts and not changed later, so Serve reads it without the lock.
    impl_->Script = std::move(script);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    const int listener = impl_->Listener.Get();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so bind picks a free one and getsockname reports it.
    if (listener < 0 || impl_->Wake.Get() < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the scripted service cannot listen");
    }
    impl_->Port = ntohs(address.sin_port);
    // Started last: a throw above leaves no thread to join, and the descriptors close themselves.
    impl_->Thread = std::thread([impl = impl_.get()] { impl->Serve(); });
}

ScriptedReplyService::~ScriptedReplyService() {
    {
        const std::lock_guard lock(impl_->Lock);
        impl_->Stopped = true;
    }
    impl_->Stopping.notify_all();
    const std::uint64_t one = 1;
    // An eventfd takes exactly eight bytes, hence the 64-bit value.
    [[maybe_unused]] const ssize_t written = ::write(impl_->Wake.Get(), &one, sizeof one);
    impl_->Thread.join();
}

std::string ScriptedReplyService::Address() const {
    return "http://127.0.0.1:" + std::to_string(impl_->Port) + "/exchange";
}

// The status line comes without a line end, while each extra header must bring its own "\r\n",
// because the blank line follows directly. A body of "OK" declares a length of 2.
std::string ScriptedReplyService::WholeReply(const std::string& statusLine, const std::string& body,
                                             const std::string& extraHeaders) {
    return statusLine +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

}  // namespace quillmere::testing
