#pragma once

#include "connection_front.h"
#include "sync_store.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

namespace httplib {
class Server;
class ContentReader;
struct Request;
struct Response;
} // namespace httplib

namespace tallivant::server {

struct ServeOptions {
    std::string host;
    int port = 0;     // 0: any free port (tests)
    std::string cert; // both empty: plain HTTP
    std::string key;
    // Worker threads, each with its database connection. Slow clients never hold one: requests
    // reach them whole.
    int threads = 32;
    // A push of 150 records of a few kilobytes each, sealed and base64-encoded, is well under a
    // megabyte; this leaves room for records with long texts.
    std::size_t maxBodyBytes = 16 * 1024 * 1024;
    // For receiving a request's body and for each write of the answer; the client gives up after 30
    // seconds. The stores bound each statement themselves.
    std::chrono::seconds timeout{20};
    // For a whole exchange, from connecting to the last byte of the answer; devices give up after
    // 30 seconds themselves.
    std::chrono::seconds deadline{30};
    // Connections open at once from one address: an office behind one router has a few devices,
    // each with one request at a time.
    std::size_t perAddress = 16;
};

// Whether every address `host` names is this computer's own.
bool isLoopbackHost(const std::string& host);

// The four operations over HTTP or HTTPS, one line per request on `log`.
class SyncServer {
public:
    SyncServer(StorePool& pool, const ServeOptions& options, std::ostream& log);
    ~SyncServer();
    SyncServer(const SyncServer&) = delete;
    SyncServer& operator=(const SyncServer&) = delete;

    // Throws std::runtime_error when the certificate or key cannot be used or the address cannot
    // be bound.
    void bind();
    int port() const { return m_port; }
    // Serves until stop(); requests already received are answered before it returns.
    void run();
    // From any thread, once run() has started (isRunning).
    void stop();
    bool isRunning() const;

private:
    void serveOperation(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content);
    void logLine(const std::string& remote, const std::string& path, int status, double millis);

    StorePool& m_pool;
    ServeOptions m_options;
    std::ostream& m_log;
    std::mutex m_logMutex;
    std::unique_ptr<httplib::Server> m_http; // on loopback, behind m_front
    std::unique_ptr<ConnectionFront> m_front;
    SSL_CTX* m_tls = nullptr;
    int m_port = 0;
    int m_backendPort = 0;
    std::atomic<int> m_listenSocket{-1};
};

} // namespace tallivant::server
