#pragma once

#include <QString>

namespace tallivant::screens {

// PublicSans draws Latin, Greek and Cyrillic only. Texts in other scripts (the Arabic and Urdu
// interface, Bengali, Devanagari and CJK ones, and the native names in every language picker)
// take their glyphs from the fallback fonts installed here for `family`: the bundled Noto Naskh
// Arabic, then the system's fonts for the other scripts, Linux's Noto ones before Windows' own.
// Han characters are drawn in the shapes of `language` ("ja", "ko", "zh"; Japanese otherwise).
// Fonts already in use are dropped from Qt's caches when the order changes.
void installScriptFallbacks(const QString& family, const QString& language);

} // namespace tallivant::screens
