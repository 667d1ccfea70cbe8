#pragma once

#include <QByteArray>

namespace tallivant {

// Two corrections to the PDF files Qt writes, applied to the finished bytes.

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

} // namespace tallivant
