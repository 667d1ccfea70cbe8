#pragma once

#include <array>
#include <cstddef>

namespace tallivant::json_bytes {

// Shared by the JSON reader and writer; not part of the codec's interface.

// The bytes that stand for themselves inside a JSON string: printable ASCII but the quote and the
// backslash. Stored strings are short (ids, dates, names), so a byte table beats testing eight
// bytes at a time.
inline constexpr auto kPlainByte = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return plain;
}();

inline bool isPlain(char c) {
    return kPlainByte[static_cast<unsigned char>(c)];
}

} // namespace tallivant::json_bytes
