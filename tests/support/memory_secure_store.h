/*
 * Keeps secrets in a map behind a mutex, and can be switched to fail. While unreachable, a read
 * returns nullopt just as for a missing key, whereas writes and deletes throw and leave the
 * entries unchanged.
 */
#pragma once

#include "core/secure_store.h"

#include <map>
#include <mutex>

namespace tallivant::test {

// The secure store in memory; `reachable` false makes it behave like a store that is not there.
class MemorySecureStore : public SecureStore {
public:
    std::map<std::string, std::string> entries;
    bool reachable = true;
    int writes = 0;

    std::optional<std::string> readSecure(const std::string& key) override {
        std::lock_guard lock(m_mutex);
        if (!reachable) return std::nullopt;
        auto it = entries.find(key);
        if (it == entries.end()) return std::nullopt;
        return it->second;
    }
    void writeSecure(const std::string& key, const std::string& value) override {
        std::lock_guard lock(m_mutex);
        if (!reachable) throw SecureStoreError("no secure store");
        // Counts only writes that got through; overwriting a key counts again.
        ++writes;
        entries[key] = value;
    }
    void deleteSecure(const std::string& key) override {
        std::lock_guard lock(m_mutex);
        if (!reachable) throw SecureStoreError("no secure store");
        // Erasing an absent key does nothing.
        entries.erase(key);
    }

private:
    std::mutex m_mutex;
};

} // namespace tallivant::test
