#pragma once

#include <string>
#include <string_view>

namespace tallivant::server {

// A new account key: 256 random bits as 64 hexadecimal digits, safe to paste and to pass in a shell.
std::string newAccountKey();
// What is stored in place of the key. A plain SHA-256 is enough for a key of full entropy: there is
// no password to guess, only 2^256 keys.
std::string accountKeyHash(std::string_view key);
// Compares two hashes in constant time.
bool sameKeyHash(std::string_view a, std::string_view b);

} // namespace tallivant::server
