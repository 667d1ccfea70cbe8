/*
 * Turns the system's language settings into a code the interface offers. The environment gives an
 * ordered list of tags, each is cut down to its bare language code, and the first one found in
 * kLanguages wins, with English when none is.
 */
#include "system_language.h"

#include "core/text.h"
#include "languages.h"

namespace tallivant::l10n {

// "pt_BR.UTF-8" becomes "pt"; the older codes "in" and "iw" become "id" and "he".
std::string canonicalLanguage(std::string_view tag) {
    std::string code = lowerText(tag.substr(0, tag.find_first_of("-_.@")));
    if (code == "in") return "id";
    if (code == "iw") return "he";
    return code;
}

std::string systemLanguage(const std::vector<std::string>& preferred) {
    for (const std::string& tag : preferred) {
        const std::string code = canonicalLanguage(tag);
        for (const LanguageInfo& language : kLanguages)
            if (language.code == code) return code;
    }
    return "en";
}

// LANGUAGE "fr_CA::de" with LANG "es_ES" gives fr_CA, de, es_ES. Empty items are dropped, and only
// the first locale variable that is not empty counts.
std::vector<std::string> preferredLanguagesFromEnvironment(const std::function<const char*(const char*)>& getenv) {
    std::vector<std::string> out;
    if (const char* list = getenv("LANGUAGE")) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            std::string_view item = rest.substr(0, colon);
            if (!item.empty()) out.emplace_back(item);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* locale = getenv(name);
        if (locale && *locale) {
            out.emplace_back(locale);
            break;
        }
    }
    return out;
}

} // namespace tallivant::l10n
