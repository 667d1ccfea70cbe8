#pragma once

#include "core/controller.h"

#include <string>
#include <vector>

namespace tallivant::cli {

// What the record form would hand back for `fields` when opened with `initial` and given the typed
// KEY=VALUE pairs: every field, text kinds trimmed, numeric kinds read leniently (0 when empty),
// dates, choices, references and toggles as chosen (none when unset).
RecordMap collectFormValues(const AppController& c, const std::vector<FieldDef>& fields, const RecordMap& initial,
                            const std::vector<std::string>& typed);

} // namespace tallivant::cli
