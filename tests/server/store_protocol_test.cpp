// The four operations through handleOperation, once per store: each case runs on SQLite and, when
// TALLIVANT_TEST_PG is set, on PostgreSQL, under an account of its own.
#include "server_fixture.h"

#include <libpq-fe.h>
#include <set>
#include <thread>

namespace tallivant::server::test {
namespace {

class Operations : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        m_db = testDatabase(GetParam(), m_dir);
        if (m_db.empty()) GTEST_SKIP() << kNoPostgres;
        m_store = openStore(m_db);
        m_name = "case-" + newAccountKey().substr(0, 16);
        m_key = newAccountKey();
        ASSERT_TRUE(m_store->addAccount(m_name, accountKeyHash(m_key), 1));
    }
    void TearDown() override {
        if (m_store) m_store->removeAccount(m_name);
    }

    std::string body(const std::string& fields, const std::string& key) const {
        std::string out = "{\"account\":";
        appendJsonString(out, key);
        out += ",\"device_id\":\"dev-1\",\"app\":\"tallivant\"";
        if (!fields.empty()) out += "," + fields;
        return out + "}";
    }
    // The answer's JSON after checking its status.
    Json call(const std::string& op, const std::string& fields, int status = 200) {
        const Reply reply = handleOperation(*m_store, op, body(fields, m_key));
        EXPECT_EQ(reply.status, status) << op << " " << reply.body;
        std::optional<Json> json = parseJson(reply.body);
        EXPECT_TRUE(json && json->isObject()) << reply.body;
        return json ? *json : Json{};
    }
    void init(const std::string& salt = "c2FsdHNhbHRzYWx0c2FsdA==", const std::string& verifier = "v1",
              bool reset = false) {
        call("init",
             "\"salt\":\"" + salt + "\",\"verifier\":\"" + verifier + "\",\"reset\":" + (reset ? "true" : "false"));
    }
    Json push(const std::string& items, int status = 200) { return call("push", "\"items\":" + items, status); }
    Json pull(std::int64_t since) { return call("pull", "\"since\":" + std::to_string(since)); }

    tallivant::test::TempDir m_dir;
    std::string m_db;
    std::unique_ptr<SyncStore> m_store;
    std::string m_name;
    std::string m_key;
};

TEST_P(Operations, StateFollowsInitAndAResetDropsEveryVersionWhileTheNumbersGoOn) {
    Json before = call("state", "");
    EXPECT_FALSE(flagAt(before, "ready"));

    init("c2FsdDE=", "v1");
    // A second device initialising without reset does not replace the password that stands.
    init("c2FsdDI=", "v2");
    Json after = call("state", "");
    EXPECT_TRUE(flagAt(after, "ready"));
    EXPECT_EQ(textAt(after, "salt"), "c2FsdDE=");
    EXPECT_EQ(textAt(after, "verifier"), "v1");

    const std::int64_t seq = integerAt(push(itemsJson(0, 3, 10)), "seq");
    init("c2FsdDM=", "v3", true);
    Json reset = call("state", "");
    EXPECT_EQ(textAt(reset, "salt"), "c2FsdDM=");
    EXPECT_EQ(textAt(reset, "verifier"), "v3");
    Json empty = pull(0);
    EXPECT_TRUE(tagsOf(*empty.member("items")).empty());
    EXPECT_EQ(textAt(empty, "verifier"), "v3");
    // The old versions are gone, revisions start afresh, and numbers never repeat one handed out
    // before the reset: a device whose cursor is past them must still see what comes next.
    Json again = push(itemsJson(0, 1, 1));
    EXPECT_EQ(tagsOf(*again.member("accepted")), std::vector<std::string>{"t0"});
    EXPECT_EQ(integerAt(again, "seq"), seq + 1);
}

TEST_P(Operations, PullPagesThroughEveryVersionInOrderExactlyOnce) {
    init();
    push(itemsJson(0, 150, 5));
    push(itemsJson(150, 100, 5));
    std::vector<std::string> seen;
    std::vector<std::size_t> pageSizes;
    std::int64_t since = 0;
    for (bool more = true; more;) {
        Json page = pull(since);
        const std::vector<std::string> tags = tagsOf(*page.member("items"));
        pageSizes.push_back(tags.size());
        seen.insert(seen.end(), tags.begin(), tags.end());
        const std::int64_t next = integerAt(page, "seq");
        ASSERT_GT(next, since);
        since = next;
        more = flagAt(page, "more");
        ASSERT_LE(pageSizes.size(), 3u);
    }
    EXPECT_EQ(pageSizes, (std::vector<std::size_t>{100, 100, 50}));
    std::vector<std::string> expected;
    for (int i = 0; i < 250; ++i)
        expected.push_back("t" + std::to_string(i));
    EXPECT_EQ(seen, expected);

    // Nothing newer: an empty page that keeps the cursor where it is.
    Json none = pull(since);
    EXPECT_TRUE(tagsOf(*none.member("items")).empty());
    EXPECT_EQ(integerAt(none, "seq"), since);
    EXPECT_FALSE(flagAt(none, "more"));
}

TEST_P(Operations, PullPagesAreBoundedBySizeAndCarryAtLeastOneItem) {
    init();
    // Blobs of 3 MiB fit two to a page of 8 MiB; one of 10 MiB comes alone.
    auto item = [](const std::string& tag, std::size_t size) {
        return "{\"k\":\"" + tag + "\",\"rev\":1,\"del\":false,\"blob\":\"" + std::string(size, 'b') + "\"}";
    };
    const std::size_t mib = 1024 * 1024;
    push("[" + item("a", 3 * mib) + "," + item("b", 3 * mib) + "," + item("c", 3 * mib) + "," + item("d", 10 * mib) +
         "," + item("e", 1) + "]");
    std::vector<std::vector<std::string>> pages;
    std::int64_t since = 0;
    for (bool more = true; more && pages.size() < 10;) {
        Json page = pull(since);
        pages.push_back(tagsOf(*page.member("items")));
        // Each item says its own number, the last one the page's.
        const auto& items = page.member("items")->array();
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(integerAt(items.back(), "seq"), integerAt(page, "seq"));
        EXPECT_GT(integerAt(items.front(), "seq"), since);
        since = integerAt(page, "seq");
        more = flagAt(page, "more");
    }
    EXPECT_EQ(pages, (std::vector<std::vector<std::string>>{{"a", "b"}, {"c"}, {"d"}, {"e"}}));
}

TEST_P(Operations, APushStoresOnlyVersionsNewerThanTheStoredOneUnderConsecutiveNumbers) {
    init();
    const std::int64_t first = integerAt(push(itemsJson(0, 3, 100)), "seq");

    // t0 with the same revision and t1 with an older one are refused; t2 newer and t3 new are kept.
    const std::string mixed =
        R"([{"k":"t0","rev":100,"del":false,"blob":"x"},{"k":"t1","rev":99,"del":false,"blob":"x"},)"
        R"({"k":"t2","rev":101,"del":true,"blob":"gone"},{"k":"t3","rev":1,"del":false,"blob":"y"}])";
    Json answer = push(mixed);
    EXPECT_EQ(tagsOf(*answer.member("accepted")), (std::vector<std::string>{"t2", "t3"}));
    EXPECT_EQ(integerAt(answer, "seq"), first + 2);

    // Only the latest version of a tag is kept, and it moves behind the others.
    Json page = pull(0);
    EXPECT_EQ(tagsOf(*page.member("items")), (std::vector<std::string>{"t0", "t1", "t2", "t3"}));
    const Json& t2 = page.member("items")->array()[2];
    EXPECT_EQ(integerAt(t2, "rev"), 101);
    EXPECT_TRUE(flagAt(t2, "del"));
    EXPECT_EQ(textAt(t2, "blob"), "gone");
    EXPECT_EQ(textAt(page.member("items")->array()[0], "blob"), "b0@100");

    // Items that are not well formed are left out of "accepted"; the rest are stored.
    Json odd = push(R"([{"k":"t4","rev":"7","blob":"x"},{"k":"","rev":7,"blob":"x"},{"rev":7,"blob":"x"},)"
                    R"({"k":"t5","rev":7},42,{"k":"t6","rev":7,"blob":"z"}])");
    EXPECT_EQ(tagsOf(*odd.member("accepted")), std::vector<std::string>{"t6"});
}

TEST_P(Operations, PushIsRefusedOverOneHundredFiftyItemsAndBeforeInit) {
    Json early = push(itemsJson(0, 1, 1), 409);
    EXPECT_NE(textAt(early, "error"), "<none>");
    init();
    Json tooMany = push(itemsJson(0, 151, 1), 400);
    EXPECT_EQ(textAt(tooMany, "error"), "A push holds at most 150 items.");
    EXPECT_TRUE(tagsOf(*pull(0).member("items")).empty());
    Json full = push(itemsJson(0, 150, 1));
    EXPECT_EQ(tagsOf(*full.member("accepted")).size(), 150u);
    EXPECT_EQ(integerAt(full, "seq"), 150);
    EXPECT_EQ(textAt(push("{}", 400), "error"), "The request to send changes holds no list of items.");
}

TEST_P(Operations, RequestsWithoutAKnownKeyOrNotJsonAreRefused) {
    init();
    struct Case {
        const char* what;
        std::string body;
        int status;
        const char* error;
    };
    const std::string other = newAccountKey();
    const Case cases[] = {
        {"no key", R"({"device_id":"d","app":"tallivant"})", 401, "Unknown account."},
        {"empty key", R"({"account":"","device_id":"d","app":"tallivant"})", 401, "Unknown account."},
        {"key not a text", R"({"account":7,"device_id":"d","app":"tallivant"})", 401, "Unknown account."},
        {"unknown key", body("", other), 401, "Unknown account."},
        {"the key's hash instead of the key", body("", accountKeyHash(m_key)), 401, "Unknown account."},
        {"not JSON", "{\"account\":", 400, "The request is not valid JSON."},
        {"not an object", "[1,2]", 400, "The request is not valid JSON."},
        {"no app", "{\"account\":\"" + m_key + "\",\"device_id\":\"d\"}", 400,
         "The request does not name its device and app."},
        {"no device", "{\"account\":\"" + m_key + "\",\"app\":\"tallivant\"}", 400,
         "The request does not name its device and app."},
    };
    for (const Case& c : cases) {
        for (const char* op : {"state", "pull", "push", "init"}) {
            const Reply reply = handleOperation(*m_store, op, c.body);
            EXPECT_EQ(reply.status, c.status) << c.what << " " << op;
            std::optional<Json> json = parseJson(reply.body);
            ASSERT_TRUE(json) << reply.body;
            EXPECT_EQ(textAt(*json, "error"), c.error) << c.what << " " << op;
        }
    }
    EXPECT_EQ(handleOperation(*m_store, "delete", body("", m_key)).status, 404);
    EXPECT_EQ(call("pull", "\"since\":\"5\"", 400).member("error")->isString(), true);
    EXPECT_EQ(call("init", "\"salt\":\"c2FsdA==\"", 400).member("error")->isString(), true);
}

TEST_P(Operations, AccountsAndAppsAreKeptApartAndRemovingAnAccountDropsItsData) {
    init();
    push(itemsJson(0, 2, 1));
    const std::string otherName = "case-" + newAccountKey().substr(0, 16);
    const std::string otherKey = newAccountKey();
    ASSERT_TRUE(m_store->addAccount(otherName, accountKeyHash(otherKey), 2));
    EXPECT_FALSE(m_store->addAccount(otherName, accountKeyHash(newAccountKey()), 3));

    const Reply otherState = handleOperation(*m_store, "state", body("", otherKey));
    EXPECT_EQ(otherState.body, R"({"ready":false,"salt":null,"verifier":null})");
    // Another app of the same account is another space.
    const Reply otherApp =
        handleOperation(*m_store, "pull", "{\"account\":\"" + m_key + "\",\"device_id\":\"d\",\"app\":\"ledger\"}");
    EXPECT_EQ(otherApp.body, R"({"verifier":null,"items":[],"seq":0,"more":false})");

    ASSERT_TRUE(m_store->removeAccount(m_name));
    EXPECT_FALSE(m_store->removeAccount(m_name));
    EXPECT_EQ(handleOperation(*m_store, "state", body("", m_key)).status, 401);
    // The same name again is a new account with nothing stored.
    const std::string newKey = newAccountKey();
    ASSERT_TRUE(m_store->addAccount(m_name, accountKeyHash(newKey), 4));
    EXPECT_EQ(handleOperation(*m_store, "pull", body("\"since\":0", newKey)).body,
              R"({"verifier":null,"items":[],"seq":0,"more":false})");
    m_store->removeAccount(otherName);
}

// Several writers of one account at once, each with its own connection as the server's workers
// have: every accepted version is pulled exactly once, in strictly increasing numbers, and each
// push's numbers are the consecutive ones ending at its "seq".
TEST_P(Operations, ConcurrentPushesLoseNothingAndNumberInOrder) {
    init();
    constexpr int kWriters = 4, kPushes = 8, kItems = 20;
    std::vector<std::vector<std::pair<std::int64_t, std::size_t>>> answers(kWriters);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            std::unique_ptr<SyncStore> own = openStore(m_db);
            for (int p = 0; p < kPushes; ++p) {
                // Half the tags are shared by all writers, so some versions are refused or replaced.
                std::string items = "[";
                for (int i = 0; i < kItems; ++i) {
                    const std::string tag = i % 2 ? "w" + std::to_string(w) + "-" + std::to_string(p * kItems + i)
                                                  : "shared" + std::to_string(i);
                    if (i) items += ',';
                    items += "{\"k\":\"" + tag + "\",\"rev\":" + std::to_string(1000 * p + w) +
                             ",\"del\":false,\"blob\":\"x\"}";
                }
                items += "]";
                Reply reply;
                try {
                    reply = handleOperation(*own, "push", body("\"items\":" + items, m_key));
                } catch (const StoreError& e) {
                    ADD_FAILURE() << e.what();
                    return;
                }
                std::optional<Json> json = parseJson(reply.body);
                if (reply.status != 200 || !json) {
                    ADD_FAILURE() << reply.body;
                    return;
                }
                answers[w].emplace_back(integerAt(*json, "seq"), tagsOf(*json->member("accepted")).size());
            }
        });
    }
    for (std::thread& t : writers)
        t.join();

    // Which numbers each push claims; no two pushes may share one.
    std::set<std::int64_t> claimed;
    std::size_t accepted = 0;
    for (const auto& list : answers)
        for (const auto& [seq, count] : list) {
            accepted += count;
            for (std::int64_t n = seq - static_cast<std::int64_t>(count) + 1; n <= seq; ++n)
                EXPECT_TRUE(claimed.insert(n).second) << "number " << n << " handed out twice";
        }
    EXPECT_EQ(static_cast<std::int64_t>(claimed.size()), *claimed.rbegin());

    std::set<std::string> tags;
    std::int64_t since = 0;
    for (bool more = true; more;) {
        Json page = pull(since);
        for (const Json& item : page.member("items")->array())
            EXPECT_TRUE(tags.insert(textAt(item, "k")).second) << textAt(item, "k") << " pulled twice";
        const std::int64_t next = integerAt(page, "seq");
        ASSERT_GT(next, since);
        since = next;
        more = flagAt(page, "more");
    }
    EXPECT_EQ(since, *claimed.rbegin());
    // Every writer's own tags arrive; a shared tag appears once, whatever number of versions won.
    EXPECT_EQ(tags.size(), static_cast<std::size_t>(kWriters * kPushes * kItems / 2 + kItems / 2));
    EXPECT_GE(accepted, tags.size());
}

INSTANTIATE_TEST_SUITE_P(Stores, Operations, ::testing::Values("sqlite", "postgres"), storeName);

} // namespace
} // namespace tallivant::server::test

namespace tallivant::server::test {
namespace {

// After a database restart every pooled connection is dead; each must be dropped when it fails, so
// that the service recovers without being restarted itself.
TEST(PostgresPool, AConnectionThatBrokeIsDroppedAndTheNextRequestGetsAFreshOne) {
    const char* pg = std::getenv("TALLIVANT_TEST_PG");
    if (!pg || !*pg) GTEST_SKIP() << kNoPostgres;
    const std::string name = "pooltest" + newAccountKey().substr(0, 12);
    std::string db = pg;
    db += (db.find('?') == std::string::npos ? "?" : "&") + std::string("application_name=") + name;
    StorePool pool(db);
    const auto countAccounts = [](SyncStore& store) { return store.accounts().size(); };
    ASSERT_NO_THROW(pool.use(countAccounts));

    PGconn* admin = PQconnectdb(pg);
    ASSERT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
    const char* params[] = {name.c_str()};
    PGresult* ended = PQexecParams(admin,
                                   "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                   "WHERE application_name = $1",
                                   1, nullptr, params, nullptr, nullptr, 0);
    EXPECT_EQ(PQntuples(ended), 1);
    PQclear(ended);
    PQfinish(admin);

    EXPECT_THROW(pool.use(countAccounts), StoreError);
    EXPECT_NO_THROW(pool.use(countAccounts));
}

} // namespace
} // namespace tallivant::server::test
