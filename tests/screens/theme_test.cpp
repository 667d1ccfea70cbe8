/*
 * Checks that the text and icon fonts are registered and that icon names come out as single,
 * visibly drawn glyphs.
 */
#include "screens/icons.h"
#include "screens/theme.h"

#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

namespace tallivant::screens::test {
namespace {

TEST(ThemeTest, TheProgramsFontsAreRegistered) {
    EXPECT_EQ(uiFontFamily(), "Public Sans");
    ASSERT_FALSE(iconFontFamily().isEmpty());
}

TEST(ThemeTest, AnIconNameIsDrawnAsOneGlyphThroughTheFontsLigatures) {
    QFont font(iconFontFamily());
    font.setPixelSize(24);
    // Spelt out, "chevron_right" is several times wider than the one 24-px glyph it stands for.
    for (const char* name : {"chevron_right", "how_to_reg", "dashboard", "arrow_back"})
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(QString::fromLatin1(name)), 26) << name;
    // Width alone would not show that anything was drawn, so this counts pixels more than half
    // opaque; a blank pixmap gives 0 and fails.
    const QImage image = iconPixmap("add", Qt::black, 24).toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 128;
    EXPECT_GT(inked, 20);
}

} // namespace
} // namespace tallivant::screens::test
