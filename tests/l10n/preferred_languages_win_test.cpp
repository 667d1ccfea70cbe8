// The user's preferred interface languages as Windows gives them (GetUserPreferredUILanguages).
#ifdef _WIN32
#include "l10n/system_language.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>
#include <windows.h>

namespace tallivant::l10n {
namespace {

std::string userInterfaceLanguage() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (!::LCIDToLocaleName(::GetUserDefaultUILanguage(), name, LOCALE_NAME_MAX_LENGTH, 0)) return {};
    std::string out;
    for (const wchar_t* c = name; *c; ++c)
        out += static_cast<char>(*c);
    return out;
}

TEST(PreferredLanguagesWin, AreWindowsOwnListOfTagsBestFirst) {
    const std::vector<std::string> preferred = systemPreferredLanguages();
    ASSERT_FALSE(preferred.empty());
    const std::regex tag("[a-z]{2,3}(-[A-Za-z0-9]{2,8})*");
    for (const std::string& t : preferred)
        EXPECT_TRUE(std::regex_match(t, tag)) << t;
    // The first is the language Windows itself shows its interface in.
    EXPECT_EQ(preferred.front(), userInterfaceLanguage());
    // The test run may name the language the user chose (a run with a French or Arabic locale).
    if (const char* expected = std::getenv("TALLIVANT_TEST_EXPECTED_LANGUAGE")) {
        EXPECT_EQ(systemLanguage(preferred), expected);
    }
}

} // namespace
} // namespace tallivant::l10n
#endif
