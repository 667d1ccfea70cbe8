// The command line that operators and scripts rely on: account commands, usage errors and their
// exit codes, and the served process stopping cleanly on SIGTERM.
#include "server/syncd_cli.h"
#include "server_fixture.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tallivant::server::test {
namespace {

// The two streams are kept apart so that a test can require a failed command to leave standard
// output empty, as scripts that read the key from it need.
struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// Runs the command line inside the test process, writing to string streams. The arguments start
// after the program name, so an empty list means that nothing was typed. Tests that need a process
// to signal start the real program instead.
Outcome syncd(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = runSyncd(args, out, err);
    return {code, out.str(), err.str()};
}

// Each test here runs once per kind of store; the parameter names the kind, and testDatabase turns
// it into the value for --db.
class Cli : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        m_db = testDatabase(GetParam(), m_dir);
        // An empty value means that this store is not available here; skipping in SetUp also keeps
        // the test body from running.
        if (m_db.empty()) GTEST_SKIP() << kNoPostgres;
        // Part of a fresh key makes the name differ from run to run, so accounts left in a
        // database that is used again do not collide with it.
        m_name = "cli-" + newAccountKey().substr(0, 12);
    }
    void TearDown() override {
        // The outcome is ignored on purpose: after a full run the account is already gone and this
        // exits with 1. It matters when an ASSERT_ stopped the test before its own removal.
        if (!m_db.empty()) syncd({"--db", m_db, "account", "remove", m_name});
    }
    tallivant::test::TempDir m_dir;
    std::string m_db;
    std::string m_name;
};

TEST_P(Cli, AccountsAreAddedListedAndRemovedWithOnlyTheKeyHashStored) {
    const Outcome added = syncd({"--db", m_db, "account", "add", m_name});
    ASSERT_EQ(added.code, 0) << added.err;
    ASSERT_EQ(added.out.size(), 65u) << added.out; // 256 bits as hex, and a line break
    const std::string key = added.out.substr(0, 64);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(syncd({"--db", m_db, "account", "add", m_name + "-2"}).out.substr(0, 64), key);

    const Outcome again = syncd({"--db", m_db, "account", "add", m_name});
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;

    std::unique_ptr<SyncStore> store = openStore(m_db);
    EXPECT_TRUE(store->accountByKeyHash(accountKeyHash(key)));
    // Only the SQLite store is a file whose bytes can be searched. Finding the hash there also
    // shows that the search would have found the key, had it been stored as text.
    if (GetParam() == "sqlite") {
        const std::string file = tallivant::test::TempDir::read(m_db);
        EXPECT_EQ(file.find(key), std::string::npos);
        EXPECT_NE(file.find(accountKeyHash(key)), std::string::npos);
    }

    const Outcome list = syncd({"--db", m_db, "account", "list"});
    EXPECT_EQ(list.code, 0);
    EXPECT_NE(list.out.find(m_name + "\t20"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find(key), std::string::npos);

    EXPECT_EQ(syncd({"--db", m_db, "account", "remove", m_name + "-2"}).code, 0);
    EXPECT_EQ(syncd({"--db", m_db, "account", "remove", m_name}).code, 0);
    // Asks the store object opened before the removal, so it has to look in the database again and
    // not answer from what it found earlier.
    EXPECT_FALSE(store->accountByKeyHash(accountKeyHash(key)));
    const Outcome gone = syncd({"--db", m_db, "account", "remove", m_name});
    EXPECT_EQ(gone.code, 1);
    EXPECT_NE(gone.err.find("no account named"), std::string::npos) << gone.err;
}

INSTANTIATE_TEST_SUITE_P(Stores, Cli, ::testing::Values("sqlite", "postgres"), storeName);

TEST(CliUsage, WrongCommandLinesExitWithTwoAndSayWhy) {
    tallivant::test::TempDir dir;
    const std::string db = dir.file("sync.db");
    // Each row pairs a command line with a piece of the message it must give. Port 70000 is above
    // the limit of 65535, and the addresses that are not loopback are refused when no certificate
    // and key come with them.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "Give a command"},
        {{"--db"}, "--db needs"},
        {{"--db", db, "frobnicate"}, "Unknown command"},
        {{"--db", db, "account"}, "account needs"},
        {{"--db", db, "account", "add"}, "account add NAME"},
        {{"--db", db, "account", "add", "tab\tname"}, "without tabs"},
        {{"--db", db, "serve"}, "--listen"},
        {{"--db", db, "serve", "--listen"}, "needs a value"},
        {{"--db", db, "serve", "--listen", "127.0.0.1"}, "HOST:PORT"},
        {{"--db", db, "serve", "--listen", "127.0.0.1:70000"}, "HOST:PORT"},
        {{"--db", db, "serve", "--listen", "0.0.0.0:8443"}, "--cert FILE --key FILE"},
        {{"--db", db, "serve", "--listen", "192.168.7.7:8443"}, "reverse proxy"},
        {{"--db", db, "serve", "--listen", "0.0.0.0:8443", "--cert", "c.pem"}, "go together"},
        {{"--db", db, "serve", "--listen", "127.0.0.1:8080", "--threads", "0"}, "out of range"},
        {{"--db", db, "serve", "--listen", "127.0.0.1:8080", "--verbose", "yes"}, "Unknown option"},
    };
    for (const auto& [args, says] : cases) {
        const Outcome r = syncd(args);
        std::string line;
        for (const std::string& a : args)
            line += a + " ";
        EXPECT_EQ(r.code, 2) << line;
        EXPECT_NE(r.err.find(says), std::string::npos) << line << "\n" << r.err;
    }
    EXPECT_FALSE(tallivant::test::TempDir::exists(db)); // no usage error touched the database

    const Outcome help = syncd({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* option : {"--db", "--listen", "--cert", "--key", "--threads", "--max-body", "--timeout",
                               "account add", "account list", "account remove", "SIGTERM", "Exit codes"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    // This command line is well formed and only its files are absent, so it fails with 1, not with
    // the 2 of a usage error.
    const Outcome badCert = syncd({"--db", db, "serve", "--listen", "0.0.0.0:8443", "--cert", dir.file("none.pem"),
                                   "--key", dir.file("none.key")});
    EXPECT_EQ(badCert.code, 1);
    EXPECT_NE(badCert.err.find("certificate"), std::string::npos) << badCert.err;
}

// The port is left at 0 in the zeroed address, which lets the system pick a free one; getsockname
// then reads it back. Closing the socket releases the port for the service, and nothing reserves
// it afterwards, so it should be used soon.
int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

TEST(CliServe, TheServiceAnswersAndExitsWithZeroOnSigterm) {
    tallivant::test::TempDir dir;
    const std::string db = dir.file("sync.db");
    const Outcome added = syncd({"--db", db, "account", "add", "acme"});
    ASSERT_EQ(added.code, 0);
    const std::string key = added.out.substr(0, 64);
    const int port = freePort();
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    const std::string log = dir.file("serve.log");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's standard error goes to a file, which exec leaves in place, so the test can
        // read the service's log afterwards.
        FILE* err = freopen(log.c_str(), "w", stderr);
        (void)err;
        execl(TALLIVANT_SYNCD_PATH, TALLIVANT_SYNCD_PATH, "--db", db.c_str(), "serve", "--listen", listen.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit ends the child without running the test program's
        // exit handlers or flushing its copied buffers, and 127 then fails the parent's check for
        // 0.
        _exit(127);
    }
    httplib::Client client("127.0.0.1", port);
    std::string state;
    // Until it listens; the schema is created first.
    for (int i = 0; i < 500 && state.empty(); ++i) {
        // A refused connection gives an empty answer and a 10 ms pause, so 500 tries allow about
        // five seconds for the start. If it never answers, state stays empty and the comparison
        // below fails.
        if (auto answer =
                client.Post("/api/sync/state", "{\"account\":\"" + key + "\",\"device_id\":\"d\",\"app\":\"t\"}",
                            "application/json"))
            state = answer->body;
        else
            usleep(10000);
    }
    EXPECT_EQ(state, R"({"ready":false,"salt":null,"verifier":null})");

    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Read only after waitpid has returned, when the process has ended and its last lines are in
    // the file.
    const std::string text = tallivant::test::TempDir::read(log);
    EXPECT_NE(text.find(" 127.0.0.1 state 200 "), std::string::npos) << text;
    EXPECT_NE(text.find("stopped"), std::string::npos) << text;
}

// A connection from `source` (any 127.x.x.x address is this computer) that sends the start of a
// request and then nothing more, as a slow or hostile client does.
int slowConnection(const char* source, int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    // Binding the near end before connecting makes the service see this address as the client's;
    // the port stays 0, so the system chooses one.
    inet_pton(AF_INET, source, &from.sin_addr);
    if (bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return -1;
    // Stops in the middle of a header name, so the service cannot yet have a complete request to
    // answer.
    const std::string start = "POST /api/sync/state HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le";
    // With MSG_NOSIGNAL, a connection that is already closed gives an error here instead of a
    // SIGPIPE that would end the test program. The caller closes the socket that is returned.
    if (send(s, start.data(), start.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(start.size())) return -1;
    return s;
}

// Whether the service closed the connection (within `seconds`).
bool closedByPeer(int s, int seconds) {
    pollfd p{s, POLLIN, 0};
    // 0 means that the time ran out and -1 that poll failed; both count as not closed.
    if (poll(&p, 1, seconds * 1000) <= 0) return false;
    char c = 0;
    // recv gives 0 for an orderly close and -1 for a reset, and both count as closed. A byte of
    // data means the connection is still in use, and that byte is consumed.
    return recv(s, &c, 1, 0) <= 0;
}

TEST(CliServe, SlowClientsBeyondThePoolLeaveOthersServedAndSigtermEndsPromptly) {
    tallivant::test::TempDir dir;
    const std::string db = dir.file("sync.db");
    const Outcome added = syncd({"--db", db, "account", "add", "acme"});
    ASSERT_EQ(added.code, 0);
    const std::string key = added.out.substr(0, 64);
    const int port = freePort();
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FILE* err = freopen(dir.file("serve.log").c_str(), "w", stderr);
        (void)err;
        execl(TALLIVANT_SYNCD_PATH, TALLIVANT_SYNCD_PATH, "--db", db.c_str(), "serve", "--listen", listen.c_str(),
              "--threads", "2", static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string state = "{\"account\":\"" + key + "\",\"device_id\":\"d\",\"app\":\"t\"}";
    httplib::Client client("127.0.0.1", port);
    // A request stuck behind the stalled connections fails after ten seconds instead of holding up
    // the test.
    client.set_read_timeout(10);
    bool up = false;
    for (int i = 0; i < 500 && !up; ++i) {
        up = static_cast<bool>(client.Post("/api/sync/state", state, "application/json"));
        if (!up) usleep(10000);
    }
    ASSERT_TRUE(up);

    // Sixteen stalled connections from each of three addresses, on a service with two workers.
    std::vector<int> slow;
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        for (int i = 0; i < 16; ++i) {
            const int s = slowConnection(source, port);
            ASSERT_GE(s, 0) << source;
            slow.push_back(s);
        }
    // One more from an address that has its share is turned away at once.
    const int extra = slowConnection("127.0.0.2", port);
    // Connecting can succeed even for a client that is turned away, since the system completes the
    // handshake before the service sees it. The refusal shows only in the close that follows.
    ASSERT_GE(extra, 0);
    EXPECT_TRUE(closedByPeer(extra, 10));
    close(extra);
    // Everybody else is still served, again and again.
    for (int i = 0; i < 5; ++i) {
        auto answer = client.Post("/api/sync/state", state, "application/json");
        ASSERT_TRUE(answer) << i;
        EXPECT_EQ(answer->status, 200);
    }
    // The stalled connections are still open: nothing closed them to make room.
    pollfd first{slow.front(), POLLIN, 0};
    // A timeout of 0 makes poll look without waiting; the result 0 means that neither data nor a
    // close has arrived on the oldest connection.
    EXPECT_EQ(poll(&first, 1, 0), 0);

    const auto signalled = std::chrono::steady_clock::now();
    kill(child, SIGTERM);
    int status = 0;
    pid_t done = 0;
    // WNOHANG returns 0 while the child is running, so this looks every 10 ms for up to five
    // seconds. A plain waitpid would hang the test if the stalled clients kept the service alive.
    while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - signalled < std::chrono::seconds(5))
        usleep(10000);
    EXPECT_EQ(done, child) << "still running 5 seconds after SIGTERM";
    // Ends and reaps a service that ignored the signal, so that it does not outlive the test.
    if (done != child) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status));
    // With the process gone the system has closed its ends, so one second is ample for each
    // socket.
    for (int s : slow) {
        EXPECT_TRUE(closedByPeer(s, 1));
        close(s);
    }
}

} // namespace
} // namespace tallivant::server::test
