#include "value.h"

#include "json.h"

#include <charconv>
#include <cmath>

namespace tallivant {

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
