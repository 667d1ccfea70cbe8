#pragma once

#include <cstdint>
#include <cstring>

namespace tallivant::json_bytes {

// Shared by the JSON reader and writer; not part of the codec's interface.

// True when one of the eight bytes at `p` is a quote, a backslash, a control character or part of a
// multi-byte character; plain ASCII text passes eight bytes per test.
inline bool needsCare(const char* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    auto hasZeroByte = [&](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    const std::uint64_t below0x20 = (v - kOnes * 0x20) & ~v & kHighs;
    return (below0x20 | hasZeroByte(v ^ (kOnes * '"')) | hasZeroByte(v ^ (kOnes * '\\')) | (v & kHighs)) != 0;
}

} // namespace tallivant::json_bytes
