/*
 * Takes the preferred languages from the process's own environment variables.
 */
#include "system_language.h"

#include <cstdlib>

namespace tallivant::l10n {

std::vector<std::string> systemPreferredLanguages() {
    return preferredLanguagesFromEnvironment([](const char* name) { return std::getenv(name); });
}

} // namespace tallivant::l10n
