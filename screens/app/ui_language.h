#pragma once

#include <QString>
#include <string_view>

namespace tallivant::screens {

// Makes what Qt draws itself follow the interface language `code`: the default locale (the
// calendar picker's month names), the application's layout direction (right to left for Arabic and
// Urdu, left to right otherwise) and the texts of Qt's standard dialogs, menus and pickers, from the
// translations compiled into the program. Texts of Qt that a language has no translation for stay
// English. Also picks the Han glyph shapes of the language for the fallback fonts.
void applyUiLanguage(std::string_view code);

// The resource path of Qt's own translation for `code`; the file is absent for the languages Qt
// has no translation of.
QString qtTranslationPath(std::string_view code);

} // namespace tallivant::screens
