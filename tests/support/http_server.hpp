#pragma once
// A tiny HTTP server on 127.0.0.1 for the update-check tests: it listens on a free port on a
// thread of its own and answers every request the same way until it is destroyed.

#include <atomic>
#include <string>
#include <thread>

namespace test_support {

struct http_server {
    enum class mode {
        body,     // a 200 response with `body` and its Content-Length
        endless,  // a 200 response without length that sends bytes until the client leaves
        silent,   // accepts and reads the request, then never answers
    };

    // Starts listening; throws std::runtime_error when no socket can be bound.
    explicit http_server(mode how, std::string body = {});
    // Stops listening, drops every connection and joins the thread.
    ~http_server();
    http_server(const http_server&) = delete;
    http_server& operator=(const http_server&) = delete;

    // "http://127.0.0.1:<port>" + path.
    std::string url(const std::string& path = "/version.txt") const;

    // Requests seen so far.
    int requests() const { return request_count.load(); }
    // Responses of the body mode that were sent whole and whose client then closed the connection:
    // the client has read all there was.
    int answered() const { return answered_count.load(); }

private:
    void serve();

    mode how;
    std::string body;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> request_count{0};
    std::atomic<int> answered_count{0};
    std::thread worker;
};

} // namespace test_support
