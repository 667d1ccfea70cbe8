#include "form_values.h"

#include "cli.h"
#include "core/errors.h"
#include "core/translate.h"

#include <cmath>

namespace tallivant::cli {

namespace {

// The text an editor starts with: none is empty, a whole number has no decimals.
std::string editorText(const Value& v) {
    if (const auto* d = std::get_if<double>(&v); d && std::isfinite(*d) && *d == std::floor(*d) && std::fabs(*d) < 1e15)
        return std::to_string(static_cast<long long>(*d));
    return valueText(v);
}

} // namespace

RecordMap collectFormValues(const AppController& c, const std::vector<FieldDef>& fields, const RecordMap& initial,
                            const std::vector<std::string>& typed) {
    RecordMap given = readAssignments(c, fields, typed);
    RecordMap out;
    for (const FieldDef& field : fields) {
        if (const Value* v = given.find(field.key)) {
            out.set(field.key, *v);
            continue;
        }
        const Value& start = entry(initial, field.key);
        if (isNumericKind(field.type)) {
            std::string text(trim(editorText(start)));
            double n = text.empty() ? 0.0 : parseNumber(text);
            if (std::isnan(n)) throw UserError(translate(field.label) + ": " + translate("Enter a number"));
            out.set(field.key, n);
        } else if (isTextKind(field.type)) {
            out.set(field.key, std::string(trim(editorText(start))));
        } else {
            out.set(field.key, start);
        }
    }
    return out;
}

} // namespace tallivant::cli
