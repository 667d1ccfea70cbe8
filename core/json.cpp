#include "json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace tallivant {

namespace {

constexpr int kMaxDepth = 512;

class Parser {
public:
    explicit Parser(std::string_view text)
        : m_p(text.data())
        , m_end(text.data() + text.size()) {}

    bool parseRecords(const std::function<void(Value*, RecordMap&&)>& onRecord) {
        skipSpace();
        if (m_p >= m_end || *m_p != '[') return false;
        ++m_p;
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            skipSpace();
            return m_p == m_end;
        }
        for (;;) {
            skipSpace();
            if (m_p < m_end && *m_p == '{') {
                if (!parseRecord(onRecord)) return false;
            } else {
                Json skipped;
                if (!parseValue(skipped, 1)) return false;
            }
            skipSpace();
            if (m_p >= m_end) return false;
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != ']') return false;
            ++m_p;
            skipSpace();
            return m_p == m_end;
        }
    }

    bool parseDocument(Json& out) {
        skipSpace();
        if (!parseValue(out, 0)) return false;
        skipSpace();
        return m_p == m_end;
    }

private:
    const char* m_p;
    const char* m_end;

    void skipSpace() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool literal(const char* word, std::size_t n) {
        if (static_cast<std::size_t>(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0) return false;
        m_p += n;
        return true;
    }

    bool parseValue(Json& out, int depth) {
        if (m_p >= m_end) return false;
        switch (*m_p) {
        case '{':
            return parseObject(out, depth + 1);
        case '[':
            return parseArray(out, depth + 1);
        case '"': {
            std::string s;
            if (!parseString(s)) return false;
            out.data = std::move(s);
            return true;
        }
        case 't':
            if (!literal("true", 4)) return false;
            out.data = true;
            return true;
        case 'f':
            if (!literal("false", 5)) return false;
            out.data = false;
            return true;
        case 'n':
            if (!literal("null", 4)) return false;
            out.data = std::monostate{};
            return true;
        default:
            return parseNumber(out);
        }
    }

    // One member value of a record: scalars straight into a Value, nested values as their text.
    bool parseMemberValue(Value& out) {
        if (m_p >= m_end) return false;
        switch (*m_p) {
        case '"': {
            std::string str;
            if (!parseString(str)) return false;
            out = std::move(str);
            return true;
        }
        case '{':
        case '[': {
            Json nested;
            if (!parseValue(nested, 2)) return false;
            out = encodeJson(nested);
            return true;
        }
        default: {
            Json scalar;
            if (!parseValue(scalar, 2)) return false;
            out = toValue(std::move(scalar));
            return true;
        }
        }
    }

    bool parseRecord(const std::function<void(Value*, RecordMap&&)>& onRecord) {
        ++m_p; // '{'
        RecordMap values;
        Value id;
        bool hasId = false;
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            onRecord(nullptr, std::move(values));
            return true;
        }
        values.reserve(8);
        std::string key;
        for (;;) {
            skipSpace();
            if (m_p >= m_end || *m_p != '"') return false;
            key.clear();
            if (!parseString(key)) return false;
            skipSpace();
            if (m_p >= m_end || *m_p != ':') return false;
            ++m_p;
            skipSpace();
            Value value;
            if (!parseMemberValue(value)) return false;
            if (key == "id") {
                id = std::move(value);
                hasId = true;
            } else {
                values.set(key, std::move(value));
            }
            skipSpace();
            if (m_p >= m_end) return false;
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != '}') return false;
            ++m_p;
            onRecord(hasId ? &id : nullptr, std::move(values));
            return true;
        }
    }

    bool parseObject(Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++m_p; // '{'
        Json::Object members;
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            out.data = std::move(members);
            return true;
        }
        members.reserve(8);
        for (;;) {
            skipSpace();
            if (m_p >= m_end || *m_p != '"') return false;
            std::string key;
            if (!parseString(key)) return false;
            skipSpace();
            if (m_p >= m_end || *m_p != ':') return false;
            ++m_p;
            skipSpace();
            members.emplace_back(std::move(key), Json{});
            if (!parseValue(members.back().second, depth)) return false;
            skipSpace();
            if (m_p >= m_end) return false;
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == '}') {
                ++m_p;
                out.data = std::move(members);
                return true;
            }
            return false;
        }
    }

    bool parseArray(Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++m_p; // '['
        Json::Array items;
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            out.data = std::move(items);
            return true;
        }
        for (;;) {
            skipSpace();
            items.emplace_back();
            if (!parseValue(items.back(), depth)) return false;
            skipSpace();
            if (m_p >= m_end) return false;
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == ']') {
                ++m_p;
                out.data = std::move(items);
                return true;
            }
            return false;
        }
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool readHex4(unsigned& out) {
        if (m_end - m_p < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            int d = hexDigit(m_p[i]);
            if (d < 0) return false;
            out = out * 16 + static_cast<unsigned>(d);
        }
        m_p += 4;
        return true;
    }

    static void appendUtf8(std::string& s, unsigned cp) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool parseString(std::string& s) {
        ++m_p; // opening quote
        const char* runStart = m_p;
        for (;;) {
            // Fast path: copy plain runs in one go.
            while (m_p < m_end) {
                unsigned char c = static_cast<unsigned char>(*m_p);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++m_p;
            }
            s.append(runStart, m_p);
            if (m_p >= m_end) return false;
            unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                std::size_t n = utf8SequenceLength(m_p, m_end);
                if (n == 0) return false;
                s.append(m_p, n);
                m_p += n;
                runStart = m_p;
                continue;
            }
            // Escape.
            ++m_p;
            if (m_p >= m_end) return false;
            char e = *m_p++;
            switch (e) {
            case '"':
                s += '"';
                break;
            case '\\':
                s += '\\';
                break;
            case '/':
                s += '/';
                break;
            case 'b':
                s += '\b';
                break;
            case 'f':
                s += '\f';
                break;
            case 'n':
                s += '\n';
                break;
            case 'r':
                s += '\r';
                break;
            case 't':
                s += '\t';
                break;
            case 'u': {
                unsigned cp;
                if (!readHex4(cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    unsigned low;
                    const char* save = m_p;
                    if (m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u') {
                        m_p += 2;
                        if (readHex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            m_p = save;
                            cp = 0xFFFD;
                        }
                    } else {
                        cp = 0xFFFD;
                    }
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    // A lone surrogate cannot be written as UTF-8.
                    cp = 0xFFFD;
                }
                appendUtf8(s, cp);
                break;
            }
            default:
                return false;
            }
            runStart = m_p;
        }
    }

    bool parseNumber(Json& out) {
        const char* start = m_p;
        const char* p = m_p;
        if (p < m_end && *p == '-') ++p;
        if (p >= m_end) return false;
        if (*p == '0') {
            ++p;
        } else if (*p >= '1' && *p <= '9') {
            while (p < m_end && *p >= '0' && *p <= '9')
                ++p;
        } else {
            return false;
        }
        bool integral = true;
        if (p < m_end && *p == '.') {
            integral = false;
            ++p;
            if (p >= m_end || *p < '0' || *p > '9') return false;
            while (p < m_end && *p >= '0' && *p <= '9')
                ++p;
        }
        if (p < m_end && (*p == 'e' || *p == 'E')) {
            integral = false;
            ++p;
            if (p < m_end && (*p == '+' || *p == '-')) ++p;
            if (p >= m_end || *p < '0' || *p > '9') return false;
            while (p < m_end && *p >= '0' && *p <= '9')
                ++p;
        }
        m_p = p;
        if (integral) {
            std::int64_t i = 0;
            auto [ptr, ec] = std::from_chars(start, p, i);
            if (ec == std::errc() && ptr == p) {
                out.data = i;
                return true;
            }
            // Too large for 64 bits: keep it as a double, as other JSON readers do.
        }
        double d = 0;
        auto [ptr, ec] = std::from_chars(start, p, d);
        if (ptr != p) return false;
        if (ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; overflow would be an infinity that JSON cannot carry back
            // out, so such a document is refused.
            const char* e = std::find_if(start, p, [](char c) { return c == 'e' || c == 'E'; });
            if (e == p || e + 1 >= p || e[1] != '-') return false;
            d = (*start == '-') ? -0.0 : 0.0;
        } else if (ec != std::errc()) {
            return false;
        }
        out.data = d;
        return true;
    }
};

const char kHex[] = "0123456789abcdef";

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

const Json* Json::member(std::string_view key) const {
    if (!isObject()) return nullptr;
    for (const auto& m : object())
        if (m.first == key) return &m.second;
    return nullptr;
}

std::optional<Json> parseJson(std::string_view text) {
    Json out;
    Parser parser(text);
    if (!parser.parseDocument(out)) return std::nullopt;
    return out;
}

bool parseRecordArray(std::string_view text, const std::function<void(Value* id, RecordMap&& values)>& onRecord) {
    Parser parser(text);
    return parser.parseRecords(onRecord);
}

Value toValue(Json&& json) {
    return std::visit(
        [&](auto& x) -> Value {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Json::Array> || std::is_same_v<T, Json::Object>)
                return encodeJson(json);
            else
                return std::move(x);
        },
        json.data);
}

Value toValue(const Json& json) {
    return std::visit(
        [&](const auto& x) -> Value {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Json::Array> || std::is_same_v<T, Json::Object>)
                return encodeJson(json);
            else
                return x;
        },
        json.data);
}

RecordMap toRecordMap(Json::Object&& object) {
    RecordMap map;
    map.reserve(object.size());
    for (auto& m : object)
        map.set(m.first, toValue(std::move(m.second)));
    return map;
}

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
