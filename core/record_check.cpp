/*
 * Turns a record about to be stored into either a refusal message or an empty result, rewriting
 * choice values to the option's own text on the way. The tests on the record alone run first and
 * stop at the first refusal; uniqueness comes last because its keys are built from the rewritten
 * values. Uniqueness has two routes over the same key function: a scan of the table for a single
 * check, and an index for runs of writes. The indexed route trusts no hit until the named record
 * has been read again, so its caller reports each write through `stored`.
 */
#include "record_check.h"

#include "format.h"
#include "text.h"

#include <algorithm>

namespace tallivant {

namespace {

// Compares directly because std::isdigit is undefined for negative values, which UTF-8 bytes
// become where char is signed.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// One line of text: what a text box of one line holds.
bool isOneLineKind(FieldType t) {
    return t == FieldType::text || t == FieldType::phone || t == FieldType::email || t == FieldType::choice;
}

// The fields' values joined into one key, or nothing when one of them is empty.
std::optional<std::string> uniqueKey(const UniqueRule& rule, const Record& record) {
    // The separator after each field keeps different splits apart: "ab" with "c" and "a" with "bc"
    // would otherwise both give "abc".
    std::string key;
    for (const std::string& field : rule.fields) {
        std::string text = valueText(record.get(field));
        // A blank field takes the record out of the rule, so two records that both lack a value do
        // not clash. Trimming serves only this test; the key takes the text with its spaces.
        if (trim(text).empty()) return std::nullopt;
        key += text;
        key += '\x1f';
    }
    return key;
}

// The rule's message can name its own fields as placeholders, since each field key is passed along
// with the value as it is displayed.
std::string uniqueRefusal(const UniqueRule& rule, const Record& record, const RecordStore& store,
                          const Translator& tr) {
    TextValues values;
    for (const std::string& field : rule.fields)
        values.emplace_back(field, displayValue(store, record, field, tr));
    return tr(rule.message, values);
}

// The checks that look at the record alone (and the table's rule); the unique rules come after.
CheckResult checkFields(const TableDef& table, Record& record, const RecordStore& store, const Translator& tr,
                        const CheckOptions& options) {
    CheckResult result;
    auto refuse = [&](const char* text, const FieldDef& field) {
        result.refusal = tr(text, {{"field", tr(field.label)}});
        return result;
    };
    // Required fields have a loop of their own, so a missing value is reported before a malformed
    // one, whatever the field order. It also covers values already stored, which the next loop
    // skips.
    for (const FieldDef& field : table.fields) {
        if (field.required && trim(record.text(field.key)).empty())
            return refuse(uiText("{field} is required."), field);
    }
    // A value the record already holds is what an earlier version, an import or another device
    // stored, not what the person wrote: it stays as it is (shown as it is) while the rest is edited.
    const Record* stored = store.find(table.key, record.id);
    for (const FieldDef& field : table.fields) {
        const Value* value = record.values.find(field.key);
        // Absence was settled by the loop above; an optional field without a value has nothing to
        // test.
        if (!value || isNone(*value)) continue;
        if (stored && stored->get(field.key) == *value) continue;
        const auto* text = std::get_if<std::string>(value);
        if (field.type == FieldType::choice && text) {
            // Only the comparison uses the trimmed, lowered form. With an option "Open", the input
            // " open " matches and is stored as "Open".
            const std::string_view given = trim(*text);
            const std::string lowered = lowerText(given);
            auto option = std::find_if(field.options.begin(), field.options.end(),
                                       [&](const std::string& o) { return lowerText(o) == lowered; });
            if (option != field.options.end()) {
                if (*text != *option) record.values.set(field.key, *option);
            } else if (given.empty()) {
                // Spaces alone count as no choice and become an empty string. An option that is
                // itself blank would have matched before this.
                record.values.set(field.key, std::string());
            } else if (options.keepUnknownChoices) {
                // Only the flag is set here: the tests below and the table's own rule still apply
                // to the kept value.
                result.keptUnknownChoice = true;
            } else {
                std::string list;
                for (const std::string& o : field.options)
                    list += (list.empty() ? "" : ", ") + tr(o);
                result.refusal =
                    tr("{field}: choose one of {options}.", {{"field", tr(field.label)}, {"options", list}});
                return result;
            }
        }
        // Choices are one-line texts too, so an unknown choice kept by an import can still be
        // refused here.
        if (text && isOneLineKind(field.type) && hasControlCharacters(*text))
            return refuse(uiText("{field}: remove the invisible control characters from the text."), field);
        // Goes through valueText, so a value that is not a string is judged by its text form. A
        // blank one passes, as the required test has already had its say.
        if (field.clockTime) {
            const std::string shown = valueText(*value);
            if (!trim(shown).empty() && !isClockTime(trim(shown)))
                return refuse(uiText("{field}: enter a 24-hour time such as 09:00 or 18:30."), field);
        }
        // A value equal to the minimum passes. A minimum of zero has its own wording, and other
        // bounds are named in the message.
        if (field.minimum && isNumber(*value) && readNumber(*value) < *field.minimum) {
            if (*field.minimum == 0) return refuse(uiText("{field} cannot be negative."), field);
            result.refusal = tr("{field} cannot be below {n}.",
                                {{"field", tr(field.label)}, {"n", formatPlainNumber(*field.minimum)}});
            return result;
        }
    }
    // Runs once the field tests have passed, so the table's rule sees choice values already
    // rewritten.
    if (table.validate) {
        if (auto message = table.validate(record, store)) result.refusal = tr(*message);
    }
    // The guard compares the stored record, null when the store has none under this id, with the
    // new one. It is skipped when the table's rule has already refused.
    if (!result.refusal && table.guard) {
        if (auto refusal = table.guard(store.find(table.key, record.id), &record, store))
            result.refusal = tr(refusal->text, refusal->values);
    }
    return result;
}

} // namespace

// Counts the leading digits, then requires exactly three more characters. "9:05" has one hour
// digit and length 4 and passes; "24:00" has the right shape but fails the range test.
bool isClockTime(std::string_view s) {
    std::size_t hourDigits = 0;
    while (hourDigits < s.size() && isDigit(s[hourDigits]))
        ++hourDigits;
    // Must come before the lines below, which index up to hourDigits + 2 and rely on this length.
    if (hourDigits < 1 || hourDigits > 2 || s.size() != hourDigits + 3) return false;
    if (s[hourDigits] != ':' && s[hourDigits] != '.') return false;
    if (!isDigit(s[hourDigits + 1]) || !isDigit(s[hourDigits + 2])) return false;
    const int hours = hourDigits == 1 ? s[0] - '0' : (s[0] - '0') * 10 + (s[1] - '0');
    const int minutes = (s[hourDigits + 1] - '0') * 10 + (s[hourDigits + 2] - '0');
    return hours <= 23 && minutes <= 59;
}

// Looks for byte patterns without decoding. In UTF-8, C2 and E2 occur only as lead bytes, so a
// match cannot begin inside another character. The length tests keep a sequence cut off at the end
// from being read past it.
bool hasControlCharacters(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) return true;
        // C1 controls are U+0080-U+009F: C2 80 to C2 9F.
        if (b == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
        // U+202A-U+202E: E2 80 AA to E2 80 AE; U+2066-U+2069: E2 81 A6 to E2 81 A9.
        if (b == 0xE2 && i + 2 < text.size()) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            const auto third = static_cast<unsigned char>(text[i + 2]);
            if (second == 0x80 && third >= 0xAA && third <= 0xAE) return true;
            if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return true;
        }
    }
    return false;
}

CheckResult checkRecord(const TableDef& table, Record& record, const RecordStore& store, const Translator& tr,
                        const CheckOptions& options) {
    // Must precede the unique rules: it rewrites choice values in `record`, and the keys are made
    // from those.
    CheckResult result = checkFields(table, record, store, tr, options);
    if (result.refusal) return result;
    for (const UniqueRule& rule : table.unique) {
        const std::optional<std::string> key = uniqueKey(rule, record);
        if (!key) continue;
        for (const Record& other : store.table(table.key)) {
            // The record's own stored copy is no clash. A record with a blank field in the rule
            // yields no key, which compares unequal to the one sought.
            if (other.id == record.id || uniqueKey(rule, other) != key) continue;
            result.refusal = uniqueRefusal(rule, record, store, tr);
            return result;
        }
    }
    return result;
}

CheckResult RecordChecker::check(const TableDef& table, Record& record, const Translator& tr,
                                 const CheckOptions& options) {
    CheckResult result = checkFields(table, record, *m_store, tr, options);
    if (result.refusal) return result;
    for (std::size_t r = 0; r < table.unique.size(); ++r) {
        const UniqueRule& rule = table.unique[r];
        const std::optional<std::string> key = uniqueKey(rule, record);
        if (!key) continue;
        Index& found = index(table, r);
        // The first pass uses the index as it stands. If its hit proves out of date, the index is
        // remade, and the second pass then meets an entry taken from the current table.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto hit = found.ids.find(*key);
            if (hit == found.ids.end() || hit->second == record.id) break;
            const Record* other = m_store->find(table.key, hit->second);
            if (other && uniqueKey(rule, *other) == key) {
                result.refusal = uniqueRefusal(rule, record, *m_store, tr);
                return result;
            }
            // The record the index names has changed or gone since: ask the table itself.
            rebuild(found, table, r);
        }
    }
    return result;
}

// Call after the record is in the store. The entry for its former key stays behind: when a record
// moves from "A" to "B", "A" still names it until `check` meets that entry, sees the key differ
// and rebuilds.
void RecordChecker::stored(const TableDef& table, const Record& record) {
    for (std::size_t r = 0; r < table.unique.size(); ++r) {
        auto it = m_indexes.find(table.key + '\x1f' + std::to_string(r));
        if (it == m_indexes.end()) continue; // made from the table when first needed
        if (auto key = uniqueKey(table.unique[r], record)) it->second.ids[*key] = record.id;
    }
}

// The separator and rule number give each rule of a table its own index. Only a newly created one
// is filled here.
RecordChecker::Index& RecordChecker::index(const TableDef& table, std::size_t rule) {
    auto [it, added] = m_indexes.try_emplace(table.key + '\x1f' + std::to_string(rule));
    if (added) rebuild(it->second, table, rule);
    return it->second;
}

void RecordChecker::rebuild(Index& index, const TableDef& table, std::size_t rule) {
    index.ids.clear();
    // emplace keeps the first holder in table order when stored records already share a key;
    // records with a blank field are left out.
    for (const Record& record : m_store->table(table.key))
        if (auto key = uniqueKey(table.unique[rule], record)) index.ids.emplace(*key, record.id);
}

} // namespace tallivant
