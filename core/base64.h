#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallivant {

// RFC 4648 base64 over byte strings. The standard alphabet is written with padding; the URL-safe
// one without.
std::string base64Encode(std::string_view bytes);
std::string base64UrlEncode(std::string_view bytes);
// Standard alphabet, padded, nothing else (no white space, no bits left over): each text has one
// decoding. Nothing when it does not decode.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace tallivant
