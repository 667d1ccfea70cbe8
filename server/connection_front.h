#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

using SSL_CTX = struct ssl_ctx_st;

namespace tallivant::server {

struct FrontOptions {
    std::string host;
    int port = 0;                      // 0: any free port
    SSL_CTX* tls = nullptr;            // nullptr: plain HTTP; not owned
    std::chrono::seconds deadline{30}; // from connecting to the last byte of the answer
    std::size_t perAddress = 16;       // connections open at once from one client address
    std::size_t maxConnections = 4096;
    std::size_t maxHeaderBytes = 64 * 1024;
    std::size_t maxBodyBytes = 16 * 1024 * 1024; // a larger body is passed on as it comes, for refusing
    // After stop(), how long requests already received may take to be answered.
    std::chrono::seconds stopGrace{4};
};

// The service's public socket. One thread waits on every connection at once: it completes the TLS
// handshake, collects a whole request (headers and body) and only then hands it to the HTTP server
// behind it on loopback, whose worker threads so never wait for a slow client. It holds every
// connection to a deadline for the whole exchange and limits the connections of each address.
// The request goes in with the header "X-Tallivant-Peer" naming the client's address.
class ConnectionFront {
public:
    explicit ConnectionFront(FrontOptions options);
    ~ConnectionFront();
    ConnectionFront(const ConnectionFront&) = delete;
    ConnectionFront& operator=(const ConnectionFront&) = delete;

    // Throws std::runtime_error when the address cannot be bound.
    void bind();
    int port() const { return m_port; }
    // Serves until stop() and until the requests already passed on are answered (within the
    // grace); then calls `drained`.
    void run(int backendPort, const std::function<void()>& drained);
    // From any thread: stops accepting and closes every connection whose request has not fully
    // arrived.
    void stop();
    bool isRunning() const { return m_running; }

private:
    struct Connection;
    FrontOptions m_options;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_running{false};
};

inline constexpr const char* kPeerHeader = "X-Tallivant-Peer";

} // namespace tallivant::server
