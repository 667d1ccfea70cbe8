/*
 * Converts stored values to text and to numbers. readPlainNumber checks the spelling itself before
 * std::from_chars converts it, because from_chars alone would also take words such as "inf" and
 * "nan". readNumber builds on it for text values.
 */
#include "value.h"

#include "json.h"

#include <charconv>
#include <cmath>

namespace tallivant {

std::string valueText(const Value& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<T, bool>) {
                return x ? "true" : "false";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(x);
            } else if constexpr (std::is_same_v<T, double>) {
                // Handled first, so formatDouble gets only finite values.
                if (std::isnan(x)) return "NaN";
                if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
                return formatDouble(x);
            } else {
                return x;
            }
        },
        v);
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
    // Digits on either side of the point count, so "5." and ".5" pass while "." and "-" fail.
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
    // from_chars accepts no leading plus, so parsing starts behind the sign, which is applied
    // again at the end.
    auto res = std::from_chars(s.data() + mantissaStart, s.data() + s.size(), d);
    if (res.ptr != s.data() + s.size()) return false;
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone on range errors: decide between 0 and infinity.
        std::size_t e = s.find_first_of("eE");
        // "1e-400" gives 0 and "1e400" gives infinity; both still count as read.
        d = (e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-') ? 0.0 : HUGE_VAL;
    }
    out = negative ? -d : d;
    return true;
}

// Integers beyond 2^53 may be rounded. A stored double is returned as it is, even NaN or infinity.
double readNumber(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<std::string>(&v)) {
        double out = 0;
        // The finite check makes a text like "1e400" count as 0 instead of carrying infinity into
        // sums.
        if (readPlainNumber(*s, out) && std::isfinite(out)) return out;
    }
    return 0;
}

} // namespace tallivant
