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
    double n = parseNumber(std::string(text));
    if (std::isnan(n)) throw UserError(tr("{field}: Enter a number", {{"field", tr(field.label)}}));
    return n;
}

} // namespace

std::string editorText(const Value& v) {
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
    if (isNumericKind(field.type)) return readAmount(field, text, tr);
    if (isTextKind(field.type)) return text;
    if (text.empty()) return std::monostate{};
    switch (field.type) {
    case FieldType::date: {
        auto date = readDate(std::string_view(text));
        if (!date || text.size() != 10)
            throw UserError(tr("{field}: enter the date as YYYY-MM-DD.", {{"field", label}}));
        return dateText(*date);
    }
    case FieldType::choice:
        if (std::find(field.options.begin(), field.options.end(), text) == field.options.end()) {
            std::string list;
            for (const auto& o : field.options)
                list += (list.empty() ? "" : ", ") + o;
            throw UserError(tr("{field}: choose one of {options}.", {{"field", label}, {"options", list}}));
        }
        return text;
    case FieldType::ref: {
        const TableDef& target = tableByKey(store.definition(), field.refTable.value_or(""));
        if (!store.find(target.key, text))
            throw UserError(tr("{field}: there is no {what} with the id {id}.",
                               {{"field", label}, {"what", tr.noun(target.singularLabel)}, {"id", text}}));
        return text;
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
        auto given = std::find_if(typed.rbegin(), typed.rend(), [&](const auto& t) { return t.first == field.key; });
        if (given != typed.rend()) {
            out.set(field.key, readTypedValue(store, field, given->second, tr));
            continue;
        }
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
