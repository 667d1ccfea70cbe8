/*
 * Checks which service addresses are accepted, how answers are brought to UTF-8, and how the
 * libcurl transport behaves against real sockets on loopback. Small servers run on their own
 * threads and play one fault or script each: silence, a connection dropped after one answer, or a
 * list of canned answers. The tests then look at what the transport returned or threw and, where
 * it matters, at how many requests arrived.
 */
#include "core/errors.h"
#include "support/loopback_listener.h"
#include "sync/sync_transport.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace tallivant::sync {
namespace {

TEST(ServiceAddress, HttpsEverywherePlainHttpOnlyOnThisComputer) {
    struct Case {
        std::string typed;
        std::optional<std::string> base; // nothing: refused
    };
    const std::vector<Case> cases = {
        {"https://sync.example.com", "https://sync.example.com/api/sync/"},
        {"https://sync.example.com/", "https://sync.example.com/api/sync/"},
        {"https://sync.example.com/api/sync", "https://sync.example.com/api/sync/"},
        {" https://sync.example.com:8443/tenant/api/sync/ ", "https://sync.example.com:8443/tenant/api/sync/"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/api/sync/"},
        {"http://localhost/api/sync/", "http://localhost/api/sync/"},
        {"http://[::1]:9000", "http://[::1]:9000/api/sync/"},
        {"HTTP://LOCALHOST", "HTTP://LOCALHOST/api/sync/"},
        {"http://sync.example.com", std::nullopt},
        {"http://127.0.0.1.example.com", std::nullopt},
        {"http://10.0.0.5", std::nullopt},
        {"http://localhost@evil.example.com", std::nullopt},
        {"https://user:pw@sync.example.com", std::nullopt},
        {"ftp://sync.example.com", std::nullopt},
        {"sync.example.com", std::nullopt},
        {"https://", std::nullopt},
        {"https://sync.example.com/?next=x", std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.base) {
            EXPECT_EQ(serviceBase(c.typed), *c.base) << c.typed;
        } else {
            EXPECT_THROW(serviceBase(c.typed), SyncError) << c.typed;
        }
    }
}

// The single byte E9 becomes the pair C3 A9. Text declared as UTF-8, or with no content type, must
// pass unchanged, or that pair would be converted a second time.
TEST(ServiceAddress, AnswersInLatin1AreReadAsUtf8) {
    EXPECT_EQ(bodyAsUtf8("{\"error\":\"Caf\xe9\"}", "application/json; charset=ISO-8859-1"),
              "{\"error\":\"Caf\xc3\xa9\"}");
    EXPECT_EQ(bodyAsUtf8("Caf\xc3\xa9", "application/json; charset=utf-8"), "Caf\xc3\xa9");
    EXPECT_EQ(bodyAsUtf8("Caf\xc3\xa9", ""), "Caf\xc3\xa9");
}

// A listening socket on loopback that accepts connections and never answers.
using SilentServer = test::LoopbackListener;

TEST(CurlTransport, NoAnswerInTimeAndNobodyListeningAreBothNoConnection) {
    SilentServer silent;
    CurlTransport transport(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    try {
        transport.post("http://127.0.0.1:" + std::to_string(silent.port()) + "/api/sync/state", "{}");
        ADD_FAILURE() << "an answer came from a silent server";
    } catch (const SyncError& e) {
        EXPECT_STREQ(e.what(), "No connection. Sync will try again later.");
    }
    // The limit is 300 ms; five seconds leaves room for a slow machine and still catches a
    // transport that ignores its limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    int closedPort;
    {
        // Listening for a moment gives a port number that was free just now; the listener's life
        // ends with the block, before the post below.
        SilentServer gone;
        closedPort = gone.port();
    }
    EXPECT_THROW(transport.post("http://127.0.0.1:" + std::to_string(closedPort) + "/api/sync/state", "{}"), SyncError);
}

// Answers the first request it gets and keeps that connection open, then drops every later
// request without a word; counts the requests that reached it.
class OneAnswerServer {
public:
    OneAnswerServer()
        : m_thread([this] { serve(); }) {}
    // The thread sees the flag within about 50 ms while it waits for a connection, but a
    // connection left open holds it in recv until the client closes. So a test declares the server
    // before the transport, which is then destroyed first.
    ~OneAnswerServer() {
        m_stop = true;
        m_thread.join();
    }
    int port() const { return m_listen.port(); }
    int requests() const { return m_requests; }

private:
    test::LoopbackListener m_listen;
    std::atomic<bool> m_stop{false};
    // Raised on the server's thread and read from the test's, hence atomic.
    std::atomic<int> m_requests{0};
    // Declared last because members are built in this order: the thread uses the listener and both
    // atomics as soon as it starts.
    std::thread m_thread;

    // A whole request (headers and a Content-Length body) read from `fd`, or false when the
    // connection closed first.
    static bool readRequest(int fd) {
        std::string in;
        char buf[4096];
        for (;;) {
            const std::size_t end = in.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::size_t at = in.find("Content-Length: ");
                const std::size_t length = at == std::string::npos ? 0 : std::stoul(in.substr(at + 16));
                // The blank line takes 4 bytes. With headers ending at offset 150 and a length of
                // 2, the request is whole at 156 bytes. Without a length the headers alone are
                // enough.
                if (in.size() >= end + 4 + length) return true;
            }
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            in.append(buf, static_cast<std::size_t>(n));
        }
    }

    void serve() {
        while (!m_stop) {
            const int fd = m_listen.accept(std::chrono::milliseconds(50));
            if (fd < 0) continue;
            while (readRequest(fd)) {
                // Counted across all connections, so a request sent again over a new connection
                // would show up as well. After the first answer the loop reads on from the same
                // socket; the second request leaves it and the socket is closed with no reply.
                if (++m_requests == 1) {
                    const std::string answer =
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
                    ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
                    continue;
                }
                break;
            }
            ::close(fd);
        }
    }
};

TEST(CurlTransport, ARequestCutOffIsNeverSentAgain) {
    // A push the service stored before the connection broke must not be stored twice, and a cut
    // must reach the user as a lost connection: the transport sends every request exactly once.
    OneAnswerServer server;
    CurlTransport transport;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/api/sync/";
    // This answered request leaves an open connection for the push to reuse. That is the case
    // where libcurl by itself repeats a request whose connection dies before any answer.
    EXPECT_EQ(transport.post(base + "state", "{}").status, 200);
    try {
        transport.post(base + "push", "{\"items\":[]}");
        ADD_FAILURE() << "a dropped request counted as answered";
    } catch (const SyncError& e) {
        EXPECT_STREQ(e.what(), "No connection. Sync will try again later.");
    }
    // One answered and one dropped; a repeat would make it 3.
    EXPECT_EQ(server.requests(), 2);
}

// Answers request n with the n-th canned answer (status and body), one connection each.
class CannedServer {
public:
    explicit CannedServer(std::vector<std::pair<std::string, std::string>> answers)
        : m_answers(std::move(answers))
        , m_thread([this] { serve(); }) {}
    ~CannedServer() {
        m_stop = true;
        m_thread.join();
    }
    int port() const { return m_listen.port(); }

private:
    test::LoopbackListener m_listen;
    std::vector<std::pair<std::string, std::string>> m_answers;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    void serve() {
        // Ends when the answers run out or the destructor sets the flag. An accept that times out
        // does not use up an answer.
        for (std::size_t next = 0; !m_stop && next < m_answers.size();) {
            const int fd = m_listen.accept(std::chrono::milliseconds(50));
            if (fd < 0) continue;
            std::string in;
            char buf[4096];
            // Waits for the end of the headers before answering. What was asked plays no part: the
            // order of connections alone picks the answer.
            while (in.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                in.append(buf, static_cast<std::size_t>(n));
            }
            const auto& [status, body] = m_answers[next++];
            const std::string answer = "HTTP/1.1 " + status +
                                       "\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                       "Content-Length: " +
                                       std::to_string(body.size()) + "\r\n\r\n" + body;
            // send may take only part of a large answer, so the loop goes on from where it
            // stopped. MSG_NOSIGNAL turns a client that has gone into an error return, where
            // SIGPIPE would end the whole test program.
            for (std::size_t at = 0; at < answer.size();) {
                const ssize_t n = ::send(fd, answer.data() + at, answer.size() - at, MSG_NOSIGNAL);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            ::close(fd);
        }
    }
};

TEST(CurlTransport, StreamsTheBodyOfA200AnswerAndKeepsAnyOtherWhole) {
    // Over 4 MiB, far more than libcurl hands over in one write callback, so the count of pieces
    // below must exceed 1.
    const std::string big = "{\"items\":[\"" + std::string(4 << 20, 'x') + "\"]}";
    CannedServer server({{"200 OK", big}, {"302 Found", "<html>moved</html>"}, {"200 OK", "{}"}});
    CurlTransport transport;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/api/sync/";

    std::string streamed;
    int pieces = 0;
    SyncAnswer answer = transport.postStreaming(base + "pull", "{}", [&](std::string_view bytes) {
        streamed.append(bytes);
        ++pieces;
    });
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, ""); // never held here
    EXPECT_EQ(streamed, big);
    EXPECT_GT(pieces, 1);

    pieces = 0;
    answer = transport.postStreaming(base + "pull", "{}", [&](std::string_view) { ++pieces; });
    // The redirect is reported and not followed, and its page goes into the body. The callback
    // stays unused, so a reader of pull answers is not fed a page that is no pull answer.
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.body, "<html>moved</html>");
    EXPECT_EQ(pieces, 0);

    // What the reader of the body throws comes out as it was thrown, not as a lost connection.
    try {
        transport.postStreaming(base + "pull", "{}", [](std::string_view) { throw SyncError("not an answer"); });
        ADD_FAILURE() << "the reader's refusal was lost";
    } catch (const SyncError& e) {
        // A lost connection is a SyncError as well, so only the message tells the two apart.
        EXPECT_STREQ(e.what(), "not an answer");
    }
}

TEST(CurlTransport, NeverSendsTheAccountInTheClearToAnotherComputer) {
    CurlTransport transport;
    // The address goes straight to post without passing serviceBase, so the refusal has to come
    // from the transport.
    EXPECT_THROW(transport.post("http://192.0.2.1/api/sync/state", "{\"account\":\"k\"}"), SyncError);
}

} // namespace
} // namespace tallivant::sync
