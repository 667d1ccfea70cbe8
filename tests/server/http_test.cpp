// The service over real HTTP on loopback: what only the HTTP layer does (limits, paths, the log,
// shutdown), with the operations themselves covered in store_protocol_test.cpp.
#include "core/errors.h"
#include "server/http_service.h"
#include "server_fixture.h"
#include "sync/sync_transport.h"

#include <algorithm>
#include <condition_variable>
#include <httplib.h>
#include <sstream>
#include <thread>

namespace tallivant::server::test {
namespace {

// A stream that several threads may write to while the test reads it.
class LockedLog : public std::stringbuf {
public:
    std::string text() {
        std::lock_guard lock(m_mutex);
        return str();
    }

protected:
    int sync() override { return 0; }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(m_mutex);
        return std::stringbuf::xsputn(s, n);
    }
    int_type overflow(int_type c) override {
        std::lock_guard lock(m_mutex);
        return std::stringbuf::overflow(c);
    }

private:
    std::recursive_mutex m_mutex; // xsputn may call overflow
};

class Http : public ::testing::Test {
protected:
    void start(StorePool::Opener open, std::size_t maxBody = 16 * 1024 * 1024) {
        m_pool = std::make_unique<StorePool>(std::move(open));
        ServeOptions options;
        options.host = "127.0.0.1";
        options.maxBodyBytes = maxBody;
        options.threads = 2;
        m_server = std::make_unique<SyncServer>(*m_pool, options, m_logStream);
        m_server->bind();
        m_thread = std::thread([this] { m_server->run(); });
    }
    void startSqlite(std::size_t maxBody = 16 * 1024 * 1024) {
        const std::string db = m_dir.file("sync.db");
        m_key = newAccountKey();
        ASSERT_TRUE(openStore(db)->addAccount("acme", accountKeyHash(m_key), 1));
        start([db] { return openStore(db); }, maxBody);
    }
    void TearDown() override {
        if (m_thread.joinable()) {
            while (!m_server->isRunning())
                std::this_thread::yield();
            m_server->stop();
            m_thread.join();
        }
    }
    // Through the devices' own transport.
    sync::SyncAnswer post(const std::string& path, const std::string& body) {
        return sync::CurlTransport().post("http://127.0.0.1:" + std::to_string(m_server->port()) + path, body);
    }
    std::string common() const { return "\"account\":\"" + m_key + "\",\"device_id\":\"d\",\"app\":\"tallivant\""; }

    tallivant::test::TempDir m_dir;
    LockedLog m_log;
    std::ostream m_logStream{&m_log};
    std::unique_ptr<StorePool> m_pool;
    std::unique_ptr<SyncServer> m_server;
    std::thread m_thread;
    std::string m_key;
};

TEST_F(Http, ServesTheOperationsAsJsonAndRefusesWhatItCannotTakeInTheSameShape) {
    startSqlite(64 * 1024);
    EXPECT_EQ(post("/api/sync/init", "{" + common() + R"(,"salt":"c2FsdA==","verifier":"v","reset":false})").status,
              200);
    // A service behind a reverse proxy under a path of its own answers there too.
    auto push = post("/sync-service/api/sync/push", "{" + common() + ",\"items\":" + itemsJson(0, 2, 3) + "}");
    EXPECT_EQ(push.status, 200);
    EXPECT_EQ(push.body, R"({"accepted":["t0","t1"],"seq":2})");

    struct Case {
        const char* what;
        std::string path;
        std::string body;
        int status;
        const char* error;
    };
    const Case cases[] = {
        {"over the body limit", "/api/sync/push", "{" + common() + ",\"items\":[\"" + std::string(70000, 'x') + "\"]}",
         413, "The request is too large for the sync service."},
        {"unknown operation", "/api/sync/drop", "{" + common() + "}", 404, "Not found."},
        {"outside the service", "/index.html", "{}", 404, "Not found."},
        {"malformed JSON", "/api/sync/pull", "{" + common(), 400, "The request is not valid JSON."},
        {"unknown key", "/api/sync/state", R"({"account":"nobody","device_id":"d","app":"tallivant"})", 401,
         "Unknown account."},
    };
    for (const Case& c : cases) {
        sync::SyncAnswer answer;
        try {
            answer = post(c.path, c.body);
        } catch (const SyncError& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
            continue;
        }
        EXPECT_EQ(answer.status, c.status) << c.what;
        std::optional<Json> json = parseJson(answer.body);
        ASSERT_TRUE(json) << c.what << ": " << answer.body;
        EXPECT_EQ(textAt(*json, "error"), c.error) << c.what;
    }
    auto get = httplib::Client("127.0.0.1", m_server->port()).Get("/api/sync/state");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 404);
    EXPECT_EQ(get->get_header_value("Content-Type"), "application/json; charset=utf-8");
}

TEST_F(Http, LogsOneLinePerRequestWithoutKeysOrContent) {
    startSqlite();
    post("/api/sync/init", "{" + common() + R"(,"salt":"c2FsdA==","verifier":"secret-verifier","reset":false})");
    post("/api/sync/push", "{" + common() + R"(,"items":[{"k":"tag-1","rev":1,"del":false,"blob":"sealed-blob"}]})");
    post("/api/sync/pull", "{" + common() + "}");
    post("/api/sync/state", R"({"account":"wrong-key","device_id":"d","app":"tallivant"})");
    // A request's line is written just after its answer has gone out.
    std::string log = m_log.text();
    for (int i = 0; i < 500 && std::count(log.begin(), log.end(), '\n') < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = m_log.text();
    }
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << log;
    const char* expected[] = {" 127.0.0.1 init 200 ", " 127.0.0.1 push 200 ", " 127.0.0.1 pull 200 ",
                              " 127.0.0.1 state 401 "};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
        EXPECT_TRUE(lines[i].ends_with("ms")) << lines[i];
    }
    for (const std::string& secret : {m_key, std::string("wrong-key"), std::string("secret-verifier"),
                                      std::string("sealed-blob"), std::string("tag-1"), std::string("c2FsdA==")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// A store that holds every push until the test lets it go.
class HeldStore : public SyncStore {
public:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
    };
    HeldStore(std::unique_ptr<SyncStore> inner, Gate& gate)
        : m_inner(std::move(inner))
        , m_gate(gate) {}
    bool addAccount(const std::string& n, const std::string& h, std::int64_t c) override {
        return m_inner->addAccount(n, h, c);
    }
    std::vector<AccountInfo> accounts() override { return m_inner->accounts(); }
    bool removeAccount(const std::string& n) override { return m_inner->removeAccount(n); }
    std::optional<AccountMatch> accountByKeyHash(const std::string& h) override { return m_inner->accountByKeyHash(h); }
    SpaceState state(std::int64_t a, const std::string& app) override { return m_inner->state(a, app); }
    void init(std::int64_t a, const std::string& app, const std::string& s, const std::string& v, bool r) override {
        m_inner->init(a, app, s, v, r);
    }
    PullPage pull(std::int64_t a, const std::string& app, std::int64_t since, std::size_t n) override {
        return m_inner->pull(a, app, since, n);
    }
    std::optional<PushResult> push(std::int64_t a, const std::string& app,
                                   const std::vector<ItemVersion>& items) override {
        std::unique_lock lock(m_gate.mutex);
        m_gate.entered = true;
        m_gate.changed.notify_all();
        m_gate.changed.wait(lock, [this] { return m_gate.released; });
        lock.unlock();
        return m_inner->push(a, app, items);
    }

private:
    std::unique_ptr<SyncStore> m_inner;
    Gate& m_gate;
};

TEST_F(Http, StoppingAnswersTheRequestInFlightFirst) {
    const std::string db = m_dir.file("sync.db");
    m_key = newAccountKey();
    ASSERT_TRUE(openStore(db)->addAccount("acme", accountKeyHash(m_key), 1));
    HeldStore::Gate gate;
    start([db, &gate] { return std::make_unique<HeldStore>(openStore(db), gate); });
    ASSERT_EQ(post("/api/sync/init", "{" + common() + R"(,"salt":"c2FsdA==","verifier":"v","reset":false})").status,
              200);

    sync::SyncAnswer answer;
    std::thread pusher(
        [&] { answer = post("/api/sync/push", "{" + common() + ",\"items\":" + itemsJson(0, 3, 1) + "}"); });
    {
        std::unique_lock lock(gate.mutex);
        gate.changed.wait(lock, [&] { return gate.entered; });
    }
    m_server->stop();
    {
        std::lock_guard lock(gate.mutex);
        gate.released = true;
    }
    gate.changed.notify_all();
    m_thread.join(); // run() returns only after the push was answered
    pusher.join();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"accepted":["t0","t1","t2"],"seq":3})");
    // Stored, not only answered.
    EXPECT_EQ(openStore(db)->pull(1, "tallivant", 0, 10).items.size(), 3u);
    // And nothing listens any more.
    EXPECT_THROW(post("/api/sync/state", "{}"), tallivant::SyncError);
}

TEST(ServiceAddress, OnlyLoopbackAddressesCountAsThisComputer) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},
        {"127.8.9.10", true},
        {"::1", true},
        {"localhost", true},
        {"0.0.0.0", false},
        {"::", false},
        {"10.0.0.1", false},
        {"192.168.1.1", false},
        {"::ffff:10.0.0.1", false},
        {"no such host.invalid", false},
    };
    for (const auto& [host, loopback] : cases)
        EXPECT_EQ(isLoopbackHost(host), loopback) << host;
}

} // namespace
} // namespace tallivant::server::test
