#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tallivant::l10n {

// The language part of a locale or language tag, lower-case, with the retired codes "in" and "iw"
// given as "id" and "he": "pt_BR.UTF-8" and "pt-BR" give "pt", "IN" gives "id".
std::string canonicalLanguage(std::string_view tag);

// The code of the first of the user's preferred languages (in their order) that the interface is
// offered in; "en" when none is.
std::string systemLanguage(const std::vector<std::string>& preferred);

// The preferred languages a POSIX system gives a program: the colon-separated list in LANGUAGE,
// then the locale of LC_ALL, else LC_MESSAGES, else LANG. `getenv` reads one variable (nullptr
// when it is not set).
std::vector<std::string> preferredLanguagesFromEnvironment(const std::function<const char*(const char*)>& getenv);

// The operating system's own list of the user's preferred interface languages, best first; empty
// when it gives none. Defined once per OS.
std::vector<std::string> systemPreferredLanguages();

} // namespace tallivant::l10n
