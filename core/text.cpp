/*
 * Handles text as raw UTF-8 bytes, without a locale or shared state. Trimming takes its white
 * space from one list of byte patterns, which serves both ends of a text. The rules for a
 * well-formed sequence sit in utf8SequenceLength; the validity check and the repair both step
 * forward by the length it returns, so they agree on which bytes are valid.
 */
#include "text.h"

#include <cstdint>
#include <cstring>

namespace tallivant {

namespace {

// Byte length of the Unicode white-space character (or byte order mark) that `s` starts with, 0 if
// none. Text typed or pasted by users carries no-break spaces and the like around values.
std::size_t spaceAtFront(std::string_view s) {
    if (s.empty()) return 0;
    // char may be signed, in which case a byte such as 0xC2 would be negative and match none of
    // the constants below.
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    // U+0085 and U+00A0.
    if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (s.size() < 3) return 0;
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3; // U+1680
    if (c == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;                                            // U+2000..U+200A, U+2028, U+2029, U+202F
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3; // U+205F
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3; // U+3000
    if (c == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return 3; // U+FEFF
    return 0;
}

// Tries the last one, two and three bytes. The match must fill the whole suffix: for a text ending
// in C2 A0, n = 1 sees a lone A0 and finds nothing, then n = 2 matches.
std::size_t spaceAtBack(std::string_view s) {
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
        if (spaceAtFront(s.substr(s.size() - n)) == n) return n;
    return 0;
}

} // namespace

std::string lowerText(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The result points into the caller's text, which must outlive it. Text of white space alone gives
// an empty view.
std::string_view trim(std::string_view s) {
    while (std::size_t n = spaceAtFront(s))
        s.remove_prefix(n);
    while (std::size_t n = spaceAtBack(s))
        s.remove_suffix(n);
    return s;
}

std::size_t utf8SequenceLength(const char* p, const char* end) {
    auto b = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
    unsigned char c = b(0);
    std::ptrdiff_t left = end - p;
    if (c < 0x80) return 1;
    // C0 and C1 could only start overlong forms, so they fall through to 0, as do stray
    // continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        // Testing `left` first keeps b(1) from reading past `end`.
        return (left >= 2 && (b(1) & 0xC0) == 0x80) ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || (b(1) & 0xC0) != 0x80 || (b(2) & 0xC0) != 0x80) return 0;
        if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
        if (c == 0xED && b(1) >= 0xA0) return 0; // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || (b(1) & 0xC0) != 0x80 || (b(2) & 0xC0) != 0x80 || (b(3) & 0xC0) != 0x80) return 0;
        if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
        if (c == 0xF4 && b(1) >= 0x90) return 0; // above U+10FFFF
        return 4;
    }
    return 0;
}

bool isValidUtf8(std::string_view bytes) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        // Skip ASCII eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            // Every non-ASCII byte has its top bit set. The mask is the same in each byte, so byte
            // order does not matter.
            if (chunk & 0x8080808080808080ull) break;
            p += 8;
        }
        // Sixteen ASCII bytes are used up by the loop above, and utf8SequenceLength needs at least
        // one byte to look at.
        if (p >= end) break;
        std::size_t n = utf8SequenceLength(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

// U+00E9, for example, takes the two-byte branch: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string repairUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        std::size_t n = utf8SequenceLength(p, end);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Moving on by one byte keeps valid text right after a bad lead byte: C3 41 becomes
            // U+FFFD and "A". A cut-off E2 82 becomes two U+FFFD.
            ++p;
        } else {
            out.append(p, n);
            p += n;
        }
    }
    return out;
}

} // namespace tallivant
