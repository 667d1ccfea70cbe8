/*
 * Picks the database behind an address and hands out pooled connections, opening a new one when
 * none is idle.
 */
#include "sync_store.h"

#include "postgres_store.h"
#include "sqlite_store.h"

namespace tallivant::server {

bool isPostgresAddress(const std::string& db) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::unique_ptr<SyncStore> openStore(const std::string& db) {
    return isPostgresAddress(db) ? openPostgresStore(db) : openSqliteStore(db);
}

std::unique_ptr<SyncStore> StorePool::take() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            std::unique_ptr<SyncStore> store = std::move(m_idle.back());
            m_idle.pop_back();
            return store;
        }
    }
    // Opened outside the lock, so a slow connection does not hold up other threads.
    return m_open();
}

void StorePool::give(std::unique_ptr<SyncStore> store) {
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(store));
}

} // namespace tallivant::server
