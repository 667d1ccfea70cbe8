#pragma once

#include "core/schema.h"

#include <string>
#include <vector>

namespace tallivant::tools {

// Every English text of a declaration that the window shows through the translator: table, field,
// figure, action, document, card, list and report labels, field hints and options, report and
// detail table headers and totals labels, the badges of the sample records, and the titles,
// fields and submit labels of the forms that record actions open. Headers, badges and forms exist
// only once their callables run, so they are run: on the declaration's sample data, actions
// against a read-only controller whose form prompt writes down what it was asked to show and then
// leaves the form. Badges that no sample record earns are found in the sources instead.
// Texts without a letter (a hint such as "09:00") have nothing to translate and are left out.
// In first-seen order, each once.
std::vector<std::string> declarationTexts(const AppDefinition& app);

} // namespace tallivant::tools
