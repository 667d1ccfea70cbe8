#pragma once

#include "core/sync_engine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallivant::sync {

// Document key to the fingerprint of the version last exchanged with the service. Keeps the order
// in which keys arrived, which is the order deletions are pushed in, with lookups in constant time
// (a store holds tens of thousands of documents).
class Shadow {
public:
    const std::string* find(const std::string& key) const;
    void set(const std::string& key, std::string fingerprint);
    void erase(const std::string& key);
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // Keys in arrival order.
    std::vector<std::string> keys() const;

private:
    struct Entry {
        std::string fingerprint;
        std::uint64_t order;
    };
    std::unordered_map<std::string, Entry> m_entries;
    std::uint64_t m_next = 0;
};

using SyncConflict = tallivant::SyncConflict;

// The document "sync-state.json": whether sync is on, the service's verifier as last accepted,
// how far this device has pulled, what it last exchanged, and how the last run went.
struct SyncState {
    bool on = false;
    std::optional<std::string> verifier; // "v"
    std::int64_t cursor = 0;
    Shadow shadow;
    std::vector<std::string> adopt;
    bool joined = false;
    std::optional<std::int64_t> last; // milliseconds since the epoch
    std::optional<std::string> error;
    // "revs": document key to the highest revision this device knows for it, from a sealed item it
    // pulled or a version of its own the service accepted. A local change gets a revision above
    // it, and a pulled version below it is an old one.
    std::unordered_map<std::string, std::int64_t> revs;
    // "high": the highest sequence number this device has pulled up to. Items numbered above it
    // are new to this device; those at or below it come again only after the cursor went back.
    std::int64_t high = 0;
    // "conflicts": the latest conflict of each document, oldest first, until the user settles it.
    std::vector<SyncConflict> conflicts;
    // Keys that an older build kept in this file ("k", "m"); moved to the secure store on loading
    // and never written back.
    std::optional<std::string> oldRecordKey;
    std::optional<std::string> oldTagKey;
};

// Anything that is not a JSON object reads as the empty state; fields of the wrong type read as
// missing.
SyncState parseSyncState(std::string_view text);
std::string encodeSyncState(const SyncState& state);

} // namespace tallivant::sync
