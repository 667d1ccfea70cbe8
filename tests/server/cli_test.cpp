// The command line that operators and scripts rely on: account commands, usage errors and their
// exit codes, and the served process stopping cleanly on SIGTERM.
#include "server/syncd_cli.h"
#include "server_fixture.h"

#include <arpa/inet.h>
#include <csignal>
#include <httplib.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tallivant::server::test {
namespace {

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

Outcome syncd(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = runSyncd(args, out, err);
    return {code, out.str(), err.str()};
}

class Cli : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        m_db = testDatabase(GetParam(), m_dir);
        if (m_db.empty()) GTEST_SKIP() << kNoPostgres;
        m_name = "cli-" + newAccountKey().substr(0, 12);
    }
    void TearDown() override {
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
    EXPECT_FALSE(store->accountByKeyHash(accountKeyHash(key)));
    const Outcome gone = syncd({"--db", m_db, "account", "remove", m_name});
    EXPECT_EQ(gone.code, 1);
    EXPECT_NE(gone.err.find("no account named"), std::string::npos) << gone.err;
}

INSTANTIATE_TEST_SUITE_P(Stores, Cli, ::testing::Values("sqlite", "postgres"), storeName);

TEST(CliUsage, WrongCommandLinesExitWithTwoAndSayWhy) {
    tallivant::test::TempDir dir;
    const std::string db = dir.file("sync.db");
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

    const Outcome badCert = syncd({"--db", db, "serve", "--listen", "0.0.0.0:8443", "--cert", dir.file("none.pem"),
                                   "--key", dir.file("none.key")});
    EXPECT_EQ(badCert.code, 1);
    EXPECT_NE(badCert.err.find("certificate"), std::string::npos) << badCert.err;
}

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
        FILE* err = freopen(log.c_str(), "w", stderr);
        (void)err;
        execl(TALLIVANT_SYNCD_PATH, TALLIVANT_SYNCD_PATH, "--db", db.c_str(), "serve", "--listen", listen.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    httplib::Client client("127.0.0.1", port);
    std::string state;
    // Until it listens; the schema is created first.
    for (int i = 0; i < 500 && state.empty(); ++i) {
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
    const std::string text = tallivant::test::TempDir::read(log);
    EXPECT_NE(text.find(" 127.0.0.1 state 200 "), std::string::npos) << text;
    EXPECT_NE(text.find("stopped"), std::string::npos) << text;
}

} // namespace
} // namespace tallivant::server::test
