#pragma once

#include "crypto.h"

#include <optional>
#include <string>
#include <string_view>

namespace tallivant::sync {

inline constexpr int kKeyIterations = 60000;
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kNonceBytes = 12;

// The two keys every device of a business derives from the sync password and the account's salt:
// the record key seals every document, the tag key names documents for the service.
struct SyncKeys {
    Bytes recordKey; // 32 bytes
    Bytes tagKey;    // 32 bytes
    SyncKeys() = default;
    SyncKeys(Bytes record, Bytes tag)
        : recordKey(std::move(record))
        , tagKey(std::move(tag)) {}
    SyncKeys(const SyncKeys&) = default;
    SyncKeys& operator=(const SyncKeys&) = default;
    SyncKeys(SyncKeys&&) = default;
    SyncKeys& operator=(SyncKeys&&) = default;
    ~SyncKeys() {
        wipe(recordKey);
        wipe(tagKey);
    }
};

// Throws SyncError("Use at least 8 characters.") for fewer than 8 UTF-16 code units.
void checkSyncPassword(std::string_view password);
// For a password this device sets (the first device, or a new password): at least 12 UTF-16 code
// units and none of the 10,000 most common passwords, whatever their letters' case. The service
// keeps a sealed check text, so whoever holds its database can try passwords offline; the derivation
// makes each try slow, and this rule makes the number of tries needed large. Throws SyncError.
void checkNewSyncPassword(std::string_view password);
bool isCommonPassword(std::string_view password);
Bytes newSyncSalt();
// PBKDF2-HMAC-SHA-256, 60000 iterations, 64 bytes: the record key, then the tag key. Slow on
// purpose (a fraction of a second): call it away from the UI thread.
SyncKeys deriveSyncKeys(std::string_view password, const Bytes& salt);

// base64(nonce ‖ AES-256-GCM ciphertext ‖ tag) with a fresh nonce every time.
std::string sealText(const SyncKeys& keys, std::string_view plain);
// Nothing for anything that is not a text sealed under these keys as valid UTF-8; never throws
// for the text's own sake.
std::optional<std::string> openText(const SyncKeys& keys, std::string_view sealed);
std::string makeVerifier(const SyncKeys& keys);
bool verifierMatches(const SyncKeys& keys, std::string_view verifier);
// Hex HMAC-SHA-256 of the document key under the tag key: the only name the service sees.
std::string documentTag(const SyncKeys& keys, std::string_view documentKey);
// Hex SHA-1 of a document's JSON text; stays on the device.
std::string contentFingerprint(std::string_view json);

} // namespace tallivant::sync
