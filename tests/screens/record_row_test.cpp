#include "screens/badge_chip.h"
#include "screens/record_row.h"
#include "screens/theme.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace tallivant::screens::test {
namespace {

// The chip's own colour at 12% over the page, not whatever the row painted before it (the
// avatar's fill once leaked into every chip).
TEST(RecordRowTest, TheBadgeChipIsTintedWithItsOwnColour) {
    const QColor page = theme().colour(Role::page);
    const QColor green(0x4C, 0xAF, 0x50);
    QImage image(600, kRecordRowHeight, QImage::Format_RGB32);
    image.fill(page);
    {
        QPainter p(&image);
        RecordRowText row{"person", "Mehreen Qazi", "Accounts", "Present", green};
        paintRecordRow(p, image.rect(), row, false, false, Qt::LeftToRight);
    }
    const QSize chip = BadgeChip::sizeFor("Present");
    // Inside the chip's left padding, clear of its border and its text.
    const QColor seen = image.pixelColor(600 - 20 - chip.width() + 5, kRecordRowHeight / 2);
    auto blend = [](int over, int under) { return static_cast<int>(over * 0.12 + under * 0.88 + 0.5); };
    EXPECT_NEAR(seen.red(), blend(green.red(), page.red()), 4);
    EXPECT_NEAR(seen.green(), blend(green.green(), page.green()), 4);
    EXPECT_NEAR(seen.blue(), blend(green.blue(), page.blue()), 4);
}

} // namespace
} // namespace tallivant::screens::test
