/*
 * Reads typed text into the values fields store, and gives the text an editor starts with.
 * readTypedValue checks the encoding, trims, then branches on the field's type; formValues uses it
 * for typed fields and sends untouched numeric and text fields through their editor text, so both
 * end in the same form. Numbers pass isTypedNumber before the lenient parseNumber sees them. Bad
 * input leaves as a UserError whose message is already translated.
 */
#include "form_input.h"

#include "errors.h"
#include "format.h"
#include "text.h"
#include "translate.h"

#include <algorithm>
#include <cmath>

namespace tallivant {

namespace {

double readAmount(const FieldDef& field, std::string_view text, const Translator& tr) {
    if (text.empty()) return 0.0;
    // The strict check comes first because parseNumber skips letters: it would read "12abc" as 12
    // and "1e15" as 115.
    double n = isTypedNumber(text) ? parseNumber(std::string(text)) : std::nan("");
    if (std::isnan(n)) throw UserError(tr("{field}: enter a number such as 65,000", {{"field", tr(field.label)}}));
    return n;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Currency text: two or more letters ("Rs", "PKR"), a symbol outside ASCII ("₨", "€") or "$",
// with an optional closing dot.
std::size_t currencyLength(std::string_view t) {
    std::size_t i = 0, letters = 0;
    bool other = false;
    while (i < t.size()) {
        const auto b = static_cast<unsigned char>(t[i]);
        if (isAsciiLetter(t[i]))
            ++letters;
        else if (b >= 0x80 || t[i] == '$')
            other = true;
        else
            break;
        ++i;
    }
    // A single letter is no currency, so "k" gives 0 while "Rs." gives 3, its dot included.
    if (letters < 2 && !other) return 0;
    if (i < t.size() && t[i] == '.') ++i;
    return i;
}

} // namespace

bool isTypedNumber(std::string_view input) {
    std::string_view t = trim(input);
    if (t.ends_with("/-")) t = trim(t.substr(0, t.size() - 2));
    // Brackets are taken off both before and after the leading currency, since it may stand inside
    // them, "(Rs. 300)", or in front, "Rs.(300)".
    if (t.starts_with('(') && t.ends_with(')')) t = trim(t.substr(1, t.size() - 2));
    t = trim(t.substr(currencyLength(t)));
    if (t.starts_with('(') && t.ends_with(')')) t = trim(t.substr(1, t.size() - 2));
    // A currency text after the number stands apart from it ("65,000 PKR"); letters right after
    // the digits ("65k", "12abc") are a typing slip, not a currency.
    std::size_t end = t.size();
    // Walks back over everything that could be a trailing currency. For "65,000 PKR" it stops
    // after the space, leaving "PKR" as the tail; for "1500." the tail is just the point, which is
    // then given back to the number.
    while (end > 0 && (isAsciiLetter(t[end - 1]) || static_cast<unsigned char>(t[end - 1]) >= 0x80 ||
                       t[end - 1] == '$' || t[end - 1] == '.'))
        --end;
    if (end < t.size()) {
        std::string_view tail = t.substr(end);
        if (tail.starts_with('.')) tail.remove_prefix(1), ++end; // the decimal point stays with the number
        const bool apart = end > 0 && (t[end - 1] == ' ' || t[end - 1] == '\t');
        const bool symbol = !tail.empty() && !isAsciiLetter(tail.front());
        // The whole tail must be currency text. "65PKR" fails because letters need a space before
        // them, "65€" passes because a symbol does not, and "65 k" fails because one letter is no
        // currency.
        if (!tail.empty() && (currencyLength(tail) != tail.size() || (!apart && !symbol))) return false;
        t = trim(t.substr(0, end));
    }
    bool digit = false;
    for (char c : t) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != ',' && c != '.' && c != '+' && c != '-' && c != ' ')
            return false;
    }
    // Only the characters are checked here, not their arrangement: "1-2" passes, and readAmount
    // refuses it when parseNumber gives NaN.
    return digit;
}

std::string editorText(const Value& v) {
    // Below 1e15 a whole double converts to long long exactly. Larger values, fractions,
    // infinities and NaN keep the text valueText gives them.
    if (const auto* d = std::get_if<double>(&v); d && std::isfinite(*d) && *d == std::floor(*d) && std::fabs(*d) < 1e15)
        return std::to_string(static_cast<long long>(*d));
    return valueText(v);
}

Value readTypedValue(const RecordStore& store, const FieldDef& field, std::string_view typed, const Translator& tr) {
    const std::string label = tr(field.label);
    // Such bytes would make the document unreadable the next time it is loaded.
    if (!isValidUtf8(typed))
        throw UserError(tr("{field}: the value is not valid UTF-8 text. Nothing was changed.", {{"field", label}}));
    const std::string text(trim(typed));
    // These two kinds return before the test for empty text, so an empty amount is stored as 0 and
    // an empty text as "", not as none.
    if (isNumericKind(field.type)) return readAmount(field, text, tr);
    if (isTextKind(field.type)) return text;
    if (text.empty()) return std::monostate{};
    switch (field.type) {
    case FieldType::date: {
        auto date = readDate(std::string_view(text));
        // The length is tested as well, so a date that readDate accepts in another length is still
        // refused.
        if (!date || text.size() != 10)
            throw UserError(tr("{field}: enter the date as YYYY-MM-DD.", {{"field", label}}));
        return dateText(*date);
    }
    case FieldType::choice: {
        // "active" is the option "Active": stored as the option's own text, which is what the
        // rules compare with.
        auto option = std::find_if(field.options.begin(), field.options.end(),
                                   [&](const std::string& o) { return lowerText(o) == lowerText(text); });
        if (option == field.options.end()) {
            std::string list;
            for (const auto& o : field.options)
                list += (list.empty() ? "" : ", ") + o;
            throw UserError(tr("{field}: choose one of {options}.", {{"field", label}, {"options", list}}));
        }
        return *option;
    }
    case FieldType::ref: {
        const TableDef& target = tableByKey(store.definition(), field.refTable.value_or(""));
        // An id match wins over a shown number, so the numbers are searched only when no record
        // has this id.
        if (store.find(target.key, text)) return text;
        // People know a record by the number shown on it (EMP-0001), not by its internal id. A
        // number two records share names neither.
        if (target.numberPrefix) {
            const Record* found = nullptr;
            int matches = 0;
            // The whole table is walked rather than stopping at the first match, because a second
            // match makes the number ambiguous.
            for (const Record& r : store.table(target.key))
                if (r.text("number") == text) found = &r, ++matches;
            if (matches == 1) return found->id;
        }
        throw UserError(tr("{field}: there is no {what} with the id {id}.",
                           {{"field", label}, {"what", tr.noun(target.singularLabel)}, {"id", text}}));
    }
    case FieldType::toggle: {
        std::string v = lowerText(text);
        if (v == "yes" || v == "true" || v == "on" || v == "1") return true;
        if (v == "no" || v == "false" || v == "off" || v == "0") return false;
        throw UserError(tr("{field}: answer yes or no.", {{"field", label}}));
    }
    default:
        return text;
    }
}

RecordMap formValues(const RecordStore& store, const std::vector<FieldDef>& fields, const RecordMap& initial,
                     const std::vector<std::pair<std::string, std::string>>& typed, const Translator& tr) {
    RecordMap out;
    for (const FieldDef& field : fields) {
        // Searched from the end, so the last text wins when a field was typed more than once.
        auto given = std::find_if(typed.rbegin(), typed.rend(), [&](const auto& t) { return t.first == field.key; });
        if (given != typed.rend()) {
            out.set(field.key, readTypedValue(store, field, given->second, tr));
            continue;
        }
        // Fields nobody typed in. A numeric one without a value comes out as 0, and one holding
        // text that is no number throws just as typed text would; the remaining types are copied
        // unchanged.
        const Value& start = entry(initial, field.key);
        if (isNumericKind(field.type))
            out.set(field.key, readAmount(field, trim(editorText(start)), tr));
        else if (isTextKind(field.type))
            out.set(field.key, std::string(trim(editorText(start))));
        else
            out.set(field.key, start);
    }
    return out;
}

} // namespace tallivant
