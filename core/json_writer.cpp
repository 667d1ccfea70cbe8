// The JSON writer: compact text, the stored form of records, numbers as ECMAScript writes them.
#include "json.h"
#include "json_bytes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace tallivant {

namespace {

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

namespace {

// The most bytes a text can take written as a JSON string: each byte at most six (\u001f), and
// the quotes.
std::size_t stringBound(std::string_view s) {
    return s.size() * 6 + 2;
}

[[noreturn]] void refuseText() {
    // Refused before anything is written: a file must never hold bytes that no reader, ours
    // included, accepts back.
    throw std::invalid_argument("text that is not valid UTF-8");
}

// Writes the escape for an ASCII byte that cannot stand for itself in a string; gives the end.
char* putEscape(char* o, unsigned char c) {
    *o++ = '\\';
    switch (c) {
    case '"':
        *o++ = '"';
        break;
    case '\\':
        *o++ = '\\';
        break;
    case '\b':
        *o++ = 'b';
        break;
    case '\f':
        *o++ = 'f';
        break;
    case '\n':
        *o++ = 'n';
        break;
    case '\r':
        *o++ = 'r';
        break;
    case '\t':
        *o++ = 't';
        break;
    default:
        *o++ = 'u';
        *o++ = '0';
        *o++ = '0';
        *o++ = kHex[c >> 4];
        *o++ = kHex[c & 0xF];
    }
    return o;
}

// Writes `s` as a JSON string at `o`, which has room for stringBound(s); gives the end.
char* putString(char* o, std::string_view s) {
    *o++ = '"';
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        if (json_bytes::isPlain(*p)) {
            *o++ = *p++;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            const std::size_t n = utf8SequenceLength(p, end);
            if (n == 0) refuseText();
            std::memcpy(o, p, n);
            o += n;
            p += n;
            continue;
        }
        o = putEscape(o, c);
        ++p;
    }
    *o++ = '"';
    return o;
}

std::size_t valueBound(const Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return stringBound(*s);
    return 32; // null, a boolean, an integer (20 at most) or a double's shortest form (24 at most)
}

char* putChars(char* o, std::string_view text) {
    std::memcpy(o, text.data(), text.size());
    return o + text.size();
}

// Writes `v` at `o`, which has room for valueBound(v); gives the end.
char* putValue(char* o, const Value& v) {
    return std::visit(
        [&](const auto& x) -> char* {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return putChars(o, "null");
            else if constexpr (std::is_same_v<T, bool>)
                return putChars(o, x ? "true" : "false");
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return std::to_chars(o, o + 20, x).ptr;
            else if constexpr (std::is_same_v<T, double>)
                return putChars(o, std::isfinite(x) ? formatDouble(x) : std::string("null"));
            else
                return putString(o, x);
        },
        v);
}

} // namespace

void appendJsonString(std::string& out, std::string_view s) {
    // Runs of plain bytes are appended whole, so that a long text never needs room for six times
    // its size.
    const std::size_t start = out.size();
    out += '"';
    const char* p = s.data();
    const char* end = p + s.size();
    const char* run = p;
    while (p < end) {
        if (json_bytes::isPlain(*p)) {
            ++p;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            const std::size_t n = utf8SequenceLength(p, end);
            if (n == 0) {
                out.resize(start);
                refuseText();
            }
            p += n;
            continue;
        }
        out.append(run, p);
        char escape[6];
        out.append(escape, putEscape(escape, c));
        run = ++p;
    }
    out.append(run, end);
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

const std::vector<std::string>& RecordWriter::keyTexts(const RecordMap& values) {
    const RecordMap::Keys* keys = values.keyList();
    for (const auto& [list, texts] : m_keyTexts)
        if (list == keys && texts.size() == values.size()) return texts;
    // Records with their own key lists (new or edited ones) must not grow this without end.
    if (m_keyTexts.size() >= 16) m_keyTexts.clear();
    std::vector<std::string> texts;
    texts.reserve(values.size());
    for (const auto& [key, value] : values) {
        std::string text(",");
        appendJsonString(text, key);
        text += ':';
        texts.push_back(std::move(text));
    }
    return m_keyTexts.emplace_back(keys, std::move(texts)).second;
}

void RecordWriter::append(std::string& out, std::string_view id, const RecordMap& values) {
    const std::vector<std::string>& keys = keyTexts(values);
    std::size_t bound = 8 + stringBound(id);
    std::size_t i = 0;
    for (const auto& [key, value] : values)
        bound += keys[i++].size() + valueBound(value);
    // A record with a long text is written straight into `out`, without a buffer six times its size.
    constexpr std::size_t kMostBuffered = 64 * 1024;
    if (bound > kMostBuffered) {
        appendAllOrNothing(out, [&] {
            out += "{\"id\":";
            appendJsonString(out, id);
            i = 0;
            for (const auto& [key, value] : values) {
                out += keys[i++];
                appendJson(out, value);
            }
            out += '}';
        });
        return;
    }
    if (m_buffer.size() < bound) m_buffer.resize(std::max(bound, m_buffer.size() * 2));

    char* o = putChars(m_buffer.data(), "{\"id\":");
    o = putString(o, id);
    i = 0;
    for (const auto& [key, value] : values) {
        o = putChars(o, keys[i++]);
        o = putValue(o, value);
    }
    *o++ = '}';
    out.append(m_buffer.data(), static_cast<std::size_t>(o - m_buffer.data()));
}

void appendRecordObject(std::string& out, std::string_view id, const RecordMap& values) {
    RecordWriter().append(out, id, values);
}

} // namespace tallivant
