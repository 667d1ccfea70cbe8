/*
 * Checks the two steps that pick a start language: environment variables become an ordered list of
 * language tags, and the first tag on that list that is offered becomes a plain language code.
 * Table cases test each step by itself, with a map standing in for the environment so the
 * process's own settings play no part. A last check chains both.
 */
#include "l10n/system_language.h"

#include <gtest/gtest.h>
#include <map>

namespace tallivant::l10n {
namespace {

TEST(SystemLanguageTest, FirstPreferredLanguageOnTheListDecides) {
    struct Case {
        std::vector<std::string> preferred;
        std::string expected;
    };
    // Region, script and encoding are dropped and case is ignored; with no offered language, or no
    // list at all, the answer is English.
    const Case cases[] = {
        {{"fr-FR", "en-US"}, "fr"},
        {{"fr", "en"}, "fr"},
        {{"nl-NL", "pl"}, "en"},
        {{"nl-NL", "de-AT", "ar"}, "de"},
        {{"pt_BR.UTF-8"}, "pt"},
        {{"in_ID"}, "id"},    // the retired code for Indonesian
        {{"iw", "ur"}, "ur"}, // Hebrew, canonical "he", is not offered
        {{"ZH-Hans-CN"}, "zh"},
        {{"C", "POSIX"}, "en"},
        {{""}, "en"},
        {{}, "en"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(systemLanguage(c.preferred), c.expected) << ::testing::PrintToString(c.preferred);
}

TEST(SystemLanguageTest, EnvironmentGivesLanguageListThenFirstSetLocale) {
    struct Case {
        std::map<std::string, std::string> env;
        std::vector<std::string> expected;
    };
    // LC_ALL beats LC_MESSAGES, which beats LANG, and an empty value counts as unset. LANGUAGE
    // goes in front of the locale, its empty parts skipped.
    const Case cases[] = {
        {{}, {}},
        {{{"LANG", "pt_BR.UTF-8"}}, {"pt_BR.UTF-8"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "ja_JP"}}, {"ja_JP"}},
        {{{"LANG", "de_DE"}, {"LC_MESSAGES", "ja_JP"}, {"LC_ALL", "tr_TR"}}, {"tr_TR"}},
        {{{"LANG", "de_DE"}, {"LC_ALL", ""}}, {"de_DE"}},
        {{{"LANGUAGE", "sw:fr::en"}, {"LANG", "de_DE"}}, {"sw", "fr", "en", "de_DE"}},
    };
    for (const Case& c : cases) {
        // The returned pointer is into the map's own string, so the map must outlive its use.
        auto getenv = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(preferredLanguagesFromEnvironment(getenv), c.expected) << ::testing::PrintToString(c.env);
    }
    // Together: a Swahili desktop whose LANGUAGE names an unoffered language first.
    std::map<std::string, std::string> env{{"LANGUAGE", "nl:sw"}, {"LANG", "en_US.UTF-8"}};
    EXPECT_EQ(systemLanguage(preferredLanguagesFromEnvironment([&](const char* name) -> const char* {
                  auto it = env.find(name);
                  return it == env.end() ? nullptr : it->second.c_str();
              })),
              "sw");
}

} // namespace
} // namespace tallivant::l10n
