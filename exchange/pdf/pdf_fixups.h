#pragma once

#include <QByteArray>

namespace tallivant {

// Corrections to the PDF files Qt writes, applied to the finished bytes.

// Qt writes the page box in whole points, 595 x 842, where A4 is 595.2756 x 841.8898. Writes the
// exact box over Qt's in place (the two texts have the same length, so no offset in the file
// moves). Qt places the content from the top of its 842-point page: paint with the content moved
// down by kRoundedA4Height minus the A4 height so that it keeps its place on the exact page. False when the file
// holds no box of Qt's form (another Qt version): then nothing is changed.
inline constexpr double kRoundedA4Height = 842;
bool exactA4PageBox(QByteArray& pdf);

// Qt embeds only the glyphs a document uses, and tags each font's descriptor name as a subset
// ("QMAAAA+PublicSans-Regular") but not the font's own name, so readers and checkers (pdffonts)
// take the fonts for whole ones. Gives each font the tagged name of its descriptor and rewrites
// the cross-reference table for the moved objects. False when the file is not laid out as Qt
// writes it: then nothing is changed.
bool tagSubsetFonts(QByteArray& pdf);

// Qt's text map of an embedded font (its ToUnicode CMap) gives each glyph the lowest code point the
// font draws with it. CJK fonts draw a Kangxi radical and the ideograph it stands for (U+2F29 and
// U+5C0F, 小) with one glyph, so the text a reader extracts or copies from a Chinese or Japanese
// name came out with radicals in it. Maps each such glyph to the ideograph instead (the radical's
// compatibility decomposition). The two code points have the same length in the map, so no offset
// in the file moves. False when nothing was changed.
bool ideographsForRadicals(QByteArray& pdf);

} // namespace tallivant
