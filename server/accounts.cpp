/*
 * Makes, hashes and compares account keys; the raw bytes are wiped once their text exists, and
 * lengths are compared first because CRYPTO_memcmp reads equally many from both.
 */
#include "accounts.h"

#include "sync/crypto.h"

#include <openssl/crypto.h>

namespace tallivant::server {

std::string newAccountKey() {
    sync::Bytes key = sync::randomBytes(32);
    std::string text = sync::toHex(key);
    sync::wipe(key);
    return text;
}

std::string accountKeyHash(std::string_view key) {
    return sync::toHex(sync::sha256(key));
}

bool sameKeyHash(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace tallivant::server
