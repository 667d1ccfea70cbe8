#include "core/errors.h"
#include "sync/sync_transport.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

TEST(ServiceAddress, AnswersInLatin1AreReadAsUtf8) {
    EXPECT_EQ(bodyAsUtf8("{\"error\":\"Caf\xe9\"}", "application/json; charset=ISO-8859-1"),
              "{\"error\":\"Caf\xc3\xa9\"}");
    EXPECT_EQ(bodyAsUtf8("Caf\xc3\xa9", "application/json; charset=utf-8"), "Caf\xc3\xa9");
    EXPECT_EQ(bodyAsUtf8("Caf\xc3\xa9", ""), "Caf\xc3\xa9");
}

// A listening socket on loopback that accepts connections and never answers.
class SilentServer {
public:
    SilentServer() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 4);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd;
    int m_port;
};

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
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    int closedPort;
    {
        SilentServer gone;
        closedPort = gone.port();
    }
    EXPECT_THROW(transport.post("http://127.0.0.1:" + std::to_string(closedPort) + "/api/sync/state", "{}"), SyncError);
}

TEST(CurlTransport, NeverSendsTheAccountInTheClearToAnotherComputer) {
    CurlTransport transport;
    EXPECT_THROW(transport.post("http://192.0.2.1/api/sync/state", "{\"account\":\"k\"}"), SyncError);
}

} // namespace
} // namespace tallivant::sync
