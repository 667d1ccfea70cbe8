#include "value.h"

#include "json.h"

#include <charconv>
#include <cmath>

namespace tallivant {

namespace {

// Byte length of the Unicode white-space character (or byte order mark) that `s` starts with, 0 if
// none. Text typed or pasted by users carries no-break spaces and the like around values.
std::size_t spaceAtFront(std::string_view s) {
    if (s.empty()) return 0;
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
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

std::size_t spaceAtBack(std::string_view s) {
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
        if (spaceAtFront(s.substr(s.size() - n)) == n) return n;
    return 0;
}

} // namespace

std::string_view trim(std::string_view s) {
    while (std::size_t n = spaceAtFront(s))
        s.remove_prefix(n);
    while (std::size_t n = spaceAtBack(s))
        s.remove_suffix(n);
    return s;
}

std::string valueText(const Value& v) {
    switch (v.index()) {
    case 0:
        return {};
    case 1:
        return std::get<bool>(v) ? "true" : "false";
    case 2:
        return std::to_string(std::get<std::int64_t>(v));
    case 3: {
        double d = std::get<double>(v);
        if (std::isnan(d)) return "NaN";
        if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
        return formatDouble(d);
    }
    default:
        return std::get<std::string>(v);
    }
}

bool readPlainNumber(std::string_view text, double& out) {
    std::string_view s = trim(text);
    if (s.empty()) return false;
    std::size_t i = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        ++i;
    }
    std::size_t mantissaStart = i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != s.size()) return false;
    double d = 0;
    auto res = std::from_chars(s.data() + mantissaStart, s.data() + s.size(), d);
    if (res.ptr != s.data() + s.size()) return false;
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone on range errors: decide between 0 and infinity.
        std::size_t e = s.find_first_of("eE");
        d = (e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-') ? 0.0 : HUGE_VAL;
    }
    out = negative ? -d : d;
    return true;
}

double readNumber(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<std::string>(&v)) {
        double out = 0;
        if (readPlainNumber(*s, out) && std::isfinite(out)) return out;
    }
    return 0;
}

} // namespace tallivant
