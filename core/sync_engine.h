#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallivant {

class DocumentFolder;

// The sync engine's view of the store: a flat snapshot of keyed JSON documents, and the way back in.
class StoreAdapter {
public:
    virtual ~StoreAdapter() = default;
    virtual std::vector<std::pair<std::string, std::string>> snapshot() = 0;
    virtual void applyRemote(const std::string& key, const std::optional<std::string>& text) = 0;
    // Writes what applyRemote changed. The engine calls it before it records, in its own state,
    // that it has those documents: a state that ran ahead of the files would never pull them again.
    virtual void persistApplied() {}
};

struct SyncEnableArgs {
    std::string server;
    std::string account;
    std::string password;
    bool newPassword = false;
};

// One device's end of the encrypted sync. Runs synchronously on whatever thread calls it; problems
// the user can fix are thrown as SyncError and kept for the sync screen.
class SyncEngine {
public:
    virtual ~SyncEngine() = default;
    virtual void loadState() = 0;
    virtual bool isOn() const = 0;
    // Pulls, applies and pushes; gives how many pulled changes were applied.
    virtual int run(StoreAdapter& store) = 0;
    virtual void enable(const SyncEnableArgs& args) = 0;
    // Forgets the state and writes the emptied state document.
    virtual void reset() = 0;
    // A run ended in an error that is not a SyncError, and what it applied has been handed back
    // for writing: keep a failure for the sync screen instead of the last good run's time.
    virtual void recordUnexpectedFailure() {}
};

} // namespace tallivant
