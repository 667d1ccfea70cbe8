#pragma once

#include "text.h"
#include "value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallivant {

// A parsed JSON document. Objects keep their member order, numbers keep integer versus double.
struct Json {
    using Array = std::vector<Json>;
    using Object = std::vector<std::pair<std::string, Json>>;

    std::variant<std::monostate, bool, std::int64_t, double, std::string, Array, Object> data;

    bool isObject() const { return std::holds_alternative<Object>(data); }
    bool isArray() const { return std::holds_alternative<Array>(data); }
    bool isString() const { return std::holds_alternative<std::string>(data); }
    bool isNumber() const { return std::holds_alternative<std::int64_t>(data) || std::holds_alternative<double>(data); }
    const Object& object() const { return std::get<Object>(data); }
    Object& object() { return std::get<Object>(data); }
    const Array& array() const { return std::get<Array>(data); }
    Array& array() { return std::get<Array>(data); }
    // The member `key` of an object, or nullptr (also when this is not an object).
    const Json* member(std::string_view key) const;
#if defined(__clang__) && defined(__GLIBCXX__)
    // Clang (the fuzz build) with libstdc++ defines the implicit destructor while
    // std::pair<std::string, Json> is still being instantiated and refuses the incomplete pair; a
    // destructor defined after the class breaks that cycle. Moves become copies there, nothing else.
    ~Json();
#endif
};
#if defined(__clang__) && defined(__GLIBCXX__)
inline Json::~Json() = default;
#endif

// Strict JSON (RFC 8259) over UTF-8 text. Gives nothing for anything that is not exactly one JSON
// value, for invalid UTF-8 inside strings, and for nesting deeper than 512 levels.
std::optional<Json> parseJson(std::string_view text);
// True when the text's arrays and objects nest past what the readers take (512 levels): why a
// text that may otherwise be valid was refused, so that the refusal can say so.
bool jsonNestedTooDeeply(std::string_view text);

// What receives the records read from an array: each object element's "id" member (nullptr when it
// has none) and its other members as values, nested ones as their JSON text.
using RecordCallback = std::function<void(Value* id, RecordMap&& values)>;

// Reads a JSON array of objects straight into records, without building a document first (big
// tables load several times faster this way). Against nlohmann/json's SAX reader building the same
// records (bench/core_choices_bench, CPU time, the 8.5 MB and 34 MB attendance documents): 22 / 87
// ms against 88 / 235 ms. Elements that are not objects are skipped. Gives
// false, having perhaps called `onRecord` already, when the text is not valid JSON or not an array.
bool parseRecordArray(std::string_view text, const RecordCallback& onRecord);

class JsonParser;

// parseRecordArray fed piece by piece, so that a big table is never held whole: the same records
// in the same order and the same verdict, wherever the pieces are cut. Only the element being
// read is kept between pieces.
class RecordArrayReader {
public:
    explicit RecordArrayReader(RecordCallback onRecord);
    ~RecordArrayReader();
    RecordArrayReader(const RecordArrayReader&) = delete;
    RecordArrayReader& operator=(const RecordArrayReader&) = delete;

    // False as soon as the text is known not to be a valid array; later pieces are then ignored.
    bool feed(std::string_view piece);
    // After the last piece: true when everything fed was exactly one valid array.
    bool finish();
    // How many elements were not objects (and so not records) and were passed over.
    std::size_t skipped() const { return m_skipped; }

private:
    enum class Expect { open, firstElement, element, inElement, afterElement, done, failed };
    enum class ElementKind { container, string, scalar };

    RecordCallback m_onRecord;
    std::unique_ptr<JsonParser> m_parser; // keeps the key lists shared from record to record
    std::string m_pending;                // the bytes not yet consumed
    std::size_t m_scan = 0;               // how far m_pending has been looked at
    std::size_t m_elementStart = 0;
    Expect m_expect = Expect::open;
    ElementKind m_kind = ElementKind::scalar;
    int m_depth = 0;
    std::size_t m_skipped = 0;
    bool m_inString = false;
    bool m_escaped = false;

    void run(bool last);
    // Moves m_scan to the end of the element being read; false when it goes on past the bytes.
    bool scanElement(bool last);
    bool fail();
};

class JsonValueReader;
// Called for each member of a streamed object, in order; returning false ends the stream.
using MemberCallback = std::function<bool(std::string_view key, JsonValueReader& value)>;

// A value inside a streamed object, open only during the member callback that receives it. The
// callback may consume it with exactly one of value(), records() or members(); a value it leaves
// alone is parsed and dropped. A call for another kind of value gives nothing and consumes nothing.
class JsonValueReader {
public:
    enum class Kind { object, array, string, number, boolean, null };

    JsonValueReader(const JsonValueReader&) = delete;
    JsonValueReader& operator=(const JsonValueReader&) = delete;

    // Of the value about to be read, from its first character.
    Kind kind() const { return m_kind; }
    // The value as a tree; nothing when it is not valid JSON (or was consumed already).
    std::optional<Json> value();
    // An array: each object element as parseRecordArray gives it, other elements skipped. False
    // when not an array or invalid.
    bool records(const RecordCallback& onRecord);
    // An object, streamed member by member. False when not an object, when invalid, or when a
    // callback returned false: a false from any callback, however deep, ends the whole stream.
    bool members(const MemberCallback& onMember);

private:
    friend class JsonParser;
    JsonValueReader(JsonParser& parser, int depth, Kind kind)
        : m_parser(&parser)
        , m_depth(depth)
        , m_kind(kind) {}

    JsonParser* m_parser;
    int m_depth; // nesting depth of the object that holds this value
    Kind m_kind;
    bool m_consumed = false;
};

// Streams the members of the object that the whole text is, so that a big document (a backup) can
// be taken in piece by piece without building its whole tree. The grammar is parseJson's. False
// when the text is not exactly one valid JSON object (then callbacks may already have run), or when
// a callback returned false.
bool streamObject(std::string_view text, const MemberCallback& onMember);

// A JSON value as a record value: scalars move over, arrays and objects become their compact JSON
// text so that nothing a foreign writer put there is lost.
Value toValue(Json&& json);
Value toValue(const Json& json);
// A JSON object as an ordered map of values (see toValue for nested members).
RecordMap toRecordMap(Json::Object&& object);

// Compact encoding: no white space, UTF-8 kept, control characters escaped, a whole double written
// with ".0" (15000.0), an integer without. Non-finite doubles, which JSON cannot hold, become null.
// Text (values, keys, ids) that is not well-formed UTF-8 is refused rather than written: these
// throw std::invalid_argument("text that is not valid UTF-8") and leave `out` as it was.
void appendJson(std::string& out, const Value& v);
void appendJsonString(std::string& out, std::string_view s);
void appendJson(std::string& out, const Json& json);
std::string encodeJson(const Json& json);
std::string encodeObject(const RecordMap& map);
// The stored form of a record: "id" first, then the values in their order.
void appendRecordObject(std::string& out, std::string_view id, const RecordMap& values);

// appendRecordObject for many records in a row (a table's document): the keys of a key list that
// records share are written out once, and each record is laid out in a buffer of its own before
// it is appended, so a refused text leaves `out` as it was.
class RecordWriter {
public:
    void append(std::string& out, std::string_view id, const RecordMap& values);

private:
    // ',"key":' for each key of a key list seen lately.
    const std::vector<std::string>& keyTexts(const RecordMap& values);
    std::vector<std::pair<const RecordMap::Keys*, std::vector<std::string>>> m_keyTexts;
    std::string m_buffer;
};

// The shortest decimal text that reads back to the same double, laid out as ECMAScript's
// Number::toString does (1e+21, 1.5e-7, 0.000001), with ".0" added to whole values written
// without exponent (15000.0, -0.0). Not for NaN or infinities.
std::string formatDouble(double d);

} // namespace tallivant
