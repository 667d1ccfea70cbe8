#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallivant {

// Byte-level text helpers shared by the codec, the value layer and the formatting.

// `s` with the ASCII letters A-Z lowered; every other byte (UTF-8 included) unchanged. Independent
// of the C locale, so a comparison behaves the same on every machine.
std::string lowerText(std::string_view s);

// Without the white space at both ends, Unicode spaces (no-break and the like) included.
std::string_view trim(std::string_view s);

// Length of the well-formed UTF-8 sequence that starts at `p` (1 to 4), or 0 when the bytes up to
// `end` do not start with one (overlong, surrogate, above U+10FFFF, cut short, stray byte).
// Needs p < end.
std::size_t utf8SequenceLength(const char* p, const char* end);

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Appends the UTF-8 encoding of a code point (at most U+10FFFF).
void appendUtf8(std::string& out, std::uint32_t codePoint);

// `bytes` as well-formed UTF-8: every byte that does not start a well-formed sequence becomes
// U+FFFD. Valid input comes back unchanged.
std::string repairUtf8(std::string_view bytes);

} // namespace tallivant
