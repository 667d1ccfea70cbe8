// The JSON reader: whole documents as trees, tables straight into records, big objects as a stream.
#include "json.h"

#include "json_bytes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>

namespace tallivant {

namespace {

// The limit bounds the stack as well as the input: the readers recurse for each container opened,
// so raising it raises the stack a hostile nesting can use. Counting starts at 1 for the outermost
// container of a document, so 512 nested arrays are accepted and the 513th is refused.
constexpr int kMaxDepth = 512;

// Judges by the first character alone, so "tru" still gives Kind::boolean. The spelling is checked
// when the value is read or skipped. A character that cannot begin a value gives nothing, which
// streamMembers treats as invalid text.
std::optional<JsonValueReader::Kind> kindOf(char c) {
    using Kind = JsonValueReader::Kind;
    switch (c) {
    case '{':
        return Kind::object;
    case '[':
        return Kind::array;
    case '"':
        return Kind::string;
    case 't':
    case 'f':
        return Kind::boolean;
    case 'n':
        return Kind::null;
    default:
        if (c == '-' || (c >= '0' && c <= '9')) return Kind::number;
        return std::nullopt;
    }
}

bool isJsonSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// One strict grammar for every way of reading. Depths count containers from the top of the
// document: a value "at depth d" sits inside d containers, and a container opened there is the
// (d + 1)th, refused beyond kMaxDepth.
class JsonParser {
public:
    // The parser keeps only pointers into `text`, so the text must outlive it. Nothing relies on a
    // terminating NUL, which is why a read through m_p is preceded by a check against m_end.
    explicit JsonParser(std::string_view text)
        : m_p(text.data())
        , m_end(text.data() + text.size()) {}

    // True at the end of the text, white space aside.
    bool atEnd() {
        skipSpace();
        return m_p == m_end;
    }
    // Skips white space even when the answer is false, and leaves m_p on the character when it is
    // true. Callers rely on both: they step over a matched bracket or colon themselves, and go on
    // from the next visible character otherwise.
    bool at(char c) {
        skipSpace();
        return m_p < m_end && *m_p == c;
    }

    bool value(Json& out, int depth) {
        // Expects m_p on the first character of the value, so callers skip white space first. On
        // false `out` may be partly filled and m_p may stand anywhere, so the caller has to drop
        // the result and give up on the text.
        if (m_p >= m_end) return false;
        switch (*m_p) {
        case '{':
            return object(out, depth + 1);
        case '[':
            return array(out, depth + 1);
        case '"': {
            std::string& s = out.data.emplace<std::string>();
            return string(s);
        }
        case 't':
            out.data = true;
            return literal("true");
        case 'f':
            out.data = false;
            return literal("false");
        case 'n':
            out.data = std::monostate{};
            return literal("null");
        default:
            return number([&](auto n) { out.data = n; });
        }
    }

    // Validates the value and moves past it without keeping anything.
    bool skipValue(int depth) {
        if (m_p >= m_end) return false;
        switch (*m_p) {
        case '{':
            return skipContainer(depth + 1, '}', true);
        case '[':
            return skipContainer(depth + 1, ']', false);
        case '"': {
            std::string_view ignored;
            return stringView(m_scratch, ignored);
        }
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number([](auto) {});
        }
    }

    // At the '[' of an array whose elements sit at `depth`.
    bool recordArray(int depth, const RecordCallback& onRecord) {
        // `depth` is the number of this array's own container, which is also the depth its
        // elements sit at. Records are handed over one by one as they are read, so a fault in the
        // third element comes after two callbacks have already run.
        if (depth > kMaxDepth) return false;
        ++m_p;
        if (at(']')) {
            ++m_p;
            return true;
        }
        for (;;) {
            // A comma leads back here, where a value is required. "[1,]" therefore fails, because
            // ']' reaches skipValue and cannot start a number.
            skipSpace();
            if (m_p < m_end && *m_p == '{') {
                if (!record(depth + 1, onRecord)) return false;
            } else if (!skipValue(depth)) {
                return false;
            }
            skipSpace();
            if (m_p >= m_end) return false;
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != ']') return false;
            ++m_p;
            return true;
        }
    }

    // At the '{' of an object that is the `depth`th container; hands each member to `onMember`.
    bool streamMembers(int depth, const MemberCallback& onMember) {
        if (depth > kMaxDepth) return fail();
        ++m_p;
        if (at('}')) {
            ++m_p;
            return true;
        }
        // Local to this call because a callback may stream a nested object through the same
        // parser. A shared scratch text would be overwritten by the inner keys while the outer
        // callback still holds its own `key`.
        std::string keyScratch;
        for (;;) {
            std::string_view key;
            if (!at('"') || !stringView(keyScratch, key) || !at(':')) return fail();
            ++m_p;
            skipSpace();
            std::optional<JsonValueReader::Kind> kind = m_p < m_end ? kindOf(*m_p) : std::nullopt;
            if (!kind) return fail();
            // The reader is given the depth of the object holding the value; its records() and
            // members() add one for the container they open. It lives only for this one member, so
            // a callback must not keep a reference to it.
            JsonValueReader reader(*this, depth, *kind);
            const bool goOn = onMember(key, reader);
            // m_over is looked at before the callback's answer. A nested read may have failed or
            // been stopped while the callback still returned true, and m_p would then stand
            // somewhere inside the value, where going on makes no sense.
            if (m_over) return false;
            if (!goOn) {
                m_over = true;
                return false;
            }
            // A consumed value has already moved m_p past itself, so only an untouched one is
            // skipped here. Skipping still checks its grammar, so ignoring a member does not let
            // invalid text through.
            if (!reader.m_consumed && !skipValue(depth)) return fail();
            skipSpace();
            if (m_p >= m_end) return fail();
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != '}') return fail();
            ++m_p;
            return true;
        }
    }

    // One element of a record array, alone in `text`: an object as a record, anything else
    // checked and skipped. The key lists seen earlier stay shared.
    bool arrayElement(std::string_view text, const RecordCallback& onRecord) {
        // Points the parser at new text while keeping m_shapes, which is what lets records from
        // separate pieces share key lists. The depths 2 and 1 are those parseRecordArray gives the
        // same elements inside their array, so the nesting limit falls in the same place on both
        // routes.
        m_p = text.data();
        m_end = text.data() + text.size();
        skipSpace();
        if (m_p >= m_end) return false;
        const bool ok = *m_p == '{' ? record(2, onRecord) : skipValue(1);
        return ok && atEnd();
    }

    // Ends the stream: the text is invalid or a callback asked to stop.
    bool fail() {
        // Stays set for the rest of the parser's life. The JsonValueReader calls test it first, so
        // after a failure or a stop the outer callbacks cannot read any further.
        m_over = true;
        return false;
    }
    bool over() const { return m_over; }

private:
    const char* m_p;
    const char* m_end;
    std::string m_scratch;
    // Reused from record to record while reading a record array.
    std::string m_keyScratch;
    std::vector<std::string_view> m_recordKeys;
    std::vector<Value> m_recordValues;
    // A deque because adding at its end leaves the existing strings where they are. m_recordKeys
    // holds views of these strings, and a vector that grew would move them and leave the views
    // dangling.
    std::deque<std::string> m_escapedKeys;
    // Most recently used first, at most eight lists. Dropping one from here does not harm the
    // records using it, since they hold it through their own shared pointer.
    std::vector<std::shared_ptr<RecordMap::Keys>> m_shapes;
    bool m_over = false;

    void skipSpace() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(m_end - m_p) < word.size() || std::memcmp(m_p, word.data(), word.size()) != 0)
            return false;
        m_p += word.size();
        return true;
    }

    bool object(Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++m_p;
        Json::Object& members = out.data.emplace<Json::Object>();
        if (at('}')) {
            ++m_p;
            return true;
        }
        for (;;) {
            // Requiring a quote both at the start and after each comma refuses "{,}" and
            // "{"a":1,}". Repeated keys are all kept as separate members, in the order they were
            // read.
            if (!at('"')) return false;
            members.emplace_back();
            if (!string(members.back().first) || !at(':')) return false;
            ++m_p;
            skipSpace();
            if (!value(members.back().second, depth)) return false;
            skipSpace();
            if (m_p >= m_end) return false;
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != '}') return false;
            ++m_p;
            return true;
        }
    }

    bool array(Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++m_p;
        Json::Array& items = out.data.emplace<Json::Array>();
        if (at(']')) {
            ++m_p;
            return true;
        }
        for (;;) {
            skipSpace();
            items.emplace_back();
            if (!value(items.back(), depth)) return false;
            skipSpace();
            if (m_p >= m_end) return false;
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != ']') return false;
            ++m_p;
            return true;
        }
    }

    bool skipContainer(int depth, char close, bool keyed) {
        // Same grammar and same limit as object() and array(), but decoded keys go to m_scratch
        // and are forgotten. `keyed` decides whether a quoted key and a colon must come before
        // each value.
        if (depth > kMaxDepth) return false;
        ++m_p;
        if (at(close)) {
            ++m_p;
            return true;
        }
        for (;;) {
            skipSpace();
            if (keyed) {
                std::string_view ignored;
                if (!at('"') || !stringView(m_scratch, ignored) || !at(':')) return false;
                ++m_p;
                skipSpace();
            }
            if (!skipValue(depth)) return false;
            skipSpace();
            if (m_p >= m_end) return false;
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != close) return false;
            ++m_p;
            return true;
        }
    }

    // One object of a record array, as the record callback wants it.
    bool record(int depth, const RecordCallback& onRecord) {
        if (depth > kMaxDepth) return false;
        ++m_p;
        // The lists keep their capacity from record to record. They must be emptied before
        // anything is read, because the keys left from the previous record are views of text that
        // may be gone by now.
        m_recordKeys.clear();
        m_recordValues.clear();
        m_escapedKeys.clear();
        Value id;
        bool hasId = false;
        if (at('}')) {
            ++m_p;
            onRecord(nullptr, RecordMap());
            return true;
        }
        for (;;) {
            std::string_view key;
            if (!at('"') || !stringView(m_keyScratch, key) || !at(':')) return false;
            // A key with an escape was decoded into the scratch text, which the next one reuses.
            if (!key.empty() && key.data() == m_keyScratch.data()) key = m_escapedKeys.emplace_back(key);
            ++m_p;
            skipSpace();
            Value value;
            if (!memberValue(value, depth)) return false;
            // Compared after decoding, so a key written with escapes that spells id counts too.
            // With several ids the last one wins. An id of null still sets hasId, so the callback
            // gets a pointer to an empty value rather than nullptr.
            if (key == "id") {
                id = std::move(value);
                hasId = true;
            } else {
                m_recordKeys.push_back(key);
                m_recordValues.push_back(std::move(value));
            }
            skipSpace();
            if (m_p >= m_end) return false;
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != '}') return false;
            ++m_p;
            // Called only once the closing brace has been seen, so a record cut short or malformed
            // never reaches the callback. `id` is a local, so the pointer is good only during the
            // call.
            onRecord(hasId ? &id : nullptr, takeRecordMap());
            return true;
        }
    }

    // The members just read as a map whose key list is shared with the earlier records that had
    // the same keys. A repeated key keeps its first place and its last value.
    RecordMap takeRecordMap() {
        // With distinct keys the values can move over in order, because the shared list has the
        // same keys in the same places. Otherwise the slower path below builds a key list for this
        // record alone.
        std::shared_ptr<RecordMap::Keys> keys = sharedKeys();
        std::vector<Value> values;
        if (keys) {
            values.reserve(m_recordValues.size()); // exactly: a record is never given spare room
            for (Value& v : m_recordValues)
                values.push_back(std::move(v));
            return RecordMap(std::move(keys), std::move(values));
        }
        auto unique = std::make_shared<RecordMap::Keys>();
        std::unordered_map<std::string_view, std::size_t> place;
        for (std::size_t i = 0; i < m_recordKeys.size(); ++i) {
            // try_emplace leaves an existing entry alone, so `it` gives the key's first place. For
            // a:1, b:2, a:3 the map first takes a at 0 and b at 1; the second a then overwrites
            // slot 0, giving keys a, b and values 3, 2.
            auto [it, added] = place.try_emplace(m_recordKeys[i], values.size());
            if (added) {
                unique->emplace_back(m_recordKeys[i]);
                values.push_back(std::move(m_recordValues[i]));
            } else {
                values[it->second] = std::move(m_recordValues[i]);
            }
        }
        return RecordMap(std::move(unique), std::move(values));
    }

    // The key list for m_recordKeys among those seen lately (moved to the front when found), or a
    // new one; nothing when a key repeats.
    std::shared_ptr<RecordMap::Keys> sharedKeys() {
        const auto& wanted = m_recordKeys;
        // Order counts: records with keys a, b and b, a get two different lists, because values
        // are matched to keys by position.
        auto same = [&](const RecordMap::Keys& keys) {
            if (keys.size() != wanted.size()) return false;
            for (std::size_t i = 0; i < keys.size(); ++i)
                if (keys[i] != wanted[i]) return false;
            return true;
        };
        for (std::size_t i = 0; i < m_shapes.size(); ++i) {
            if (!same(*m_shapes[i])) continue;
            // Brings entry i to the front and moves those before it back by one, so the order A,
            // B, C becomes C, A, B when C is found. Records in a row with the same keys then match
            // at the first comparison.
            std::rotate(m_shapes.begin(), m_shapes.begin() + static_cast<std::ptrdiff_t>(i),
                        m_shapes.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return m_shapes.front();
        }
        // The check for repeats sorts a copy, since m_recordKeys must keep its order to stay in
        // step with m_recordValues. It runs only for lists not seen lately; a list that was kept
        // has passed it already.
        std::vector<std::string_view> sorted(wanted.begin(), wanted.end());
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return nullptr;
        constexpr std::size_t kKeptShapes = 8;
        if (m_shapes.size() == kKeptShapes) m_shapes.pop_back();
        // The list goes to the front and, when eight are held, the one unused for longest has just
        // been dropped from the back. Its next appearance simply builds a new list.
        m_shapes.insert(m_shapes.begin(), std::make_shared<RecordMap::Keys>(wanted.begin(), wanted.end()));
        return m_shapes.front();
    }

    // A member value of a record: scalars straight into a Value, nested values as their JSON text.
    bool memberValue(Value& out, int depth) {
        if (m_p >= m_end) return false;
        switch (*m_p) {
        case '"':
            return string(out.emplace<std::string>());
        case '{':
        case '[': {
            // Nested values go through a tree and are written out again, so the stored text is
            // compact whatever white space the source had. `depth` counts the containers around
            // the value, so the limit covers nesting within a record as well.
            Json nested;
            if (!value(nested, depth)) return false;
            out = encodeJson(nested);
            return true;
        }
        case 't':
            out = true;
            return literal("true");
        case 'f':
            out = false;
            return literal("false");
        case 'n':
            out = std::monostate{};
            return literal("null");
        default:
            return number([&](auto n) { out = n; });
        }
    }

    // Moves over the characters of a string that stand for themselves, stopping at a quote, a
    // backslash, or a byte that cannot be there (a control character, malformed UTF-8).
    void scanPlain() {
        using json_bytes::isPlain;
        for (;;) {
            // Four bytes at a time is only a faster form of the loop after it, which takes the
            // last few bytes and stops at the exact byte that is not plain.
            while (m_end - m_p >= 4 && isPlain(m_p[0]) && isPlain(m_p[1]) && isPlain(m_p[2]) && isPlain(m_p[3]))
                m_p += 4;
            while (m_p < m_end && isPlain(*m_p))
                ++m_p;
            // Below 0x80 the stopping byte is a quote, a backslash or a control character, which
            // the caller judges. From 0x80 up it must begin a whole UTF-8 sequence; if not, m_p
            // stays on it and the caller refuses the string.
            if (m_p >= m_end || static_cast<unsigned char>(*m_p) < 0x80) return;
            const std::size_t n = utf8SequenceLength(m_p, m_end);
            if (n == 0) return;
            m_p += n;
        }
    }

    // At an opening quote: appends the string's text to `s`.
    bool string(std::string& s) {
        ++m_p;
        return stringRest(s);
    }

    // At an opening quote: `out` views the string's text, in place when it holds no escape (the
    // usual case, and no copy), else in `scratch`.
    bool stringView(std::string& scratch, std::string_view& out) {
        const char* start = ++m_p;
        scanPlain();
        if (m_p < m_end && *m_p == '"') {
            out = std::string_view(start, static_cast<std::size_t>(m_p - start));
            ++m_p;
            return true;
        }
        // The scan stopped before a closing quote. The part already passed is copied and
        // stringRest carries on from m_p, so nothing is scanned twice. The resulting view lasts
        // only until `scratch` is used again.
        scratch.assign(start, m_p);
        if (!stringRest(scratch)) return false;
        out = scratch;
        return true;
    }

    bool stringRest(std::string& s) {
        for (;;) {
            // Each round appends a whole run of plain characters at once and then deals with the
            // one that ended it. Only a quote or a valid escape is accepted there; a control
            // character or malformed UTF-8 makes the string invalid.
            const char* run = m_p;
            scanPlain();
            s.append(run, m_p);
            if (m_p >= m_end) return false;
            if (*m_p == '"') {
                ++m_p;
                return true;
            }
            if (*m_p != '\\' || !escape(s)) return false;
        }
    }

    bool readHex4(unsigned& out) {
        // m_p moves only when all four digits are good, and `out` has no meaning after a false.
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

    // At a backslash inside a string.
    bool escape(std::string& s) {
        ++m_p;
        if (m_p >= m_end) return false;
        switch (*m_p++) {
        case '"':
            s += '"';
            return true;
        case '\\':
            s += '\\';
            return true;
        case '/':
            s += '/';
            return true;
        case 'b':
            s += '\b';
            return true;
        case 'f':
            s += '\f';
            return true;
        case 'n':
            s += '\n';
            return true;
        case 'r':
            s += '\r';
            return true;
        case 't':
            s += '\t';
            return true;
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
            return true;
        }
        default:
            return false;
        }
    }

    // Reads a number and hands it to `put` as std::int64_t or double.
    template <typename Put> bool number(Put&& put) {
        const char* start = m_p;
        const char* p = m_p;
        if (p < m_end && *p == '-') ++p;
        if (p >= m_end) return false;
        // A leading zero ends the whole part. In "01" the number is just 0, and the 1 left over is
        // refused by the caller, which expects a separator or the end.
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
        // Set before the conversion, which works on start and p. The text between them has already
        // matched the JSON grammar, so from_chars never decides what counts as a number, only its
        // value.
        m_p = p;
        // Only text without a fraction or exponent can become an integer: 100 is stored as
        // std::int64_t, while 100.0 and 1e2 are doubles. 9223372036854775807 still fits, and
        // 9223372036854775808 goes on to the double below.
        if (integral) {
            std::int64_t i = 0;
            auto [ptr, ec] = std::from_chars(start, p, i);
            if (ec == std::errc() && ptr == p) {
                put(i);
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
            // from_chars leaves `d` unchanged when the result is out of range, so the zero is set
            // here with the sign taken from the text: -1e-400 becomes -0.0.
            d = (*start == '-') ? -0.0 : 0.0;
        } else if (ec != std::errc()) {
            return false;
        }
        put(d);
        return true;
    }
};

std::optional<Json> JsonValueReader::value() {
    if (m_consumed || m_parser->over()) return std::nullopt;
    // Marked before parsing, so that even a failed attempt cannot be repeated from a position in
    // the middle of the value. The parser's fail() then ends the enclosing stream too.
    m_consumed = true;
    Json out;
    if (!m_parser->value(out, m_depth)) {
        m_parser->fail();
        return std::nullopt;
    }
    return out;
}

bool JsonValueReader::records(const RecordCallback& onRecord) {
    // Refusing before m_consumed is set leaves the value untouched. A callback that asks for the
    // wrong kind can still try another call, or leave the value to be skipped by streamMembers.
    if (m_consumed || m_kind != Kind::array || m_parser->over()) return false;
    m_consumed = true;
    // fail() returns false, so it only adds the end of the stream to an invalid array. Records
    // handed over before the fault are not taken back.
    return m_parser->recordArray(m_depth + 1, onRecord) || m_parser->fail();
}

bool JsonValueReader::members(const MemberCallback& onMember) {
    if (m_consumed || m_kind != Kind::object || m_parser->over()) return false;
    m_consumed = true;
    return m_parser->streamMembers(m_depth + 1, onMember);
}

const Json* Json::member(std::string_view key) const {
    if (!isObject()) return nullptr;
    // A linear search that returns the first match. With a repeated key this differs from the
    // record readers, which keep the last value.
    for (const auto& m : object())
        if (m.first == key) return &m.second;
    return nullptr;
}

bool jsonNestedTooDeeply(std::string_view text) {
    // The readers count from where they start (a backup's records sit four containers down, a
    // table's two), so a text within a few levels of the limit was refused for its depth.
    constexpr int kTooDeep = kMaxDepth - 8;
    // Only counts brackets outside strings and checks no other grammar, so it is meant for a text
    // that has already been refused. The loop needs no recursion and stops at the 505th open
    // level.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Steps over the character after the backslash, so an escaped quote does not end the
            // string and the brackets after it are not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kTooDeep) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::optional<Json> parseJson(std::string_view text) {
    JsonParser parser(text);
    Json out;
    // The first atEnd() does two jobs: it refuses blank text and moves past leading white space,
    // which value() does not do itself. The last one refuses anything after the value, such as "1
    // 2".
    if (parser.atEnd() || !parser.value(out, 0) || !parser.atEnd()) return std::nullopt;
    return out;
}

bool parseRecordArray(std::string_view text, const RecordCallback& onRecord) {
    JsonParser parser(text);
    return parser.at('[') && parser.recordArray(1, onRecord) && parser.atEnd();
}

// The parser starts on an empty text because arrayElement gives it each element in turn. One
// parser serves the whole array so that the key lists survive from element to element.
RecordArrayReader::RecordArrayReader(RecordCallback onRecord)
    : m_onRecord(std::move(onRecord))
    , m_parser(std::make_unique<JsonParser>(std::string_view())) {}

// Defined here because destroying the unique_ptr needs the complete JsonParser, which the header
// only declares.
RecordArrayReader::~RecordArrayReader() = default;

// Final: feed() and finish() return at once in this state. It also replaces m_pending, so run()
// has to return straight after calling it, before using its pointer into those bytes again.
bool RecordArrayReader::fail() {
    m_expect = Expect::failed;
    m_pending = std::string();
    return false;
}

bool RecordArrayReader::feed(std::string_view piece) {
    if (m_expect == Expect::failed) return false;
    m_pending.append(piece);
    run(false);
    return m_expect != Expect::failed;
}

bool RecordArrayReader::finish() {
    if (m_expect == Expect::failed) return false;
    // With `last` set, a scalar reaching the end of the bytes counts as complete and anything else
    // left open is a failure. "[1" therefore reads its 1 and still fails, for want of the closing
    // bracket.
    run(true);
    return m_expect == Expect::done;
}

bool RecordArrayReader::scanElement(bool last) {
    const char* p = m_pending.data();
    const std::size_t n = m_pending.size();
    // Resumes where the previous piece ended, with the depth and string state kept in members, so
    // an element spread over many pieces is looked at only once per byte. This finds just the end
    // of the element; whether it is valid JSON is left to arrayElement.
    std::size_t i = m_scan;
    if (m_kind == ElementKind::scalar) {
        // A number or a literal ends where white space or a separator begins.
        while (i < n && !isJsonSpace(p[i]) && p[i] != ',' && p[i] != ']' && p[i] != '}')
            ++i;
        m_scan = i;
        // Without a following byte the scalar may go on in the next piece: "12" could be the start
        // of 1234. Only at the very end is the text known to be whole.
        return i < n || last;
    }
    for (; i < n; ++i) {
        const char c = p[i];
        if (m_inString) {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
            else
                continue;
            if (!m_inString && m_kind == ElementKind::string) {
                m_scan = i + 1;
                return true;
            }
            continue;
        }
        if (c == '"') {
            m_inString = true;
        } else if (c == '{' || c == '[') {
            ++m_depth;
        } else if (c == '}' || c == ']') {
            // Either closing bracket lowers the count, whichever kind was opened. A mismatch such
            // as "{]" thus ends the element here and is refused by the parser afterwards.
            if (--m_depth == 0) {
                m_scan = i + 1;
                return true;
            }
        }
    }
    m_scan = n;
    return false;
}

void RecordArrayReader::run(bool last) {
    // Taken once for the whole run, which holds because the bytes are changed only just before
    // returning. In the switch, `continue` goes on to the next state, while `break` means the
    // bytes have run out and leaves the loop.
    const char* p = m_pending.data();
    auto skipSpace = [&] {
        while (m_scan < m_pending.size() && isJsonSpace(p[m_scan]))
            ++m_scan;
        return m_scan < m_pending.size();
    };
    for (;;) {
        switch (m_expect) {
        case Expect::open:
            if (!skipSpace()) break;
            if (p[m_scan] != '[') return void(fail());
            ++m_scan;
            m_expect = Expect::firstElement;
            continue;
        case Expect::firstElement:
            if (!skipSpace()) break;
            // Only this state accepts a closing bracket in place of an element, so "[]" is valid.
            // After a comma the state is Expect::element, where ']' is taken as an empty scalar
            // and refused.
            if (p[m_scan] == ']') {
                ++m_scan;
                m_expect = Expect::done;
                continue;
            }
            m_expect = Expect::element;
            continue;
        case Expect::element: {
            if (!skipSpace()) break;
            m_elementStart = m_scan;
            const char c = p[m_scan];
            m_kind = c == '{' || c == '[' ? ElementKind::container
                     : c == '"'           ? ElementKind::string
                                          : ElementKind::scalar;
            m_depth = 0;
            m_inString = false;
            m_escaped = false;
            if (m_kind == ElementKind::container) {
                m_depth = 1;
                ++m_scan;
            } else if (m_kind == ElementKind::string) {
                m_inString = true;
                ++m_scan;
            }
            m_expect = Expect::inElement;
            continue;
        }
        case Expect::inElement: {
            if (!scanElement(last)) {
                if (last) return void(fail());
                // Keep only the element begun so far for the next piece.
                m_pending.erase(0, m_elementStart);
                // The scan position moves back with the erased bytes. After the piece [{"a":1 the
                // kept text is {"a":1 with m_scan at 6, so the next piece continues exactly behind
                // the 1.
                m_scan -= m_elementStart;
                m_elementStart = 0;
                return;
            }
            const std::string_view element(p + m_elementStart, m_scan - m_elementStart);
            // Must come before front(): a missing element, as in "[,", gives an empty view, and
            // arrayElement refuses that. Only elements that proved valid are counted as skipped.
            if (!m_parser->arrayElement(element, m_onRecord)) return void(fail());
            if (element.front() != '{') ++m_skipped;
            m_expect = Expect::afterElement;
            continue;
        }
        case Expect::afterElement:
            if (!skipSpace()) break;
            if (p[m_scan] == ',') {
                ++m_scan;
                m_expect = Expect::element;
                continue;
            }
            if (p[m_scan] != ']') return void(fail());
            ++m_scan;
            m_expect = Expect::done;
            continue;
        case Expect::done:
            // White space may follow the array in this or later pieces. Any other byte turns a
            // finished array into a failure.
            if (skipSpace()) return void(fail());
            break;
        case Expect::failed:
            return;
        }
        break;
    }
    // Out of bytes between elements, where nothing needs keeping.
    if (last && m_expect != Expect::done) {
        fail();
        return;
    }
    // Reached when the last skipSpace() ran to the end, so every byte has been used. Clearing
    // keeps the memory held between pieces to the size of an unfinished element.
    m_pending.clear();
    m_scan = 0;
}

bool streamObject(std::string_view text, const MemberCallback& onMember) {
    JsonParser parser(text);
    return parser.at('{') && parser.streamMembers(1, onMember) && parser.atEnd();
}

Value toValue(Json&& json) {
    // The visitor sees the member held inside `json`, but arrays and objects are encoded from
    // `json` itself, since encodeJson takes the whole value. Scalars are moved out, which leaves
    // the source string unspecified.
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
    // Every member goes into the map, "id" included; setting the id apart is done only by the
    // record array readers. The members' values are moved from, so the object should not be read
    // afterwards.
    map.reserve(object.size());
    for (auto& m : object)
        map.set(m.first, toValue(std::move(m.second)));
    return map;
}

} // namespace tallivant
