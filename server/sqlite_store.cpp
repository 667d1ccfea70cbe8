/*
 * Keeps accounts, spaces and items in SQLite tables behind the SyncStore interface. Statement
 * wraps one prepared query and turns SQLite errors into StoreError; Transaction brackets a group
 * of queries and undoes them unless commit is reached. A space is one pair of account and app, and
 * holds the counter from which push numbers the versions it stores; pull walks the items by that
 * number. Methods that use a Transaction declare it before their statements, so that on an early
 * return or an exception the statements are finalised before the rollback runs.
 */
#include "sqlite_store.h"

#include <sqlite3.h>

namespace tallivant::server {

namespace {

// Long enough for a queue of 150-item pushes ahead of this one, short enough to answer before the
// client gives up after 30 seconds.
constexpr int kBusyTimeoutMs = 20000;

// A null verifier marks a space that is not set up. The tables declare no foreign keys, so
// deleting an account has to clear its spaces and items explicitly. The primary key on items keeps
// one version per tag, and the unique index on seq serves the ordered reads of pull.
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS accounts(
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    key_hash TEXT NOT NULL UNIQUE,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS spaces(
    id INTEGER PRIMARY KEY,
    account INTEGER NOT NULL,
    app TEXT NOT NULL,
    salt TEXT,
    verifier TEXT,
    seq INTEGER NOT NULL DEFAULT 0,
    UNIQUE(account, app));
CREATE TABLE IF NOT EXISTS items(
    space INTEGER NOT NULL,
    tag TEXT NOT NULL,
    seq INTEGER NOT NULL,
    rev INTEGER NOT NULL,
    del INTEGER NOT NULL,
    blob TEXT NOT NULL,
    PRIMARY KEY(space, tag));
CREATE UNIQUE INDEX IF NOT EXISTS items_by_seq ON items(space, seq);
)";

// Owns one prepared statement for its lifetime. Parameters count from 1, as in bind(1, name),
// while result columns count from 0, as in text(0).
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
        : m_db(db) {
        // When this throws, the destructor does not run, but SQLite leaves the statement null on
        // failure, so nothing is left to finalise.
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, std::int64_t v) {
        check(sqlite3_bind_int64(m_stmt, i, v));
        return *this;
    }
    Statement& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before the
        // statement runs.
        check(sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while a row is there.
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // Broken UNIQUE constraints and an expired busy timeout arrive here too, not just damaged
        // or unreadable files.
        throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(m_db));
    }
    // For statements whose rows do not matter. The reset at the end lets the same statement be
    // bound and run again, as push does for each item it stores.
    void run() {
        while (step()) {
        }
        reset();
    }
    // Keeps the bound values, and its result is ignored because step has already reported any
    // failure.
    void reset() { sqlite3_reset(m_stmt); }
    std::int64_t integer(int col) const { return sqlite3_column_int64(m_stmt, col); }
    bool isNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    std::string text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
        // The text is fetched before its length is asked for, since fetching may convert the
        // value. Using the length keeps zero bytes inside the text; NULL becomes an empty string,
        // so callers that must tell them apart ask isNull.
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col))) : std::string();
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(m_db));
    }
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

class SqliteStore : public SyncStore {
public:
    explicit SqliteStore(const std::string& path) {
        // NOMUTEX turns off SQLite's own locking on this connection, which relies on the rule that
        // two threads do not use one store at once.
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            // SQLite usually hands out a handle even when opening fails, and it has to be closed;
            // closing a null one does nothing. The message is copied first because it belongs to
            // the handle.
            sqlite3_close(m_db);
            throw StoreError("Cannot open the database " + path + ": " + message);
        }
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        exec("PRAGMA journal_mode=WAL");
        // A committed push survives a crash of the service; losing it to a power cut would leave
        // devices believing a version is stored that is not. FULL syncs the WAL at each commit.
        exec("PRAGMA synchronous=FULL");
        // A write transaction, so that several connections opening a new file at once create the
        // schema one after the other.
        Transaction t(*this, true);
        exec(kSchema);
        t.commit();
    }
    ~SqliteStore() override { sqlite3_close(m_db); }

    bool addAccount(const std::string& name, const std::string& keyHash, std::int64_t createdMs) override {
        Transaction t(*this, true);
        Statement find(m_db, "SELECT 1 FROM accounts WHERE name = ?");
        // Returning here rolls back. Only the name is tested: a key hash that is already taken
        // breaks the UNIQUE constraint in the insert and ends in a StoreError.
        if (find.bind(1, name).step()) return false;
        Statement(m_db, "INSERT INTO accounts(name, key_hash, created) VALUES(?, ?, ?)")
            .bind(1, name)
            .bind(2, keyHash)
            .bind(3, createdMs)
            .run();
        t.commit();
        return true;
    }

    std::vector<AccountInfo> accounts() override {
        Statement s(m_db, "SELECT name, created FROM accounts ORDER BY name");
        std::vector<AccountInfo> out;
        while (s.step())
            out.push_back({s.text(0), s.integer(1)});
        return out;
    }

    bool removeAccount(const std::string& name) override {
        Transaction t(*this, true);
        Statement find(m_db, "SELECT id FROM accounts WHERE name = ?");
        if (!find.bind(1, name).step()) return false;
        const std::int64_t id = find.integer(0);
        // Items go first, because they are found through the spaces that the next statement
        // deletes.
        Statement(m_db, "DELETE FROM items WHERE space IN (SELECT id FROM spaces WHERE account = ?)").bind(1, id).run();
        Statement(m_db, "DELETE FROM spaces WHERE account = ?").bind(1, id).run();
        Statement(m_db, "DELETE FROM accounts WHERE id = ?").bind(1, id).run();
        t.commit();
        return true;
    }

    std::optional<AccountMatch> accountByKeyHash(const std::string& keyHash) override {
        Statement s(m_db, "SELECT id, key_hash FROM accounts WHERE key_hash = ?");
        if (!s.bind(1, keyHash).step()) return std::nullopt;
        return AccountMatch{s.integer(0), s.text(1)};
    }

    SpaceState state(std::int64_t account, const std::string& app) override {
        Statement s(m_db, "SELECT salt, verifier FROM spaces WHERE account = ? AND app = ?");
        s.bind(1, account).bind(2, app);
        // A missing row and a row without a verifier both count as not set up.
        if (!s.step() || s.isNull(1)) return {};
        return {true, s.text(0), s.text(1)};
    }

    void init(std::int64_t account, const std::string& app, const std::string& salt, const std::string& verifier,
              bool reset) override {
        Transaction t(*this, true);
        // Makes sure there is a row to read and update; an existing one is left untouched, with
        // its counter.
        Statement(m_db, "INSERT OR IGNORE INTO spaces(account, app) VALUES(?, ?)").bind(1, account).bind(2, app).run();
        Statement s(m_db, "SELECT id, verifier FROM spaces WHERE account = ? AND app = ?");
        s.bind(1, account).bind(2, app).step();
        const std::int64_t space = s.integer(0);
        // The space was already set up, so the insert above changed nothing and the rollback loses
        // nothing.
        if (!s.isNull(1) && !reset) return;
        Statement(m_db, "UPDATE spaces SET salt = ?, verifier = ? WHERE id = ?")
            .bind(1, salt)
            .bind(2, verifier)
            .bind(3, space)
            .run();
        // The counter stays as it is. If it stood at 40, the next version stored gets 41, so a
        // device that had pulled up to 40 still receives it.
        if (reset) Statement(m_db, "DELETE FROM items WHERE space = ?").bind(1, space).run();
        t.commit();
    }

    PullPage pull(std::int64_t account, const std::string& app, std::int64_t since, std::size_t pageSize,
                  std::size_t maxBytes) override {
        Transaction t(*this, false); // one snapshot for the items and the space's number
        PullPage page;
        Statement s(m_db, "SELECT id, verifier, seq FROM spaces WHERE account = ? AND app = ?");
        if (!s.bind(1, account).bind(2, app).step()) return page;
        const std::int64_t space = s.integer(0);
        if (!s.isNull(1)) page.verifier = s.text(1);
        // This stands as the answer when no item follows; otherwise the last item's number
        // replaces it below.
        page.seq = s.integer(2);
        // Rows are stepped through one at a time; a blob is read only when its item joins the page.
        Statement items(m_db, "SELECT seq, tag, rev, del, blob, length(blob) FROM items WHERE space = ? AND seq > ? "
                              "ORDER BY seq LIMIT ?");
        // One row beyond the page is asked for, just to learn whether more exist. With a page size
        // of 100 and 101 rows waiting, the 101st finds the page full, sets more and is not added.
        items.bind(1, space).bind(2, since).bind(3, static_cast<std::int64_t>(pageSize + 1));
        std::size_t bytes = 0;
        while (items.step()) {
            const auto size = static_cast<std::size_t>(items.integer(5));
            // The size test is skipped while the page is empty; otherwise a first item above
            // maxBytes would never be sent and the device could not get past it.
            if (page.items.size() == pageSize || (!page.items.empty() && bytes + size > maxBytes)) {
                page.more = true;
                break;
            }
            bytes += size;
            page.items.push_back(
                {items.integer(0), {items.text(1), items.integer(2), items.integer(3) != 0, items.text(4)}});
        }
        // A page cut short must point at its last item and not at the space's counter, or the
        // items after the cut would be skipped by the next pull.
        if (!page.items.empty()) page.seq = page.items.back().seq;
        return page;
    }

    std::optional<PushResult> push(std::int64_t account, const std::string& app,
                                   const std::vector<ItemVersion>& items) override {
        Transaction t(*this, true);
        Statement s(m_db, "SELECT id, seq FROM spaces WHERE account = ? AND app = ? AND verifier IS NOT NULL");
        if (!s.bind(1, account).bind(2, app).step()) return std::nullopt;
        const std::int64_t space = s.integer(0);
        // Starts from the last number handed out. The write lock is already held, so no other
        // connection can hand out the same numbers before the commit.
        PushResult result{{}, s.integer(1)};
        Statement rev(m_db, "SELECT rev FROM items WHERE space = ? AND tag = ?");
        Statement put(m_db, "INSERT INTO items(space, tag, seq, rev, del, blob) VALUES(?, ?, ?, ?, ?, ?) "
                            "ON CONFLICT(space, tag) DO UPDATE SET seq = excluded.seq, rev = excluded.rev, "
                            "del = excluded.del, blob = excluded.blob");
        for (const ItemVersion& item : items) {
            rev.bind(1, space).bind(2, item.tag);
            const bool known = rev.step();
            const std::int64_t stored = known ? rev.integer(0) : 0;
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // this comes before the skip below.
            rev.reset();
            // With revision 3 stored, a pushed 3 or 2 is skipped and a 4 is stored. A tag not seen
            // before is stored whatever its revision.
            if (known && stored >= item.rev) continue;
            put.bind(1, space)
                .bind(2, item.tag)
                .bind(3, ++result.seq)
                .bind(4, item.rev)
                .bind(5, item.del ? 1 : 0)
                .bind(6, item.blob)
                .run();
            result.accepted.push_back(item.tag);
        }
        // Saved in the same transaction as the items, so a rollback takes back the numbers along
        // with the versions that used them.
        Statement(m_db, "UPDATE spaces SET seq = ? WHERE id = ?").bind(1, result.seq).bind(2, space).run();
        t.commit();
        return result;
    }

private:
    // Rolls back unless committed. Writers start IMMEDIATE: taking the write lock up front means a
    // writer waits its turn in the busy handler rather than failing when it upgrades a read lock.
    class Transaction {
    public:
        Transaction(SqliteStore& store, bool write)
            : m_store(store) {
            m_store.exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
        }
        ~Transaction() {
            // The result is ignored, since a destructor should not throw while another exception
            // may be on its way.
            if (!m_done) sqlite3_exec(m_store.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit() {
            m_store.exec("COMMIT");
            // Set only after COMMIT succeeded; if that throws, the destructor still rolls back.
            m_done = true;
        }

    private:
        SqliteStore& m_store;
        bool m_done = false;
    };

    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // The message is copied before its buffer, which SQLite allocated, is freed.
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw StoreError("SQLite: " + message);
        }
    }

    sqlite3* m_db = nullptr;
};

} // namespace

std::unique_ptr<SyncStore> openSqliteStore(const std::string& path) {
    return std::make_unique<SqliteStore>(path);
}

} // namespace tallivant::server
