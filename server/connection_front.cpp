/*
 * Accepts client connections, with or without TLS, and collects a request before it opens a
 * connection to the server behind on the loopback address. After that it passes bytes both ways
 * until that server closes and its reply is sent. One poll loop in run() drives all connections;
 * step() moves a single one through handshake, request, connect and relay. bind() must come before
 * run(), and stop() wakes the loop through a pipe. Limits on connections, sizes and time keep a
 * slow or greedy client from holding up the others.
 */
#include "connection_front.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <map>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tallivant::server {

namespace {

using Clock = std::chrono::steady_clock;

// What is read from one side before the other has taken it: past this, reading waits.
constexpr std::size_t kBufferBytes = 4 * 1024 * 1024;

void setNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Changes ASCII letters alone, whatever the locale, which is enough for header names and keeps
// each byte at its position.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// An address family other than IPv4 or IPv6 gives an empty string.
std::string addressOf(const sockaddr_storage& a) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
    else if (a.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
    return text;
}

// step() waits on partial, closes on invalid, and passes both complete and oversized on to the
// server behind.
enum class Arrival { partial, complete, oversized, invalid };

// Whether `in` holds a whole HTTP/1.1 request: headers, and a body by Content-Length or chunked.
Arrival requestArrival(const std::string& in, const FrontOptions& o) {
    const std::size_t end = in.find("\r\n\r\n");
    if (end == std::string::npos) return in.size() > o.maxHeaderBytes ? Arrival::invalid : Arrival::partial;
    // The two extra characters keep the line break after the last header, so the search for a
    // value's end finds one there too.
    const std::string head = lower(in.substr(0, end + 2));
    const std::size_t bodyStart = end + 4;
    auto header = [&](const std::string& name) -> std::optional<std::string> {
        // The leading line break ties the name to the start of a line, so neither the request line
        // nor the tail of a longer name matches.
        const std::size_t at = head.find("\r\n" + name + ":");
        if (at == std::string::npos) return std::nullopt;
        // Skips the line break (2), the name and the colon (1).
        std::size_t from = at + 3 + name.size();
        const std::size_t to = head.find("\r\n", from);
        while (from < to && (head[from] == ' ' || head[from] == '\t'))
            ++from;
        return head.substr(from, to - from);
    };
    // Chunked is tested first because HTTP/1.1 lets it override a Content-Length.
    if (auto te = header("transfer-encoding"); te && te->find("chunked") != std::string::npos) {
        std::size_t at = bodyStart, body = 0;
        for (;;) {
            const std::size_t line = in.find("\r\n", at);
            if (line == std::string::npos) return Arrival::partial;
            std::size_t size = 0;
            std::size_t i = at;
            for (; i < line; ++i) {
                const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(in[i])));
                if (c >= '0' && c <= '9')
                    size = size * 16 + static_cast<std::size_t>(c - '0');
                else if (c >= 'a' && c <= 'f')
                    size = size * 16 + static_cast<std::size_t>(c - 'a' + 10);
                else
                    break;
                // Checked after each digit, so a long run of digits stops here before the number
                // can overflow. "1a" gives 1, then 1 * 16 + 10 = 26. Any other character, such as
                // the semicolon of a chunk extension, ends the number.
                if (size > o.maxBodyBytes) return Arrival::oversized;
            }
            if (i == at) return Arrival::invalid;
            body += size;
            if (body > o.maxBodyBytes) return Arrival::oversized;
            if (size == 0) // the last chunk, then trailers up to an empty line
                return in.find("\r\n", line + 2) == line + 2 || in.find("\r\n\r\n", line) != std::string::npos
                           ? Arrival::complete
                           : Arrival::partial;
            // Steps over the size line, the data and the line break after it. For "5", a line
            // break and "hello" at position 0, the line ends at 1 and the next chunk starts at 1 +
            // 2 + 5 + 2 = 10.
            at = line + 2 + size + 2;
            if (at > in.size()) return Arrival::partial;
        }
    }
    if (auto length = header("content-length")) {
        std::size_t n = 0;
        for (char c : *length) {
            if (c < '0' || c > '9') return Arrival::invalid;
            n = n * 10 + static_cast<std::size_t>(c - '0');
            // As with chunk sizes, the limit is tested at each digit, which keeps the
            // multiplication from overflowing.
            if (n > o.maxBodyBytes) return Arrival::oversized;
        }
        return in.size() >= bodyStart + n ? Arrival::complete : Arrival::partial;
    }
    // With neither header the request has no body, so the end of the headers completes it.
    return Arrival::complete;
}

} // namespace

// One client and its link to the server behind. It owns both descriptors and the TLS object, so
// erasing it from the list closes everything. The TLS object goes first, while the descriptor it
// uses is still open.
struct ConnectionFront::Connection {
    int client = -1;
    SSL* ssl = nullptr;
    bool handshaken = false;
    int backend = -1;
    bool connected = false;
    bool forwarded = false; // the request went to the server behind
    std::string in;         // from the client, not yet passed on
    std::string out;        // from the server behind, not yet sent
    std::size_t outSent = 0;
    bool clientDone = false, backendDone = false;
    bool sslWantsWrite = false; // the last TLS operation waits for the socket to take data
    // Set once on accept and not extended, so it bounds the handshake, the request and the reply
    // together.
    Clock::time_point deadline;
    std::string address;

    ~Connection() {
        if (ssl) SSL_free(ssl);
        if (client >= 0) ::close(client);
        if (backend >= 0) ::close(backend);
    }
};

ConnectionFront::ConnectionFront(FrontOptions options)
    : m_options(std::move(options)) {
    // Non-blocking at both ends: stop() cannot hang on a full pipe, and the loop that drains it
    // ends when it is empty.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("Cannot make a pipe.");
}

ConnectionFront::~ConnectionFront() {
    if (m_listen >= 0) ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void ConnectionFront::bind() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(m_options.port);
    if (getaddrinfo(m_options.host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        throw std::runtime_error("Cannot listen on " + m_options.host + ":" + port +
                                 ": the address is not this computer's or the port is in use.");
    // Tries the resolved addresses in turn and keeps the first that both binds and listens.
    for (addrinfo* a = found; a && m_listen < 0; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) continue;
        const int yes = 1;
        // Lets a restarted server bind while old connections on the port are still in TIME_WAIT.
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(s, a->ai_addr, a->ai_addrlen) == 0 && ::listen(s, SOMAXCONN) == 0)
            m_listen = s;
        else
            ::close(s);
    }
    freeaddrinfo(found);
    if (m_listen < 0)
        throw std::runtime_error("Cannot listen on " + m_options.host + ":" + port +
                                 ": the address is not this computer's or the port is in use.");
    setNonBlocking(m_listen);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // Reads the port back from the socket, since port 0 lets the system choose one.
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&bound), &length);
    m_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                               : reinterpret_cast<sockaddr_in&>(bound).sin_port);
}

// The flag is set before the byte is written, so the woken loop finds it. A failed write on a full
// pipe does no harm: the bytes already there wake the loop.
void ConnectionFront::stop() {
    m_stopping = true;
    const char one = 1;
    (void)!::write(m_wake[1], &one, 1);
}

// Blocks until stop() has been called and the connections are over, or until poll fails; drained
// is called last, in the same thread.
void ConnectionFront::run(int backendPort, const std::function<void()>& drained) {
    m_running = true;
    std::list<std::unique_ptr<Connection>> connections;
    std::map<std::string, std::size_t> perAddress;
    // The maximum means that no stop has begun; the loop replaces it once.
    Clock::time_point stopBy = Clock::time_point::max();
    // Each connection holds two descriptors; the process may open only so many.
    std::size_t maxConnections = m_options.maxConnections;
    if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        maxConnections = std::min<std::size_t>(maxConnections, files.rlim_cur > 256 ? (files.rlim_cur - 128) / 2 : 64);
    Clock::time_point acceptPausedUntil{};
    char buffer[64 * 1024];

    auto accept = [&] {
        for (;;) {
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
            if (fd < 0) {
                // Out of descriptors: the waiting connections stay queued a moment rather than
                // waking this loop without end.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    acceptPausedUntil = Clock::now() + std::chrono::milliseconds(100);
                // The usual way out: the queue is empty and the non-blocking listener reports
                // EAGAIN.
                return;
            }
            std::string address = addressOf(peer);
            std::size_t& count = perAddress[address];
            if (count >= m_options.perAddress || connections.size() >= maxConnections) {
                ::close(fd); // one address may not hold every connection; the others get theirs
                // The lookup above made an entry for a new address; without this, refused
                // addresses would pile up in the map.
                if (count == 0) perAddress.erase(address);
                continue;
            }
            ++count;
            setNonBlocking(fd);
            auto c = std::make_unique<Connection>();
            c->client = fd;
            c->address = std::move(address);
            c->deadline = Clock::now() + m_options.deadline;
            if (m_options.tls) {
                c->ssl = SSL_new(m_options.tls);
                SSL_set_fd(c->ssl, fd);
                // A write may stop partway, and its retry may come from another place in memory:
                // the output string can move as more of the reply is appended.
                SSL_set_mode(c->ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
                SSL_set_accept_state(c->ssl);
            } else {
                c->handshaken = true;
            }
            connections.push_back(std::move(c));
        }
    };

    // Before the request is passed on, the whole of it is collected; after, the server behind
    // takes it at its pace.
    auto readLimit = [&](const Connection& c) {
        return c.forwarded ? kBufferBytes : m_options.maxHeaderBytes + m_options.maxBodyBytes + 64 * 1024;
    };
    // Reads what the client sent; false when the connection broke.
    auto readClient = [&](Connection& c) {
        // Reads until the socket would block, since poll does not report bytes that OpenSSL has
        // already taken in.
        while (!c.clientDone && c.in.size() < readLimit(c)) {
            long got = 0;
            if (c.ssl) {
                // SSL_get_error also looks at the thread's error queue, where an entry left by
                // another connection would be taken for this one's failure.
                ERR_clear_error();
                got = SSL_read(c.ssl, buffer, sizeof buffer);
                if (got <= 0) {
                    const int e = SSL_get_error(c.ssl, static_cast<int>(got));
                    c.sslWantsWrite = e == SSL_ERROR_WANT_WRITE;
                    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return true;
                    c.clientDone = true;
                    // An orderly TLS close is no error. After forwarding, even a broken read keeps
                    // the connection, so that the reply can still be tried.
                    return e == SSL_ERROR_ZERO_RETURN || c.forwarded;
                }
            } else {
                got = ::recv(c.client, buffer, sizeof buffer, 0);
                if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
                if (got == 0) {
                    // The client may have closed just its sending side and still wait for the
                    // reply.
                    c.clientDone = true;
                    return true;
                }
            }
            c.in.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    };

    // Returns true as well when the socket is full; the rest then stays in the buffer for the next
    // round. False means that the connection broke.
    auto writeClient = [&](Connection& c) {
        while (c.outSent < c.out.size()) {
            const std::size_t left = c.out.size() - c.outSent;
            long put = 0;
            if (c.ssl) {
                ERR_clear_error();
                put =
                    SSL_write(c.ssl, c.out.data() + c.outSent, static_cast<int>(std::min<std::size_t>(left, 1 << 20)));
                if (put <= 0) {
                    const int e = SSL_get_error(c.ssl, static_cast<int>(put));
                    c.sslWantsWrite = e == SSL_ERROR_WANT_WRITE;
                    return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE;
                }
            } else {
                put = ::send(c.client, c.out.data() + c.outSent, left, MSG_NOSIGNAL);
                if (put < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            }
            c.outSent += static_cast<std::size_t>(put);
        }
        c.out.clear();
        c.outSent = 0;
        return true;
    };

    auto connectBackend = [&](Connection& c) {
        // The client's address goes in as the first header, ahead of any the client wrote itself.
        const std::size_t line = c.in.find("\r\n");
        // The header goes right after the request line: in "GET / HTTP/1.1" the line break is at
        // 14, so it is inserted at 16. requestArrival() has already found the end of the headers,
        // so a line break exists.
        c.in.insert(line + 2, std::string(kPeerHeader) + ": " + c.address + "\r\n");
        c.backend = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(backendPort));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int rc = ::connect(c.backend, reinterpret_cast<sockaddr*>(&to), sizeof to);
        c.forwarded = true;
        // A non-blocking connect normally reports EINPROGRESS and finishes later. If no socket
        // could be made, connect fails on the negative descriptor and this returns false.
        return rc == 0 || errno == EINPROGRESS;
    };

    // Moves data along; false when the connection is to be closed.
    auto step = [&](Connection& c, short backendEvents) {
        if (!c.handshaken) {
            ERR_clear_error();
            const int rc = SSL_accept(c.ssl);
            if (rc == 1) {
                c.handshaken = true;
            } else {
                const int e = SSL_get_error(c.ssl, rc);
                c.sslWantsWrite = e == SSL_ERROR_WANT_WRITE;
                return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE;
            }
        }
        if (!readClient(c)) return false;
        if (!c.forwarded) {
            switch (requestArrival(c.in, m_options)) {
            case Arrival::partial:
                // A client that stopped sending cannot complete its request, so waiting on would
                // be pointless.
                return !c.clientDone;
            case Arrival::invalid:
                return false;
            case Arrival::complete:
            case Arrival::oversized: // the server behind refuses it in its usual way
                if (!connectBackend(c)) return false;
                break;
            }
        }
        if (!c.connected) {
            // Straight after connectBackend() the events are still those of a poll without this
            // descriptor, so they are zero; the next round waits for the connect to finish.
            if (!(backendEvents & (POLLOUT | POLLERR | POLLHUP))) return true;
            int error = 0;
            socklen_t length = sizeof error;
            // The socket also becomes writable when a connect fails; SO_ERROR tells the two apart.
            getsockopt(c.backend, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) return false;
            c.connected = true;
        }
        while (!c.in.empty()) {
            const long put = ::send(c.backend, c.in.data(), c.in.size(), MSG_NOSIGNAL);
            if (put < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
                return false;
            }
            // What was not taken stays at the front, and the main loop asks for POLLOUT while any
            // is left.
            c.in.erase(0, static_cast<std::size_t>(put));
        }
        // Reading pauses while 4 MiB or more wait for the client, so a slow client slows the
        // server behind instead of filling memory.
        while (!c.backendDone && c.out.size() - c.outSent < kBufferBytes) {
            const long got = ::recv(c.backend, buffer, sizeof buffer, 0);
            if (got < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
                // A read error counts as the end of the reply, so what arrived before it still
                // goes to the client.
                c.backendDone = true;
            } else if (got == 0) {
                c.backendDone = true;
            } else {
                c.out.append(buffer, static_cast<std::size_t>(got));
            }
        }
        if (!writeClient(c)) return false;
        // The server behind ends the exchange by closing its side; the connection lives on until
        // its last bytes are sent.
        return !(c.backendDone && c.out.empty());
    };

    for (;;) {
        const Clock::time_point now = Clock::now();
        if (m_stopping && stopBy == Clock::time_point::max()) {
            // Runs once, on the first pass after stop(). Closing the listener turns new clients
            // away while forwarded requests get the grace time to finish.
            stopBy = now + m_options.stopGrace;
            ::close(m_listen);
            m_listen = -1;
        }
        // Close what is over: past its deadline, or on stopping not yet received whole.
        for (auto it = connections.begin(); it != connections.end();) {
            Connection& c = **it;
            if (now >= c.deadline || now >= stopBy || (m_stopping && !c.forwarded)) {
                // Each erased connection gives its place back to its address; the last one removes
                // the entry.
                if (--perAddress[c.address] == 0) perAddress.erase(c.address);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        if (m_stopping && connections.empty()) break;

        std::vector<pollfd> fds;
        // The order matters below: the wake pipe is at 0, the listener at 1 if it is polled, then
        // two entries per connection, client before server behind.
        fds.push_back({m_wake[0], POLLIN, 0});
        const bool accepting = m_listen >= 0 && now >= acceptPausedUntil;
        if (accepting) fds.push_back({m_listen, POLLIN, 0});
        const std::size_t first = fds.size();
        Clock::time_point wakeAt = accepting ? stopBy : std::min(stopBy, acceptPausedUntil);
        for (auto& c : connections) {
            short clientEvents = 0, backendEvents = 0;
            const bool wantRead = !c->clientDone && c->in.size() < readLimit(*c);
            if (c->ssl && c->sslWantsWrite)
                clientEvents |= POLLOUT;
            else if (wantRead || !c->handshaken)
                clientEvents |= POLLIN;
            if (c->outSent < c->out.size()) clientEvents |= POLLOUT;
            if (c->backend >= 0) {
                // Asked for while connecting or with data to send; an idle socket is nearly always
                // writable and would make poll return at once.
                if (!c->connected || !c->in.empty()) backendEvents |= POLLOUT;
                if (!c->backendDone && c->out.size() - c->outSent < kBufferBytes) backendEvents |= POLLIN;
            }
            fds.push_back({c->client, clientEvents, 0});
            fds.push_back({c->backend, backendEvents, 0}); // a negative descriptor is passed over
            wakeAt = std::min(wakeAt, c->deadline);
        }
        int waitMs = 1000;
        if (wakeAt != Clock::time_point::max())
            waitMs = static_cast<int>(std::clamp<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now).count() + 1, 0, 1000));
        // A signal just leads to a pass without events; any other failure ends the loop.
        if (::poll(fds.data(), fds.size(), waitMs) < 0 && errno != EINTR) break;
        if (fds[0].revents) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        std::size_t i = first;
        // The list has not changed since the entries were built, so moving on by two keeps each
        // connection with its own pair, even after an erase.
        for (auto it = connections.begin(); it != connections.end(); i += 2) {
            Connection& c = **it;
            // A connection with no events and nothing buffered is left alone. SSL_pending counts
            // decrypted bytes that OpenSSL still holds, which poll cannot see.
            const bool keep = (fds[i].revents == 0 && fds[i + 1].revents == 0 && c.in.empty() &&
                               c.outSent == c.out.size() && !(c.ssl && SSL_pending(c.ssl) > 0)) ||
                              step(c, fds[i + 1].revents);
            if (keep) {
                ++it;
            } else {
                if (--perAddress[c.address] == 0) perAddress.erase(c.address);
                it = connections.erase(it);
            }
        }
        // Comes after the loop over the connections, because new ones have no entries in this
        // round's poll list.
        if (accepting && m_listen >= 0 && fds[1].revents) accept();
    }
    m_running = false;
    drained();
}

} // namespace tallivant::server
