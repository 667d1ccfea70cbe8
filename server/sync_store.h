#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tallivant::server {

// The database failed or could not be reached; the message is for the operator's log.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AccountInfo {
    std::string name;
    std::int64_t created = 0; // milliseconds since the Unix epoch
};

struct AccountMatch {
    std::int64_t id = 0;
    std::string keyHash; // as stored, for the caller's constant-time comparison
};

struct SpaceState {
    bool ready = false;
    std::string salt;
    std::string verifier;
};

// One sealed document version as a device pushes it and another pulls it.
struct ItemVersion {
    std::string tag;
    std::int64_t rev = 0;
    bool del = false;
    std::string blob;
};

struct StoredItem {
    std::int64_t seq = 0;
    ItemVersion version;
};

struct PullPage {
    std::optional<std::string> verifier; // absent before the first init
    std::vector<StoredItem> items;       // in sequence order
    std::int64_t seq = 0;                // where the next page starts
    bool more = false;
};

struct PushResult {
    std::vector<std::string> accepted; // tags, in the order they were stored
    std::int64_t seq = 0;
};

// One connection to the service's database. Each account keeps, per app, a salt, a verifier and the
// latest version of every document tag, numbered by a sequence that only ever grows (a reset drops
// the versions but keeps the number). Every call is one transaction. Not for two threads at once:
// the server keeps one connection per worker (StorePool).
class SyncStore {
public:
    virtual ~SyncStore() = default;

    // False when the name is taken.
    virtual bool addAccount(const std::string& name, const std::string& keyHash, std::int64_t createdMs) = 0;
    virtual std::vector<AccountInfo> accounts() = 0;
    // Removes the account with everything stored for it; false when there is none by that name.
    virtual bool removeAccount(const std::string& name) = 0;
    virtual std::optional<AccountMatch> accountByKeyHash(const std::string& keyHash) = 0;

    virtual SpaceState state(std::int64_t account, const std::string& app) = 0;
    // Sets salt and verifier unless they are set already and `reset` is false (two devices turning
    // sync on at once: the first one's password stands). A reset also drops every stored version.
    virtual void init(std::int64_t account, const std::string& app, const std::string& salt,
                      const std::string& verifier, bool reset) = 0;
    // The versions numbered after `since`, read in one snapshot: at most `pageSize` of them, and no
    // more than fit in `maxBytes` of blobs, but always the first one however large. Blobs past the
    // page are not read, so a page of large items costs the memory of that page only.
    virtual PullPage pull(std::int64_t account, const std::string& app, std::int64_t since, std::size_t pageSize,
                          std::size_t maxBytes) = 0;
    // Stores each version whose revision is above the stored one for its tag, under the next
    // numbers; nothing when the account and app were never initialised. The writers of one account
    // and app are serialised inside the database, so that numbers are handed out in commit order.
    virtual std::optional<PushResult> push(std::int64_t account, const std::string& app,
                                           const std::vector<ItemVersion>& items) = 0;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL, anything else is a SQLite file path.
// Creates the schema on first use. Throws StoreError.
std::unique_ptr<SyncStore> openStore(const std::string& db);
bool isPostgresAddress(const std::string& db);

// Idle connections kept for the next request; a connection that failed is dropped, not reused.
class StorePool {
public:
    using Opener = std::function<std::unique_ptr<SyncStore>()>;
    explicit StorePool(Opener open)
        : m_open(std::move(open)) {}
    explicit StorePool(const std::string& db)
        : m_open([db] { return openStore(db); }) {}

    template <typename Work> auto use(Work&& work) {
        std::unique_ptr<SyncStore> store = take();
        auto result = work(*store); // an exception drops the connection
        give(std::move(store));
        return result;
    }

private:
    std::unique_ptr<SyncStore> take();
    void give(std::unique_ptr<SyncStore> store);

    Opener m_open;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<SyncStore>> m_idle;
};

} // namespace tallivant::server
