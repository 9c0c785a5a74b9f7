#include "support/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace test_support {

namespace {

// Sends all bytes; false when the peer has gone.
bool send_all(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
        // test process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

// Waits up to `ms` for fd to be readable.
bool readable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    // Every wait is bounded, so loops return regularly to check stopping.
    return ::poll(&p, 1, ms) > 0;
}

} // namespace

http_server::http_server(mode how_, std::string body_) : how(how_), body(std::move(body_))
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, so bind takes a free port, and getsockname then
    // reports which one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            ::close(listener);
        throw std::runtime_error("the test HTTP server cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    worker = std::thread([this] { serve(); });
}

http_server::~http_server()
{
    // The worker sees this within about 50 ms while it waits to accept, or between chunks in the
    // endless mode.
    stopping = true;
    worker.join();
    ::close(listener);
}

std::string http_server::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

void http_server::serve()
{
    std::vector<int> held;  // connections of the silent mode, kept open until the end
    while (!stopping) {
        if (!readable(listener, 50))
            continue;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::string request;
        char buffer[1024];
        // Reading stops at the end of the headers, after 2 s of silence, or when the peer closes.
        // A request body is not read.
        while (request.find("\r\n\r\n") == std::string::npos && readable(client, 2000)) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, std::size_t(n));
        }
        // A request is counted even when its headers never arrived complete.
        ++request_count;
        switch (how) {
        case mode::body:
            if (send_all(client, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n" + body)) {
                // The client closing its end tells that it has taken the whole response.
                ::shutdown(client, SHUT_WR);
                // Only recv returning 0, an orderly close by the client, counts as answered. An
                // error or a 2 s timeout does not.
                while (readable(client, 2000)) {
                    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                    if (n <= 0) {
                        answered_count += n == 0;
                        break;
                    }
                }
            }
            break;
        case mode::endless: {
            send_all(client, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
            const std::string chunk(4096, '7');
            // Sending goes on until the client has gone and send fails, or until the destructor
            // sets stopping.
            while (!stopping && send_all(client, chunk)) {
            }
            break;
        }
        case mode::silent:
            // continue skips the close below, so silent connections stay open until serve returns.
            held.push_back(client);
            continue;
        }
        ::close(client);
    }
    for (int fd : held)
        ::close(fd);
}

} // namespace test_support
