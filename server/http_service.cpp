#include "http_service.h"

#include "protocol.h"

#include <arpa/inet.h>
#include <cstring>
#include <ctime>
#include <httplib.h>
#include <iomanip>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>

namespace tallivant::server {

namespace {

using Clock = std::chrono::steady_clock;

// When the request being served on this worker thread began: set before its body is read, so that
// the time limit and the logged duration count the upload too.
thread_local Clock::time_point t_started{};

const char* defaultMessage(int status) {
    switch (status) {
    case 400:
        return "The request is not valid.";
    case 404:
        return "Not found.";
    case 408:
        return "The request took too long. Sync will try again later.";
    case 413:
        return "The request is too large for the sync service.";
    case 503:
        return "The sync service cannot reach its database. Sync will try again later.";
    default:
        return "The sync service could not handle the request.";
    }
}

void send(httplib::Response& res, const Reply& reply) {
    res.status = reply.status;
    res.set_content(reply.body, "application/json; charset=utf-8");
}

std::string utcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    std::ostringstream out;
    out << std::put_time(&tm, "%Y-%m-%dT%H:%M:%S") << '.' << std::setw(3) << std::setfill('0') << millis << 'Z';
    return out.str();
}

// The operation's name for the log, never anything else the client put in the path.
std::string operationOf(const std::string& path) {
    for (const char* op : {"state", "init", "pull", "push"})
        if (path.size() >= 10 + std::strlen(op) && path.ends_with(std::string("/api/sync/") + op)) return op;
    return "-";
}

} // namespace

bool isLoopbackHost(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    bool loopback = true;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            loopback = loopback && (ntohl(in->sin_addr.s_addr) >> 24) == 127;
        } else if (a->ai_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
            loopback = loopback && IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
        } else {
            loopback = false;
        }
    }
    freeaddrinfo(found);
    return loopback;
}

SyncServer::SyncServer(StorePool& pool, const ServeOptions& options, std::ostream& log)
    : m_pool(pool)
    , m_options(options)
    , m_log(log) {
    if (!m_options.cert.empty() || !m_options.key.empty()) {
        m_tls = SSL_CTX_new(TLS_server_method());
        if (!m_tls || SSL_CTX_set_min_proto_version(m_tls, TLS1_2_VERSION) != 1 ||
            SSL_CTX_use_certificate_chain_file(m_tls, m_options.cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_tls, m_options.key.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(m_tls) != 1) {
            if (m_tls) SSL_CTX_free(m_tls);
            m_tls = nullptr;
            throw std::runtime_error("Cannot use the certificate " + m_options.cert + " with the key " + m_options.key +
                                     ": check that both files exist, are readable PEM files and "
                                     "belong together.");
        }
    }
    // The public socket is the front's; the HTTP server behind it takes whole requests on loopback,
    // one per connection.
    FrontOptions front;
    front.host = m_options.host;
    front.port = m_options.port;
    front.tls = m_tls;
    front.deadline = m_options.deadline;
    front.perAddress = m_options.perAddress;
    front.maxBodyBytes = m_options.maxBodyBytes;
    m_front = std::make_unique<ConnectionFront>(front);
    m_http = std::make_unique<httplib::Server>();
    httplib::Server& http = *m_http;
    const int threads = std::max(1, m_options.threads);
    http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    http.set_payload_max_length(m_options.maxBodyBytes);
    http.set_read_timeout(m_options.timeout);
    http.set_write_timeout(m_options.timeout);
    http.set_keep_alive_timeout(5);
    http.set_keep_alive_max_count(1);
    // The library listens with a backlog of 5, which makes a burst of devices wait for SYN
    // retransmits; the socket last made before binding succeeded is kept, so that bind() can
    // listen again with a longer queue. These options replace the library's own, of which
    // SO_REUSEADDR is the one that matters.
    http.set_socket_options([this](int sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        m_listenSocket = sock;
    });

    http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        t_started = Clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http.Post(R"((/.*)?/api/sync/([a-z]+))",
              [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content) {
                  serveOperation(req, res, content);
              });
    // Refusals that the library makes itself (an unknown path, a body over the limit) get the same
    // JSON shape as ours; ours already have a body and pass through.
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        send(res, refusal(res.status, defaultMessage(res.status)));
        return httplib::Server::HandlerResponse::Handled;
    }));
    http.set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            std::lock_guard lock(m_logMutex);
            m_log << utcNow() << " error: " << e.what() << std::endl;
        } catch (...) {
        }
        send(res, refusal(500, defaultMessage(500)));
    });
    http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        const double millis = t_started == Clock::time_point{}
                                  ? 0.0
                                  : std::chrono::duration<double, std::milli>(Clock::now() - t_started).count();
        t_started = {};
        const std::string peer = req.get_header_value(kPeerHeader);
        logLine(peer.empty() ? req.remote_addr : peer, req.path, res.status, millis);
    });
}

SyncServer::~SyncServer() {
    if (m_tls) SSL_CTX_free(m_tls);
}

void SyncServer::serveOperation(const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& content) {
    const Clock::time_point deadline = t_started + m_options.timeout;
    std::string body;
    bool late = false, large = false;
    const bool complete = content([&](const char* data, std::size_t length) {
        // The library refuses a declared Content-Length over the limit before reading; a chunked
        // body is counted here, and read to its end (within the time limit) but not kept, so that
        // the connection stays usable, as it does after the library's own refusal.
        large = large || body.size() + length > m_options.maxBodyBytes;
        if (large)
            body.clear();
        else
            body.append(data, length);
        late = Clock::now() > deadline;
        return !late;
    });
    if (res.status == 413 || large) return send(res, refusal(413, defaultMessage(413)));
    if (late) return send(res, refusal(408, defaultMessage(408)));
    if (!complete) return send(res, refusal(400, defaultMessage(400)));
    try {
        const std::string operation = req.matches[2];
        send(res, m_pool.use([&](SyncStore& store) { return handleOperation(store, operation, body); }));
    } catch (const StoreError& e) {
        std::lock_guard lock(m_logMutex);
        m_log << utcNow() << " database: " << e.what() << std::endl;
        send(res, refusal(503, defaultMessage(503)));
    }
}

void SyncServer::bind() {
    m_front->bind();
    m_port = m_front->port();
    m_backendPort = m_http->bind_to_any_port("127.0.0.1");
    if (m_backendPort <= 0) throw std::runtime_error("Cannot listen on a loopback port for the service's workers.");
    if (m_listenSocket >= 0) ::listen(m_listenSocket, SOMAXCONN);
}

void SyncServer::run() {
    // The server behind may not have started listening when the front is done (a stop right
    // after starting): it is told again until it has returned.
    std::atomic<bool> listened{false};
    std::thread front([this, &listened] {
        m_front->run(m_backendPort, [this, &listened] {
            while (!listened) {
                m_http->stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    });
    m_http->listen_after_bind();
    listened = true;
    // The server behind stops only once the front is drained; should it end on its own, the
    // front goes too.
    m_front->stop();
    front.join();
}

void SyncServer::stop() {
    m_front->stop();
}

bool SyncServer::isRunning() const {
    return m_http->is_running() && m_front->isRunning();
}

void SyncServer::logLine(const std::string& remote, const std::string& path, int status, double millis) {
    std::lock_guard lock(m_logMutex);
    m_log << utcNow() << ' ' << remote << ' ' << operationOf(path) << ' ' << status << ' ' << std::fixed
          << std::setprecision(1) << millis << "ms" << std::endl;
}

} // namespace tallivant::server
