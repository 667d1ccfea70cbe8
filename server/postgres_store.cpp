#include "postgres_store.h"

#include "core/json.h"

#include <libpq-fe.h>
#include <unordered_map>

namespace tallivant::server {

namespace {

const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS accounts(
    id BIGSERIAL PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    key_hash TEXT NOT NULL UNIQUE,
    created BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS spaces(
    id BIGSERIAL PRIMARY KEY,
    account BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    app TEXT NOT NULL,
    salt TEXT,
    verifier TEXT,
    seq BIGINT NOT NULL DEFAULT 0,
    UNIQUE(account, app));
CREATE TABLE IF NOT EXISTS items(
    space BIGINT NOT NULL REFERENCES spaces(id) ON DELETE CASCADE,
    tag TEXT NOT NULL,
    seq BIGINT NOT NULL,
    rev BIGINT NOT NULL,
    del BOOLEAN NOT NULL,
    blob TEXT NOT NULL,
    PRIMARY KEY(space, tag));
CREATE UNIQUE INDEX IF NOT EXISTS items_by_seq ON items(space, seq);
)";

// Any fixed number: instances starting together create the schema one after the other, since
// CREATE TABLE IF NOT EXISTS is not safe against a concurrent creator.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7335120482)";

class Result {
public:
    explicit Result(PGresult* r)
        : m_r(r) {}
    ~Result() { PQclear(m_r); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    int rows() const { return PQntuples(m_r); }
    bool isNull(int row, int col) const { return PQgetisnull(m_r, row, col) != 0; }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(m_r, row, col), static_cast<std::size_t>(PQgetlength(m_r, row, col)));
    }
    std::int64_t integer(int row, int col) const { return std::stoll(PQgetvalue(m_r, row, col)); }
    bool boolean(int row, int col) const { return PQgetvalue(m_r, row, col)[0] == 't'; }

private:
    PGresult* m_r;
};

class PostgresStore : public SyncStore {
public:
    explicit PostgresStore(const std::string& conninfo)
        : m_conn(PQconnectdb(conninfo.c_str())) {
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
            std::string message = m_conn ? PQerrorMessage(m_conn) : "out of memory";
            PQfinish(m_conn);
            m_conn = nullptr;
            while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
                message.pop_back();
            throw StoreError("Cannot connect to PostgreSQL: " + message);
        }
        // Bounds every statement, lock waits included, so a request cannot hang on the database
        // past the point where the client has given up (30 seconds).
        exec("SET statement_timeout = '20s'");
        exec("SET client_min_messages = warning"); // no NOTICE for tables that exist already
        Transaction t(*this);
        exec(kSchemaLock);
        exec(kSchema);
        t.commit();
    }
    ~PostgresStore() override { PQfinish(m_conn); }

    bool addAccount(const std::string& name, const std::string& keyHash, std::int64_t createdMs) override {
        Result r = query("INSERT INTO accounts(name, key_hash, created) VALUES($1, $2, $3) "
                         "ON CONFLICT (name) DO NOTHING RETURNING id",
                         {name, keyHash, std::to_string(createdMs)});
        return r.rows() == 1;
    }

    std::vector<AccountInfo> accounts() override {
        Result r = query("SELECT name, created FROM accounts ORDER BY name", {});
        std::vector<AccountInfo> out;
        for (int i = 0; i < r.rows(); ++i)
            out.push_back({r.text(i, 0), r.integer(i, 1)});
        return out;
    }

    bool removeAccount(const std::string& name) override {
        // Spaces and items go with it (ON DELETE CASCADE).
        return query("DELETE FROM accounts WHERE name = $1 RETURNING id", {name}).rows() == 1;
    }

    std::optional<AccountMatch> accountByKeyHash(const std::string& keyHash) override {
        Result r = query("SELECT id, key_hash FROM accounts WHERE key_hash = $1", {keyHash});
        if (r.rows() == 0) return std::nullopt;
        return AccountMatch{r.integer(0, 0), r.text(0, 1)};
    }

    SpaceState state(std::int64_t account, const std::string& app) override {
        Result r =
            query("SELECT salt, verifier FROM spaces WHERE account = $1 AND app = $2", {std::to_string(account), app});
        if (r.rows() == 0 || r.isNull(0, 1)) return {};
        return {true, r.text(0, 0), r.text(0, 1)};
    }

    void init(std::int64_t account, const std::string& app, const std::string& salt, const std::string& verifier,
              bool reset) override {
        const std::string id = std::to_string(account);
        Transaction t(*this);
        query("INSERT INTO spaces(account, app) VALUES($1, $2) ON CONFLICT (account, app) DO NOTHING", {id, app});
        Result r = query("SELECT id, verifier FROM spaces WHERE account = $1 AND app = $2 FOR UPDATE", {id, app});
        if (r.rows() != 1) throw StoreError("PostgreSQL: the account's space vanished during init");
        if (!r.isNull(0, 1) && !reset) return;
        const std::string space = r.text(0, 0);
        query("UPDATE spaces SET salt = $1, verifier = $2 WHERE id = $3", {salt, verifier, space});
        if (reset) query("DELETE FROM items WHERE space = $1", {space});
        t.commit();
    }

    PullPage pull(std::int64_t account, const std::string& app, std::int64_t since, std::size_t pageSize,
                  std::size_t maxBytes) override {
        // One snapshot: a push that commits between reading the items and reading the space's
        // number must not move the answer's "seq" past items this page did not see.
        Transaction t(*this, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        PullPage page;
        Result s = query("SELECT id, verifier, seq FROM spaces WHERE account = $1 AND app = $2",
                         {std::to_string(account), app});
        if (s.rows() == 0) return page;
        if (!s.isNull(0, 1)) page.verifier = s.text(0, 1);
        page.seq = s.integer(0, 2);
        // The database works out which items fit (the sizes come from the row headers, not the
        // blobs), and sends only those blobs: the whole result arrives at once, so it must be the
        // page and no more. "total" tells whether anything is left after it.
        Result r = query("SELECT i.seq, i.tag, i.rev, i.del, i.blob, w.total FROM items i JOIN "
                         "(SELECT seq, size, SUM(size) OVER (ORDER BY seq) - size AS before, COUNT(*) OVER () AS total "
                         "FROM (SELECT seq, octet_length(blob) AS size FROM items WHERE space = $1 AND seq > $2 "
                         "ORDER BY seq LIMIT $3) x) w ON i.space = $1 AND i.seq = w.seq "
                         "WHERE w.before = 0 OR w.before + w.size <= $4 ORDER BY i.seq LIMIT $5",
                         {s.text(0, 0), std::to_string(since), std::to_string(pageSize + 1), std::to_string(maxBytes),
                          std::to_string(pageSize)});
        const int n = r.rows();
        for (int i = 0; i < n; ++i)
            page.items.push_back({r.integer(i, 0), {r.text(i, 1), r.integer(i, 2), r.boolean(i, 3), r.text(i, 4)}});
        page.more = n > 0 && r.integer(0, 5) > n;
        if (!page.items.empty()) page.seq = page.items.back().seq;
        t.commit();
        return page;
    }

    std::optional<PushResult> push(std::int64_t account, const std::string& app,
                                   const std::vector<ItemVersion>& items) override {
        Transaction t(*this);
        // The row lock on the space serialises the writers of one account and app across every
        // instance: numbers are read and raised under it, so they follow the commit order and a
        // pull never sees a higher number before a lower one has committed.
        Result s = query("SELECT id, seq FROM spaces WHERE account = $1 AND app = $2 AND verifier IS NOT NULL "
                         "FOR UPDATE",
                         {std::to_string(account), app});
        if (s.rows() == 0) return std::nullopt;
        const std::string space = s.text(0, 0);
        PushResult result{{}, s.integer(0, 1)};
        const std::int64_t before = result.seq;

        std::string tags = "[";
        for (const ItemVersion& item : items) {
            if (tags.size() > 1) tags += ',';
            appendJsonString(tags, item.tag);
        }
        tags += ']';
        std::unordered_map<std::string, std::int64_t> latest;
        Result known = query("SELECT tag, rev FROM items WHERE space = $1 AND tag IN "
                             "(SELECT jsonb_array_elements_text($2::jsonb))",
                             {space, tags});
        for (int i = 0; i < known.rows(); ++i)
            latest[known.text(i, 0)] = known.integer(i, 1);

        // The accepted versions in order; of a tag pushed twice only its last version is kept.
        std::unordered_map<std::string, std::size_t> slot;
        std::vector<std::pair<std::int64_t, const ItemVersion*>> stored;
        for (const ItemVersion& item : items) {
            auto found = latest.find(item.tag);
            if (found != latest.end() && found->second >= item.rev) continue;
            latest[item.tag] = item.rev;
            result.accepted.push_back(item.tag);
            auto [at, fresh] = slot.try_emplace(item.tag, stored.size());
            if (fresh)
                stored.emplace_back(++result.seq, &item);
            else
                stored[at->second] = {++result.seq, &item};
        }
        if (!stored.empty()) {
            std::string rows = "[";
            for (const auto& [seq, item] : stored) {
                if (rows.size() > 1) rows += ',';
                rows += "{\"tag\":";
                appendJsonString(rows, item->tag);
                rows += ",\"seq\":" + std::to_string(seq) + ",\"rev\":" + std::to_string(item->rev) +
                        ",\"del\":" + (item->del ? "true" : "false") + ",\"blob\":";
                appendJsonString(rows, item->blob);
                rows += '}';
            }
            rows += ']';
            query("INSERT INTO items(space, tag, seq, rev, del, blob) "
                  "SELECT $1, x.tag, x.seq, x.rev, x.del, x.blob FROM jsonb_to_recordset($2::jsonb) "
                  "AS x(tag TEXT, seq BIGINT, rev BIGINT, del BOOLEAN, blob TEXT) "
                  "ON CONFLICT (space, tag) DO UPDATE SET seq = excluded.seq, rev = excluded.rev, "
                  "del = excluded.del, blob = excluded.blob",
                  {space, rows});
            query("UPDATE spaces SET seq = $1 WHERE id = $2", {std::to_string(result.seq), space});
        }
        t.commit();
        if (numberingDoubled(before, result.seq)) refreshStatistics();
        return result;
    }

private:
    // The lookup of stored revisions above is fast only through the primary key. While the
    // statistics still say that a space holds next to nothing (a new account filling up faster
    // than autovacuum analyses), the planner takes the sequence index instead and compares every
    // item of the space with every pushed tag, under the space's lock. So the statistics are
    // refreshed whenever a space's numbering doubles past 1,024: rarely, and never far behind.
    static bool numberingDoubled(std::int64_t before, std::int64_t after) {
        for (std::int64_t mark = 1024; mark > 0 && mark <= after; mark *= 2)
            if (before < mark) return true;
        return false;
    }

    void refreshStatistics() {
        // The push has committed: a failure here must not turn it into a refusal.
        PGresult* r = PQexec(m_conn, "ANALYZE items");
        PQclear(r);
    }

    class Transaction {
    public:
        explicit Transaction(PostgresStore& store, const char* begin = "BEGIN")
            : m_store(store) {
            m_store.exec(begin);
        }
        ~Transaction() {
            if (!m_done && PQstatus(m_store.m_conn) == CONNECTION_OK) PQclear(PQexec(m_store.m_conn, "ROLLBACK"));
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit() {
            m_store.exec("COMMIT");
            m_done = true;
        }

    private:
        PostgresStore& m_store;
        bool m_done = false;
    };

    [[noreturn]] void fail(PGresult* r) {
        std::string message = r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn);
        PQclear(r);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        throw StoreError("PostgreSQL: " + message);
    }

    void exec(const char* sql) {
        PGresult* r = PQexec(m_conn, sql);
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(r);
        PQclear(r);
    }

    // Parameters travel apart from the statement, as text.
    Result query(const char* sql, const std::vector<std::string>& params) {
        std::vector<const char*> values;
        std::vector<int> lengths;
        for (const std::string& p : params) {
            values.push_back(p.c_str());
            lengths.push_back(static_cast<int>(p.size()));
        }
        PGresult* r = PQexecParams(m_conn, sql, static_cast<int>(params.size()), nullptr, values.data(), lengths.data(),
                                   nullptr, 0);
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(r);
        return Result(r);
    }

    PGconn* m_conn;
};

} // namespace

std::unique_ptr<SyncStore> openPostgresStore(const std::string& conninfo) {
    return std::make_unique<PostgresStore>(conninfo);
}

} // namespace tallivant::server
