/*
 * Splits typed KEY=VALUE texts, checks each key against the fields, and leaves reading the values
 * to formValues.
 */
#include "form_values.h"

#include "cli.h"
#include "core/form_input.h"

#include <algorithm>

namespace tallivant::cli {

RecordMap collectFormValues(const AppController& c, const std::vector<FieldDef>& fields, const RecordMap& initial,
                            const std::vector<std::string>& typed) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const std::string& pair : typed) {
        // The first "=" splits, so a value may hold more of them: "note=a=b" sets note to "a=b".
        // "note=" passes on an empty text, while "=b" has no key and is refused.
        std::size_t eq = pair.find('=');
        if (eq == std::string::npos || eq == 0) throw UsageError("expected KEY=VALUE, got '" + pair + "'");
        std::string key = pair.substr(0, eq);
        if (std::none_of(fields.begin(), fields.end(), [&](const FieldDef& f) { return f.key == key; })) {
            std::string known;
            for (const auto& f : fields)
                known += (known.empty() ? "" : ", ") + f.key;
            throw UsageError("unknown field '" + key + "' (fields: " + known + ")");
        }
        texts.emplace_back(std::move(key), pair.substr(eq + 1));
    }
    return formValues(c.store(), fields, initial, texts, c.translator());
}

} // namespace tallivant::cli
