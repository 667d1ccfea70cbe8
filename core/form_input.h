#pragma once

#include "record_store.h"
#include "schema.h"
#include "translate.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallivant {

// The text a text box starts with for a stored value: none is empty, a whole number has no
// decimals (150, not 150.0), anything else its text.
std::string editorText(const Value& v);

// True when typed text is a number as a person writes one: digits with "," and "." and a sign or
// brackets, and at most a currency text before or after it ("Rs. 1,500", "65,000 PKR", "1,500/-").
// Letters inside or right after the digits ("1e15", "12 abc 34", "65k") are no number: reading
// them leniently would store another amount than the one meant.
bool isTypedNumber(std::string_view text);

// Typed text read into the value a field stores, the same way wherever text is typed (the record
// form, the command-line tool, import): text kinds trimmed; numeric kinds through parseNumber (0
// when empty); dates as YYYY-MM-DD; choices by their exact option text; references by the id of a
// stored record or the number shown on it; toggles yes/no (true/false, on/off, 1/0); empty is none for the last four.
// Text that is not UTF-8 and every other bad input throws UserError naming the field, its label
// through `tr`.
Value readTypedValue(const RecordStore& store, const FieldDef& field, std::string_view typed, const Translator& tr);

// What a form over `fields` hands back when opened with `initial` and given the typed texts for
// some of its fields: every field, typed ones read as above, the others from `initial` the way
// their editors show and return them.
RecordMap formValues(const RecordStore& store, const std::vector<FieldDef>& fields, const RecordMap& initial,
                     const std::vector<std::pair<std::string, std::string>>& typed, const Translator& tr);

} // namespace tallivant
