// The service over real HTTP on loopback: what only the HTTP layer does (limits, paths, the log,
// shutdown), with the operations themselves covered in store_protocol_test.cpp.
#include "core/errors.h"
#include "server/http_service.h"
#include "server_fixture.h"
#include "sync/sync_crypto.h"
#include "sync/sync_transport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <httplib.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>

namespace tallivant::server::test {
namespace {

// A stream that several threads may write to while the test reads it.
class LockedLog : public std::stringbuf {
public:
    // Copies the whole buffer under the mutex the writers take, so the test never reads the string
    // while a server thread is changing it.
    std::string text() {
        std::lock_guard lock(m_mutex);
        return str();
    }

protected:
    // The text already sits in the string buffer, so a flush has nothing to move and 0 reports
    // success.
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

// Runs a SyncServer on a thread of its own against a store in a temporary directory. The order of
// the fields matters: the server is built from the pool and the log stream, so it is declared
// after them and destroyed before them.
class Http : public ::testing::Test {
protected:
    // bind() finishes on the test's own thread before run() starts on the other, so the port can
    // be read as soon as this returns.
    void start(StorePool::Opener open, std::size_t maxBody = ServeOptions().maxBodyBytes, const std::string& cert = "",
               const std::string& key = "") {
        m_pool = std::make_unique<StorePool>(std::move(open));
        ServeOptions options;
        options.host = "127.0.0.1";
        options.cert = cert;
        options.key = key;
        options.maxBodyBytes = maxBody;
        options.threads = 2;
        options.deadline = m_deadline;
        m_server = std::make_unique<SyncServer>(*m_pool, options, m_logStream);
        m_server->bind();
        m_thread = std::thread([this] { m_server->run(); });
    }
    // Adds the account through a store of its own, then serves the same database file. m_key is
    // set here, and common() needs it, so request bodies can be built only afterwards.
    void startSqlite(std::size_t maxBody = ServeOptions().maxBodyBytes, const std::string& cert = "",
                     const std::string& key = "") {
        const std::string db = m_dir.file("sync.db");
        m_key = newAccountKey();
        ASSERT_TRUE(openStore(db)->addAccount("acme", accountKeyHash(m_key), 1));
        // The path is captured by value because the pool keeps the opener after this function has
        // returned.
        start([db] { return openStore(db); }, maxBody, cert, key);
    }
    void TearDown() override {
        // Not joinable means that no server was started or that the test has already joined the
        // thread itself.
        if (m_thread.joinable()) {
            // A short test can end before the new thread has reached run(), so this waits until
            // there is a running server for stop() to act on.
            while (!m_server->isRunning())
                std::this_thread::yield();
            m_server->stop();
            // The thread has to be joined before the fixture goes, since destroying a joinable
            // std::thread ends the process.
            m_thread.join();
        }
    }
    // Through the devices' own transport.
    sync::SyncAnswer post(const std::string& path, const std::string& body) {
        // Speaks plain http whatever the server was started with. An error status comes back as an
        // answer to check, while an exchange that fails altogether throws SyncError.
        return sync::CurlTransport().post("http://127.0.0.1:" + std::to_string(m_server->port()) + path, body);
    }
    // The fields are left without braces so that a test can add its own after them, or omit the
    // closing brace to make the JSON malformed.
    std::string common() const { return "\"account\":\"" + m_key + "\",\"device_id\":\"d\",\"app\":\"tallivant\""; }

    tallivant::test::TempDir m_dir;
    LockedLog m_log;
    std::ostream m_logStream{&m_log};
    std::unique_ptr<StorePool> m_pool;
    std::unique_ptr<SyncServer> m_server;
    std::thread m_thread;
    std::string m_key;
    // start() copies this into the options, so a test that wants another deadline must set it
    // before starting the server.
    std::chrono::seconds m_deadline{30};
};

TEST_F(Http, ServesTheOperationsAsJsonAndRefusesWhatItCannotTakeInTheSameShape) {
    // The limit is 65,536 bytes: the bodies with 70,000 filler characters exceed it and the others
    // stay far below.
    startSqlite(64 * 1024);
    EXPECT_EQ(post("/api/sync/init", "{" + common() + R"(,"salt":"c2FsdA==","verifier":"v","reset":false})").status,
              200);
    // A service behind a reverse proxy under a path of its own answers there too.
    auto push = post("/sync-service/api/sync/push", "{" + common() + ",\"items\":" + itemsJson(0, 2, 3) + "}");
    EXPECT_EQ(push.status, 200);
    // The account is new, so numbering starts at 1 and the second of the two items gets 2.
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
        // A failed exchange is recorded against its case and the loop goes on, so one bad case
        // does not hide the rest.
        try {
            answer = post(c.path, c.body);
        } catch (const SyncError& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
            continue;
        }
        EXPECT_EQ(answer.status, c.status) << c.what;
        std::optional<Json> json = parseJson(answer.body);
        // Stops here if the body is not JSON, because the next line dereferences the parsed value.
        ASSERT_TRUE(json) << c.what << ": " << answer.body;
        EXPECT_EQ(textAt(*json, "error"), c.error) << c.what;
    }
    // A chunked body has no length to check up front; it is counted as it comes.
    const std::string big = "{" + common() + ",\"items\":[\"" + std::string(70000, 'x') + "\"]}";
    auto chunked = httplib::Client("127.0.0.1", m_server->port())
                       .Post(
                           "/api/sync/push",
                           [&](std::size_t offset, httplib::DataSink& sink) {
                               // httplib calls this again with the bytes sent so far until done()
                               // ends the body. Pieces are 8,192 bytes, so eight of them make
                               // exactly 65,536 and the ninth is the first to pass the limit. The
                               // min keeps the last piece inside the string.
                               if (offset < big.size())
                                   sink.write(big.data() + offset, std::min<std::size_t>(8192, big.size() - offset));
                               else
                                   sink.done();
                               // Returning false would make the client abandon the request.
                               return true;
                           },
                           "application/json");
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->status, 413);
    EXPECT_EQ(chunked->body, R"({"error":"The request is too large for the sync service."})");

    // The path names a real operation, but it is answered only to POST; a GET gets the same 404 as
    // an unknown path, still as JSON.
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
    // Polls for at most 500 times 10 ms, about five seconds, and stops once four lines have ended.
    // If some are missing, the comparison below fails and prints the log.
    for (int i = 0; i < 500 && std::count(log.begin(), log.end(), '\n') < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = m_log.text();
    }
    // Lines come in the order requests finish, which is not always the order they were sent.
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(line.ends_with("ms")) << line;
        const std::size_t at = line.find(" 127.0.0.1 ");
        ASSERT_NE(at, std::string::npos) << line;
        lines.push_back(line.substr(at + 11, line.rfind(' ') - at - 11));
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"init 200", "pull 200", "push 200", "state 401"})) << log;
    // Searches the whole log, including the start of each line that was cut away above. The
    // refused key is on the list as well as the valid one.
    for (const std::string& secret : {m_key, std::string("wrong-key"), std::string("secret-verifier"),
                                      std::string("sealed-blob"), std::string("tag-1"), std::string("c2FsdA==")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// A push of 150 sealed records as the devices make them, each larger than any staff record (40
// fields and a long note), fits under the default body limit.
TEST_F(Http, AFullPushOfLargeSealedRecordsFitsTheDefaultBodyLimit) {
    startSqlite();
    post("/api/sync/init", "{" + common() + R"(,"salt":"c2FsdA==","verifier":"v","reset":false})");
    // Random keys will do, since the test never opens the sealed records again.
    const sync::SyncKeys keys(sync::randomBytes(32), sync::randomBytes(32));
    std::string record = "{";
    for (int f = 0; f < 40; ++f)
        record += "\"field" + std::to_string(f) + "\":\"Value of field " + std::to_string(f) + " — ünïcödé text\",";
    record += "\"notes\":\"" + std::string(8000, 'n') + "\"}";
    std::string items = "[";
    // 150 items is the most that one push may hold.
    for (int i = 0; i < 150; ++i) {
        std::string payload = "{\"key\":\"employees/" + std::to_string(i) + "\",\"json\":";
        // The record is JSON text stored as a string inside more JSON, so its quotes are escaped
        // and the payload grows beyond the record's own length.
        appendJsonString(payload, record);
        payload += "}";
        if (i) items += ",";
        items += "{\"k\":\"" + sync::documentTag(keys, "employees/" + std::to_string(i)) +
                 "\",\"rev\":1,\"del\":false,\"blob\":\"" + sync::sealText(keys, payload) + "\"}";
    }
    items += "]";
    const std::string body = "{" + common() + ",\"items\":" + items + "}";
    // Puts the measured size into the test report, where growth can be seen before the limit is
    // reached.
    RecordProperty("push_bytes", static_cast<int>(body.size()));
    const sync::SyncAnswer answer = post("/api/sync/push", body);
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_LT(body.size() * 4, ServeOptions().maxBodyBytes); // room for records four times larger
}

// A self-signed certificate for "localhost" and its key, as PEM files.
void writeCertificate(const std::string& certPath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from a minute ago until an hour from now, so a small difference in clocks does not
    // make it not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    // The first -1 lets OpenSSL measure the string, the second appends the entry at the end, and 0
    // starts a new name component.
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    // Issuer equal to subject is what makes it self-signed. The name is copied, so its entry has
    // to be added first.
    X509_set_issuer_name(cert, name);
    // Signing comes last because the signature covers the fields set above.
    X509_sign(cert, key, EVP_sha256());
    FILE* c = fopen(certPath.c_str(), "w");
    PEM_write_X509(c, cert);
    fclose(c);
    FILE* k = fopen(keyPath.c_str(), "w");
    // With no cipher the key is written unencrypted, so it can be loaded without a passphrase.
    PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(k);
    // The certificate holds its own reference to the key, so both are freed here; the name belongs
    // to the certificate.
    X509_free(cert);
    EVP_PKEY_free(key);
}

TEST_F(Http, ServesHttpsWithTheGivenCertificateAndNothingInTheClear) {
    const std::string cert = m_dir.file("cert.pem"), key = m_dir.file("key.pem");
    writeCertificate(cert, key);
    startSqlite(ServeOptions().maxBodyBytes, cert, key);
    httplib::SSLClient tls("127.0.0.1", m_server->port());
    tls.enable_server_certificate_verification(false); // self-signed
    auto answer = tls.Post("/api/sync/state", "{" + common() + "}", "application/json");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);
    // The account exists but no init was sent, so there is no salt or verifier to report.
    EXPECT_EQ(answer->body, R"({"ready":false,"salt":null,"verifier":null})");
    EXPECT_THROW(post("/api/sync/state", "{" + common() + "}"), SyncError); // plain HTTP gets no answer
}

// A store that holds every push until the test lets it go.
class HeldStore : public SyncStore {
public:
    // Shared by the test and every store the opener makes. The mutex guards both flags; push sets
    // the first and the test the second. Neither is reset, so pushes after the release pass
    // straight through.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
    };
    // Takes over the inner store but only refers to the gate, which must outlive its use by
    // push().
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
    PullPage pull(std::int64_t a, const std::string& app, std::int64_t since, std::size_t n,
                  std::size_t bytes) override {
        return m_inner->pull(a, app, since, n, bytes);
    }
    std::optional<PushResult> push(std::int64_t a, const std::string& app,
                                   const std::vector<ItemVersion>& items) override {
        std::unique_lock lock(m_gate.mutex);
        m_gate.entered = true;
        m_gate.changed.notify_all();
        // Waiting gives up the mutex, so the test can look at entered and set released. The
        // condition also covers a release that came before the wait began.
        m_gate.changed.wait(lock, [this] { return m_gate.released; });
        // The gate is let go before the real push, so database work does not block others who need
        // the mutex.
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
    // post() blocks until the push is answered, so it needs its own thread. The answer is read
    // only after that thread is joined.
    std::thread pusher(
        [&] { answer = post("/api/sync/push", "{" + common() + ",\"items\":" + itemsJson(0, 3, 1) + "}"); });
    {
        std::unique_lock lock(gate.mutex);
        // Once this returns the push is inside the store, so stop() is certain to meet a request
        // in progress.
        gate.changed.wait(lock, [&] { return gate.entered; });
    }
    // This must return while the push is still held: the release comes afterwards on this same
    // thread, so a stop() that waited for requests would hang the test.
    m_server->stop();
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the store's
        // check of it and its wait.
        std::lock_guard lock(gate.mutex);
        gate.released = true;
    }
    gate.changed.notify_all();
    m_thread.join(); // run() returns only after the push was answered
    pusher.join();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"accepted":["t0","t1","t2"],"seq":3})");
    // Stored, not only answered.
    EXPECT_EQ(openStore(db)->pull(1, "tallivant", 0, 10, kPageBytes).items.size(), 3u);
    // And nothing listens any more.
    EXPECT_THROW(post("/api/sync/state", "{}"), tallivant::SyncError);
}

// A client that keeps sending a byte now and then never completes its request: the deadline is for
// the whole request, not for each read, so the service closes it all the same.
TEST_F(Http, ATricklingClientIsCutOffAtTheDeadlineForTheWholeRequest) {
    m_deadline = std::chrono::seconds(1);
    startSqlite();
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(m_server->port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // There is no blank line at the end, so the headers never finish. At up to 100 ms a byte the
    // 259 bytes would take about 26 seconds, far beyond the one-second deadline.
    const std::string request =
        "POST /api/sync/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(200, 'x');
    bool closed = false;
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < request.size() && !closed; ++i) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a signal that
        // would kill the test process.
        if (send(s, &request[i], 1, MSG_NOSIGNAL) != 1) {
            closed = true;
            break;
        }
        pollfd p{s, POLLIN, 0};
        char c = 0;
        // poll paces the bytes and watches for the close. recv gives 0 for an orderly close and -1
        // for a reset; if the server sends data first, one byte is read and the loop goes on.
        closed = poll(&p, 1, 100) > 0 && recv(s, &c, 1, 0) <= 0;
    }
    close(s);
    EXPECT_TRUE(closed);
    // Ten seconds leaves room for a slow machine yet is well short of the time the whole request
    // would need.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // Others are served as before.
    EXPECT_EQ(post("/api/sync/state", "{" + common() + "}").status, 200);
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
