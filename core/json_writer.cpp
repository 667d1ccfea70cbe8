// The JSON writer: compact text, the stored form of records, numbers as ECMAScript writes them.
#include "json.h"
#include "json_bytes.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tallivant {

namespace {

using json_bytes::needsCare;

const char kHex[] = "0123456789abcdef";

// Runs `write`, leaving `out` as it was when it throws, so that no caller is left holding half a
// document.
template <typename Write> void appendAllOrNothing(std::string& out, Write&& write) {
    const std::size_t start = out.size();
    try {
        write();
    } catch (...) {
        out.resize(start);
        throw;
    }
}

// The scalar writers that both Value and Json share.
void appendScalar(std::string& out, std::monostate) {
    out += "null";
}
void appendScalar(std::string& out, bool b) {
    out += b ? "true" : "false";
}
void appendScalar(std::string& out, std::int64_t i) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, i);
    out.append(buf, res.ptr);
}
void appendScalar(std::string& out, double d) {
    out += std::isfinite(d) ? formatDouble(d) : "null";
}
void appendScalar(std::string& out, const std::string& s) {
    appendJsonString(out, s);
}

} // namespace

std::string formatDouble(double d) {
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    std::size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.') digits += c;
    int exponent = 0;
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1; // position of the decimal point relative to the digits

    std::string out = negative ? "-" : "";
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(n));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += (n - 1 >= 0) ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

void appendJsonString(std::string& out, std::string_view s) {
    const std::size_t start = out.size();
    out += '"';
    const char* p = s.data();
    const char* end = p + s.size();
    const char* runStart = p;
    while (p < end) {
        while (end - p >= 8 && !needsCare(p))
            p += 8;
        if (p >= end) break;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            const std::size_t n = utf8SequenceLength(p, end);
            if (n == 0) {
                // Refused before anything is written: a file must never hold bytes that no
                // reader, ours included, accepts back.
                out.resize(start);
                throw std::invalid_argument("text that is not valid UTF-8");
            }
            p += n;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++p;
            continue;
        }
        out.append(runStart, p);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
        runStart = ++p;
    }
    out.append(runStart, end);
    out += '"';
}

void appendJson(std::string& out, const Value& v) {
    std::visit([&](const auto& x) { appendScalar(out, x); }, v);
}

namespace {

void writeJson(std::string& out, const Json& json) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Json::Array>) {
                out += '[';
                bool first = true;
                for (const Json& item : x) {
                    if (!first) out += ',';
                    first = false;
                    writeJson(out, item);
                }
                out += ']';
            } else if constexpr (std::is_same_v<T, Json::Object>) {
                out += '{';
                bool first = true;
                for (const auto& [key, value] : x) {
                    if (!first) out += ',';
                    first = false;
                    appendJsonString(out, key);
                    out += ':';
                    writeJson(out, value);
                }
                out += '}';
            } else {
                appendScalar(out, x);
            }
        },
        json.data);
}

} // namespace

void appendJson(std::string& out, const Json& json) {
    appendAllOrNothing(out, [&] { writeJson(out, json); });
}

std::string encodeJson(const Json& json) {
    std::string out;
    appendJson(out, json);
    return out;
}

std::string encodeObject(const RecordMap& map) {
    std::string out;
    out += '{';
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, key);
        out += ':';
        appendJson(out, value);
    }
    out += '}';
    return out;
}

void appendRecordObject(std::string& out, std::string_view id, const RecordMap& values) {
    appendAllOrNothing(out, [&] {
        out += "{\"id\":";
        appendJsonString(out, id);
        for (const auto& [key, value] : values) {
            out += ',';
            appendJsonString(out, key);
            out += ':';
            appendJson(out, value);
        }
        out += '}';
    });
}

} // namespace tallivant
