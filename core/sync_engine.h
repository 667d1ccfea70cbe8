#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallivant {

class DocumentFolder;

// A record that sync brought in held the same number as another record of its table, and the one
// made later was given the next free number.
struct Renumbered {
    std::string key; // the document key of the record that was renumbered
    std::string from;
    std::string to;
};

// What settling the documents a pull brought in changed here, for the run to send.
struct Settled {
    std::vector<Renumbered> renumbered;
    std::vector<std::pair<std::string, std::string>> changed; // document key and its new text
};

// The sync engine's view of the store: a flat snapshot of keyed JSON documents, and the way back in.
class StoreAdapter {
public:
    virtual ~StoreAdapter() = default;
    virtual std::vector<std::pair<std::string, std::string>> snapshot() = 0;
    virtual void applyRemote(const std::string& key, const std::optional<std::string>& text) = 0;
    // Writes what applyRemote changed. The engine calls it before it records, in its own state,
    // that it has those documents: a state that ran ahead of the files would never pull them again.
    virtual void persistApplied() {}
    // Called once after a pull applied documents (`arrived`: their keys): mends what they clash with
    // here, such as a record number another record already holds.
    virtual Settled settleArrived(const std::vector<std::string>& arrived) {
        (void)arrived;
        return {};
    }
};

struct SyncEnableArgs {
    std::string server;
    std::string account;
    std::string password;
    bool newPassword = false;
};

// Two devices changed one document before either had the other's version: the version that was
// set aside, for the user to see and, if it was this device's, to take back.
//
// Or a record that sync renumbered because two devices gave out its number (kind renumbered, with
// the number it had and the one it has now), for the user to be told.
struct SyncConflict {
    enum class Kind { changed, renumbered };
    std::string key;                   // the document key
    std::optional<std::string> mine;   // this device's JSON text; nothing for a deletion
    std::optional<std::string> theirs; // the other device's
    bool keptMine = false;             // which one the documents now hold
    std::int64_t at = 0;               // milliseconds since the epoch
    Kind kind = Kind::changed;
    std::string from = {}, to = {}; // renumbered: the old and the new number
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

    // What the sync screen shows: the last completed run's time in milliseconds since the epoch,
    // and the message of the last failure. Only while no run or turning on is in flight.
    virtual std::optional<std::int64_t> lastSyncTime() const { return std::nullopt; }
    virtual std::optional<std::string> syncErrorText() const { return std::nullopt; }
    // The service address sync was last turned on with, to offer again. Reads only what the
    // engine keeps outside its state, so it may be asked while a run is in flight.
    virtual std::optional<std::string> serverAddress() const { return std::nullopt; }
    // The conflicts not yet settled, oldest first, and settling one. Only while no run is in flight.
    virtual std::vector<SyncConflict> conflicts() const { return {}; }
    virtual void forgetConflict(const std::string&) {}
};

} // namespace tallivant
