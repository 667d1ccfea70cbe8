#pragma once

#include <array>
#include <string_view>

namespace tallivant::l10n {

// One language the interface is offered in.
struct LanguageInfo {
    std::string_view code;       // two-letter ISO 639-1 code
    std::string_view nativeName; // the language's own name in its own script, as pickers show it
    bool rightToLeft = false;
};

// Every language of the interface, in the order every picker shows them; English comes first and
// stands in for any code not in the list.
extern const std::array<LanguageInfo, 17> kLanguages;

// The entry for `code`, or English when the list has no such code.
const LanguageInfo& findLanguage(std::string_view code);

} // namespace tallivant::l10n
