/*
 * Holds the table of interface languages and finds an entry by its code, falling back on the first
 * one.
 */
#include "languages.h"

namespace tallivant::l10n {

// The count is part of the type here and in the header, so adding a language changes both.
const std::array<LanguageInfo, 17> kLanguages{{
    {"en", "English", false},
    {"ar", "\u0627\u0644\u0639\u0631\u0628\u064a\u0629", true},
    {"bn", "\u09ac\u09be\u0982\u09b2\u09be", false},
    {"de", "Deutsch", false},
    {"es", "Espa\u00f1ol", false},
    {"fr", "Fran\u00e7ais", false},
    {"hi", "\u0939\u093f\u0928\u094d\u0926\u0940", false},
    {"id", "Bahasa Indonesia", false},
    {"ja", "\u65e5\u672c\u8a9e", false},
    {"ko", "\ud55c\uad6d\uc5b4", false},
    {"pt", "Portugu\u00eas", false},
    {"ru", "\u0420\u0443\u0441\u0441\u043a\u0438\u0439", false},
    {"sw", "Kiswahili", false},
    {"tr", "T\u00fcrk\u00e7e", false},
    {"ur", "\u0627\u0631\u062f\u0648", true},
    {"vi", "Ti\u1ebfng Vi\u1ec7t", false},
    {"zh", "\u4e2d\u6587", false},
}};

// The match is exact: "FR" or "fr-CA" gives English, so a system tag goes through
// canonicalLanguage first.
const LanguageInfo& findLanguage(std::string_view code) {
    for (const LanguageInfo& language : kLanguages)
        if (language.code == code) return language;
    return kLanguages.front();
}

} // namespace tallivant::l10n
