#pragma once

#include <QString>
#include <string_view>

namespace tallivant::screens {

// Makes what Qt draws itself follow the interface language `code` (English for a code not offered):
// the default locale (the calendar picker's month names), the application's layout direction (right
// to left for the right-to-left languages, left to right otherwise) and the texts of Qt's standard
// dialogs, menus and pickers, from the translations compiled into the program. Qt's texts stay
// English in a language Qt has no translation for. Also gives the fallback fonts the language's
// Han glyph shapes.
void applyUiLanguage(std::string_view code);

// The resource path of Qt's own translation for `code`; the file is absent for the languages Qt
// has no translation of.
QString qtTranslationPath(std::string_view code);

} // namespace tallivant::screens
