#pragma once

#include "core/clock.h"
#include "core/document_folder.h"
#include "core/secure_store.h"
#include "core/sync_engine.h"
#include "core/translate.h"
#include "sync_crypto.h"
#include "sync_state.h"
#include "sync_transport.h"

#include <memory>
#include <optional>
#include <string>

namespace tallivant::sync {

struct ServiceSession;

// Where the engine keeps what must not sit in a plain file.
inline const std::string kServerEntry = "qb.sync.server.v1";
inline const std::string kAccountEntry = "qb.sync.account.v1";
inline const std::string kRecordKeyEntry = "qb.sync.recordkey.v1";
inline const std::string kTagKeyEntry = "qb.sync.tagkey.v1";
inline constexpr std::size_t kPushChunk = 150;
// The most one push body may hold. The service takes 16 MiB by default; half of it leaves room for
// a service set up with less and for the request's other fields.
inline constexpr std::size_t kPushBytes = 8 * 1024 * 1024;
// The most one pulled item may take as it arrives: an item is no larger than the push body it came
// in, which the service takes up to 16 MiB by default.
inline constexpr std::size_t kMaxPulledItemBytes = 64 * 1024 * 1024;
// Pull answers in a row that do not move the cursor and still say "more": past this many, the
// service is not making progress and the run stops.
inline constexpr int kMaxStillPages = 3;

// The messages a user sees from sync.
namespace message {
inline constexpr const char* kNoConnection = uiText("No connection. Sync will try again later.");
inline constexpr const char* kWrongPassword = uiText("That is not the sync password set on your other device.");
inline constexpr const char* kPasswordChanged =
    uiText("The sync password was changed on another device. Turn sync on again with the new password.");
inline constexpr const char* kNoSecureStore =
    uiText("Sync needs the system's secure storage (the keyring), which cannot be reached. Sync stays off.");
inline constexpr const char* kNoAccount =
    uiText("Sync needs the service address and the account key. Turn sync on again.");
inline constexpr const char* kEnterAccount = uiText("Enter the account key of your sync service.");
inline constexpr const char* kFailed = uiText("Sync failed.");
// What the command-line tool says when a secret was typed on its command line.
inline constexpr const char* kSecretInArguments =
    uiText("Warning: a password or account key given as an argument can be seen by other users of this computer. "
           "Leave it out to be asked for it, or use --password-stdin.");
inline constexpr const char* kTampered =
    uiText("The sync service sent changes that were not made on your devices. Nothing was changed.");
inline constexpr const char* kNotService =
    uiText("The sync service's address answered with a redirect or a web page. Check the address or the network.");
inline constexpr const char* kIncomplete =
    uiText("The sync service's answer was incomplete. Sync will try again later.");
inline constexpr const char* kTooLarge =
    uiText("A record is too large to sync. Shorten its longest texts; the other changes were sent.");
} // namespace message

// One device's end of the encrypted sync: the state document, the keys in the secure store, and the
// runs against the service. Synchronous; the coordinator calls it on its worker, one call at a time.
class EncryptedSyncEngine : public SyncEngine {
public:
    EncryptedSyncEngine(std::string appId, DocumentFolder& folder, std::shared_ptr<SecureStore> secure,
                        std::unique_ptr<SyncTransport> transport, const Clock& clock);
    ~EncryptedSyncEngine() override;

    void loadState() override;
    bool isOn() const override;
    int run(StoreAdapter& store) override;
    void enable(const SyncEnableArgs& args) override;
    void reset() override;
    void recordUnexpectedFailure() override;

    std::optional<std::int64_t> lastSyncTime() const override { return m_state.last; }
    std::optional<std::string> syncErrorText() const override { return m_state.error; }
    std::optional<std::string> serverAddress() const override { return m_secure->readSecure(kServerEntry); }
    const SyncState& state() const { return m_state; }
    // The versions set aside when two devices changed the same document; settled ones are
    // removed with forgetConflict.
    std::vector<SyncConflict> conflicts() const override { return m_state.conflicts; }
    void forgetConflict(const std::string& key) override;

private:
    std::string m_appId;
    DocumentFolder& m_folder;
    std::shared_ptr<SecureStore> m_secure;
    std::unique_ptr<SyncTransport> m_transport;
    const Clock& m_clock;
    std::optional<SyncKeys> m_keys;
    SyncState m_state;
    std::string m_savedText = "{}"; // the state document as last written or read
    std::int64_t m_lastRevision = 0;
    bool m_loaded = false;

    void saveState();
    void noteConflict(SyncConflict conflict);
    void noteNewNumber(const std::string& key, const std::string& here, const std::string& pulled);
    void disable();
    ServiceSession openSession(const std::string& server, const std::string& account);
    // Above the clock, above the last one handed out and above every revision known for the
    // document, so that a device whose clock runs ahead cannot hold a document for the others.
    std::int64_t nextRevision(const std::string& key);
    std::int64_t nowMillis() const;
};

} // namespace tallivant::sync
