#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallivant::sync {

using Bytes = std::vector<std::uint8_t>;

// The primitives, straight over OpenSSL's EVP interface. Each throws std::runtime_error when the
// library itself fails (out of memory) and std::invalid_argument for a key of the wrong size.
Bytes randomBytes(std::size_t count);
Bytes pbkdf2Sha256(std::string_view password, const Bytes& salt, int iterations, std::size_t length);
Bytes hmacSha256(const Bytes& key, std::string_view message);
Bytes sha1(std::string_view data);
Bytes sha256(std::string_view data);
// AES-256-GCM with no associated data: the ciphertext followed by the 16-byte tag.
Bytes aesGcmSeal(const Bytes& key, const Bytes& nonce, std::string_view plain);
// Nothing when the tag does not verify.
std::optional<Bytes> aesGcmOpen(const Bytes& key, const Bytes& nonce, const Bytes& cipherAndTag);

std::string toHex(const Bytes& bytes);
std::string base64Encode(const Bytes& bytes);
// Standard alphabet, padded, nothing else allowed (no white space); nothing when it does not decode.
std::optional<Bytes> base64Decode(std::string_view text);
// URL-safe alphabet without padding.
std::string base64UrlEncode(const Bytes& bytes);

inline std::string_view asText(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline Bytes asBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Overwrites a key's bytes before its memory goes back to the allocator.
void wipe(Bytes& bytes);
void wipe(std::string& text);

// From the first moment sync keys or the password are in memory until the process ends: no core
// dump, and (on Linux) no other process of the same user may read this one's memory. Idempotent.
void keepSecretsOutOfCoreDumps();

} // namespace tallivant::sync
