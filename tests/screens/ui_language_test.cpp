/*
 * Switches the interface language while the program runs and measures the result: which side the
 * rail and the list text are on, what Qt's own texts say, and which font draws each script. The
 * window tests keep one Shell alive across applyUiLanguage and call settle() before measuring, so
 * they test a live switch and not a fresh start. Positions are compared in the shell's or the list
 * viewport's own coordinates. The language belongs to the whole application, so a window, dialog
 * or locale made later sees the last one set.
 */
#include "screens/app/ui_language.h"
#include "screens/rail.h"
#include "screens/record_list_page.h"
#include "screens/shell.h"
#include "screens/theme.h"
#include "window_fixture.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace tallivant::screens::test {
namespace {

// Each test leaves the application in English, as the other tests expect it.
class UiLanguageTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT_ has ended the test body early, so a failure under Arabic does not
    // leave later tests mirrored.
    void TearDown() override { applyUiLanguage("en"); }
};

TEST_F(UiLanguageTest, ArabicAndUrduMirrorTheWindowAndOtherLanguagesRestoreIt) {
    Company company;
    Shell shell(*company.controller, PageFactory{});
    shell.resize(1280, 720);
    shell.show();
    settle();
    struct Case {
        const char* code;
        Qt::LayoutDirection direction;
    };
    // The order matters: each right-to-left language is followed by a left-to-right one, so both
    // directions of the switch are made on the same window. The code "xx" stands for an unknown
    // language and must leave the layout left to right.
    for (const Case& c : {Case{"ar", Qt::RightToLeft}, Case{"en", Qt::LeftToRight}, Case{"ur", Qt::RightToLeft},
                          Case{"de", Qt::LeftToRight}, Case{"xx", Qt::LeftToRight}}) {
        applyUiLanguage(c.code);
        settle();
        EXPECT_EQ(QGuiApplication::layoutDirection(), c.direction) << c.code;
        ASSERT_NE(shell.rail(), nullptr);
        const QRect rail(shell.rail()->mapTo(&shell, QPoint(0, 0)), shell.rail()->size());
        const QRect page(shell.sectionPage()->mapTo(&shell, QPoint(0, 0)), shell.sectionPage()->size());
        // The app's name is Latin text, which Qt would align by its own direction.
        auto* name = shell.findChild<QLabel*>(QStringLiteral("appName"));
        ASSERT_NE(name, nullptr);
        // The mask drops the vertical flags, which would otherwise make the comparison fail.
        EXPECT_EQ(name->alignment() & (Qt::AlignLeft | Qt::AlignRight),
                  c.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft)
            << c.code;
        if (c.direction == Qt::RightToLeft) {
            // QRect::right() is left + width - 1, so a rail flush with the edge of a 1280-pixel
            // window ends at 1279.
            EXPECT_EQ(rail.right(), shell.width() - 1) << c.code;
            EXPECT_LT(page.right(), rail.left()) << c.code;
        } else {
            EXPECT_EQ(rail.left(), 0) << c.code;
            EXPECT_GT(page.left(), rail.right()) << c.code;
        }
    }
}

TEST_F(UiLanguageTest, QtsOwnTextsAndLocaleFollowTheLanguage) {
    struct Case {
        const char* code;
        const char* cancel;
        const char* december;
    };
    // Urdu and Swahili have no translation of Qt's texts: those stay English.
    const Case cases[] = {
        {"de", "Abbrechen", "Dezember"}, {"ar", "ألغِ", "ديسمبر"},     {"ja", "キャンセル", "12月"},
        {"ur", "Cancel", "دسمبر"},       {"sw", "Cancel", "Desemba"}, {"en", "Cancel", "December"},
    };
    for (const Case& c : cases) {
        applyUiLanguage(c.code);
        // Built anew for each language, after the switch, so the button takes its text from the
        // translation in force at that moment.
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel)) << c.code;
        EXPECT_EQ(QLocale().monthName(12), QString::fromUtf8(c.december)) << c.code;
        // Numbers keep their Latin digits in every language.
        EXPECT_EQ(QLocale().zeroDigit(), QStringLiteral("0")) << c.code;
    }
}

// The columns of the list's first row in which the title colour is drawn.
std::pair<int, int> titleColumns(QListView* list) {
    const QImage image = list->viewport()->grab().toImage();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    const QColor ink = theme().colour(Role::onSurface);
    // These starting values survive when no pixel matches, giving {width, -1}, which fails the
    // callers' range checks instead of passing as a position.
    int first = image.width(), last = -1;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are summed: 9 off in each gives 27 and counts as title
            // ink, 10 off in each gives 30 and does not. This admits slightly blended glyph edges
            // but not paler text.
            if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) <
                30) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    return {first, last};
}

TEST_F(UiLanguageTest, TheRecordListPaintsItsRowsFromTheRightInArabic) {
    Company company;
    Shell shell(*company.controller, PageFactory{});
    shell.resize(1280, 720);
    shell.show();
    shell.selectSection(1);
    settle();
    auto* list = shell.sectionPage()->findChild<QListView*>(QStringLiteral("records"));
    ASSERT_NE(list, nullptr);
    // The title starts after the 20-pixel margin, the 40-pixel avatar and a 16-pixel gap.
    const int start = 76;
    const auto [ltrFirst, ltrLast] = titleColumns(list);
    EXPECT_GE(ltrFirst, start);
    EXPECT_LE(ltrFirst, start + 4);
    EXPECT_LT(ltrLast, list->viewport()->width() / 2);

    applyUiLanguage("ar");
    settle();
    const int width = list->viewport()->width();
    const auto [rtlFirst, rtlLast] = titleColumns(list);
    // Mirroring sends column x to width - 1 - x. In a viewport 1000 pixels wide the title's start
    // at 76 becomes 923, so its last inked column must lie between 919 and 923.
    EXPECT_LE(rtlLast, width - 1 - start);
    EXPECT_GE(rtlLast, width - 1 - start - 4);
    EXPECT_GT(rtlFirst, width / 2);
}

TEST_F(UiLanguageTest, ScriptsWithoutPublicSansGlyphsDrawWithTheirOwnFonts) {
    struct Case {
        const char* language;
        const char* text;
        const char* family;
    };
    // Chinese and Japanese share many characters, so the text alone does not settle the font: "zh"
    // must give the SC family and "ja" the JP one. The last row has Japanese text under English,
    // where JP is expected.
    const Case cases[] = {
        {"ar", "الموظفون", "Noto Naskh Arabic"}, {"ur", "ملازمین", "Noto Naskh Arabic"},
        {"bn", "কর্মচারী", "Noto Sans Bengali"},  {"hi", "कर्मचारी", "Noto Sans Devanagari"},
        {"ja", "従業員", "Noto Sans CJK JP"},    {"zh", "员工", "Noto Sans CJK SC"},
        {"ko", "직원", "Noto Sans CJK KR"},      {"en", "日本語", "Noto Sans CJK JP"},
    };
    for (const Case& c : cases) {
        applyUiLanguage(c.language);
        QFont font(uiFontFamily());
        font.setPixelSize(14);
        QTextLayout layout(QString::fromUtf8(c.text), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList used;
        for (const QGlyphRun& run : layout.glyphRuns())
            used << run.rawFont().familyName();
        // A text drawn with two fonts gives two runs and a joined name such as "a,b", so equality
        // also proves that no second font was needed.
        EXPECT_EQ(used.join(u',').toLower(), QString::fromUtf8(c.family).toLower()) << c.language;
    }
}

} // namespace
} // namespace tallivant::screens::test
