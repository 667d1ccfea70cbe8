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
};

// Strict JSON (RFC 8259) over UTF-8 text. Gives nothing for anything that is not exactly one JSON
// value, for invalid UTF-8 inside strings, and for nesting deeper than 512 levels.
std::optional<Json> parseJson(std::string_view text);

// Reads a JSON array of objects straight into records, without building a document first (big
// tables load several times faster this way). For each object element, `onRecord` receives its
// "id" member (nullptr when it has none) and its other members as values, nested ones as their JSON
// text; other elements are skipped. Gives false, having perhaps called `onRecord` already, when the
// text is not valid JSON or not an array.
bool parseRecordArray(std::string_view text, const std::function<void(Value* id, RecordMap&& values)>& onRecord);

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

// The shortest decimal text that reads back to the same double, laid out as ECMAScript's
// Number::toString does (1e+21, 1.5e-7, 0.000001), with ".0" added to whole values written
// without exponent (15000.0, -0.0). Not for NaN or infinities.
std::string formatDouble(double d);

} // namespace tallivant
