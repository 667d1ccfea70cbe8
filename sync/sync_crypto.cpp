/*
 * Turns a sync password into two keys and uses them to seal, open and name documents.
 * deriveSyncKeys feeds the rest: the record key serves sealText and openText, on which the
 * verifier pair is built, and the tag key serves documentTag. The password checks are separate,
 * and deriveSyncKeys does not call them.
 */
#include "sync_crypto.h"

#include "core/errors.h"
#include "core/text.h"
#include "core/translate.h"

#include <algorithm>
#include <array>

namespace tallivant::sync {

namespace {

// Sealed once by the first device and opened by every other one to test a typed password. Every
// build that syncs with another must use the same 21 characters.
constexpr std::string_view kCheckText = "tallivant-sync-check1";
static_assert(kCheckText.size() == 21);

constexpr std::size_t kTagBytes = 16;

// Counts lead bytes: a two-byte letter is 1 unit and a four-byte character 2, so six of the latter
// make 12.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue; // continuation byte
        units += c >= 0xF0 ? 2 : 1;       // four-byte sequences are surrogate pairs
    }
    return units;
}

constexpr std::string_view kCommonPasswords[] = {
#include "common_passwords.inc"
};

} // namespace

// Sorted once, on first use, for the binary search. Only ASCII letters are lowered, and a list
// entry containing capitals could never match.
bool isCommonPassword(std::string_view password) {
    static const std::vector<std::string_view> sorted = [] {
        std::vector<std::string_view> out(std::begin(kCommonPasswords), std::end(kCommonPasswords));
        std::sort(out.begin(), out.end());
        return out;
    }();
    std::string lower(password);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::binary_search(sorted.begin(), sorted.end(), std::string_view(lower));
}

void checkNewSyncPassword(std::string_view password) {
    // Runs first, so 7 units give the 8-character message and 8 to 11 the 12-character one.
    checkSyncPassword(password);
    if (utf16Length(password) < 12) throw SyncError(uiText("Choose a sync password of at least 12 characters."));
    if (isCommonPassword(password))
        throw SyncError(uiText("This password is one of the most common passwords. Choose another one."));
}

void checkSyncPassword(std::string_view password) {
    if (utf16Length(password) < 8) throw SyncError("Use at least 8 characters.");
}

Bytes newSyncSalt() {
    return randomBytes(kSaltBytes);
}

SyncKeys deriveSyncKeys(std::string_view password, const Bytes& salt) {
    Bytes material = pbkdf2Sha256(password, salt, kKeyIterations, 64);
    // The order of the halves, the salt and the iteration count must agree on all devices, or they
    // cannot open each other's documents.
    SyncKeys keys(Bytes(material.begin(), material.begin() + 32), Bytes(material.begin() + 32, material.end()));
    wipe(material);
    return keys;
}

std::string sealText(const SyncKeys& keys, std::string_view plain) {
    Bytes envelope = randomBytes(kNonceBytes);
    // The envelope holds just the nonce at this point; the sealed bytes are appended afterwards.
    const Bytes sealed = aesGcmSeal(keys.recordKey, envelope, plain);
    envelope.insert(envelope.end(), sealed.begin(), sealed.end());
    return base64Encode(envelope);
}

std::optional<std::string> openText(const SyncKeys& keys, std::string_view sealed) {
    if (keys.recordKey.size() != 32) return std::nullopt;
    std::optional<Bytes> envelope = base64Decode(sealed);
    // The shortest envelope is 12 + 16 = 28 bytes, an empty text sealed.
    if (!envelope || envelope->size() < kNonceBytes + kTagBytes) return std::nullopt;
    const Bytes nonce(envelope->begin(), envelope->begin() + kNonceBytes);
    const Bytes rest(envelope->begin() + kNonceBytes, envelope->end());
    std::optional<Bytes> plain = aesGcmOpen(keys.recordKey, nonce, rest);
    if (!plain) return std::nullopt;
    std::string text(asText(*plain));
    wipe(*plain);
    if (!isValidUtf8(text)) return std::nullopt;
    return text;
}

// Differs on each call because of the nonce. A sync run takes a verifier unlike the stored one for
// a changed password, even under the same keys.
std::string makeVerifier(const SyncKeys& keys) {
    return sealText(keys, kCheckText);
}

bool verifierMatches(const SyncKeys& keys, std::string_view verifier) {
    const std::optional<std::string> text = openText(keys, verifier);
    return text && *text == kCheckText;
}

// Unlike a sealed text, the tag is the same each time, so a run can recompute it to check pulled
// items and match accepted ones.
std::string documentTag(const SyncKeys& keys, std::string_view documentKey) {
    return toHex(hmacSha256(keys.tagKey, documentKey));
}

// Compared with the shadow to find local changes; another hash would make every known document
// look changed.
std::string contentFingerprint(std::string_view json) {
    return toHex(sha1(json));
}

} // namespace tallivant::sync
