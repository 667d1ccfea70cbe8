#include "exchange/pdf/page_layout.h"
#include "exchange/pdf/text_measure.h"
#include "packages/fonts.h"
#include "pdf_support.h"
#include "support/temp_dir.h"

#include <QFontMetricsF>
#include <algorithm>
#include <gtest/gtest.h>

namespace tallivant {
namespace {

using test::findText;
using test::payrollSection;
using test::texts;
using test::textsIn;

const std::optional<DocumentFontSet>& fonts() {
    static const std::optional<DocumentFontSet> set = documentFontCache().fonts();
    return set;
}

DocumentLayout layout(const PrintDocument& doc, const Letterhead& letterhead = {}) {
    return layoutDocument(letterhead, doc, fonts());
}

// The rows under the header row on a page, top to bottom: the texts of the first column, found by
// their left edge.
std::vector<QString> firstColumn(const LaidOutPage& page) {
    std::vector<const PlacedText*> cells;
    for (const PlacedText& t : page.texts)
        if (t.style == TextStyle{9, false} && t.colour == ink::kText &&
            std::abs(t.origin.x() - (page::kMarginLeft + 5)) < 0.01)
            cells.push_back(&t);
    std::sort(cells.begin(), cells.end(), [](auto* a, auto* b) { return a->origin.y() < b->origin.y(); });
    std::vector<QString> out;
    for (auto* t : cells)
        out.push_back(t->text);
    return out;
}

TEST(DocumentFonts, LoadFromTheProgramItself) {
    ASSERT_TRUE(fonts().has_value());
    EXPECT_EQ(fonts()->base, "Public Sans");
    EXPECT_EQ(fonts()->fallback, "Noto Naskh Arabic");
}

TEST(DocumentFonts, AFailedLoadIsNotKeptAndIsTriedAgain) {
    test::TempDir dir;
    const QString missing = QString::fromStdString(dir.file("NotoNaskhArabic-Regular.ttf"));
    DocumentFontCache cache(QString::fromLatin1(fonts::kPublicSansRegular), QString::fromLatin1(fonts::kPublicSansBold),
                            missing);
    EXPECT_FALSE(cache.fonts().has_value());
    test::TempDir::write(missing.toStdString(), test::TempDir::read(TALLIVANT_NASKH_FONT));
    const auto loaded = cache.fonts();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->fallback, "Noto Naskh Arabic");
}

TEST(PageLayout, HeaderLeavesNoLineForEmptyLetterheadFields) {
    PrintDocument doc;
    doc.title = "Payslip";
    const DocumentLayout noName = layout(doc, Letterhead{"", "", "0300 1234567", ""});
    const DocumentLayout named = layout(doc, Letterhead{"Karim Traders", "12 Mall Road", "", ""});

    const LaidOutPage& first = noName.pages.at(0);
    ASSERT_TRUE(findText(first, "Your business name"));
    EXPECT_EQ(findText(first, "Your business name")->style, (TextStyle{16, true}));
    // The phone moves up into the address's place: no blank line for a missing address.
    ASSERT_TRUE(findText(first, "0300 1234567"));
    ASSERT_TRUE(findText(named.pages.at(0), "12 Mall Road"));
    EXPECT_DOUBLE_EQ(findText(first, "0300 1234567")->origin.y(),
                     findText(named.pages.at(0), "12 Mall Road")->origin.y());
    EXPECT_FALSE(findText(named.pages.at(0), "Your business name"));
    ASSERT_TRUE(findText(first, "PAYSLIP"));
    EXPECT_EQ(findText(first, "PAYSLIP")->colour, ink::kAccent);
}

TEST(PageLayout, LongTableContinuesWithItsHeaderRowAndNumberedPages) {
    PrintDocument doc;
    doc.title = "Payroll this month";
    doc.meta = "05 Mar 2024";
    doc.sections.push_back(payrollSection(1500));
    const DocumentLayout laid = layout(doc, Letterhead{"Karim Traders", "", "", "Thank you"});
    const int count = static_cast<int>(laid.pages.size());
    ASSERT_GE(count, 30);

    std::vector<QString> codes;
    for (int i = 0; i < count; ++i) {
        const LaidOutPage& page = laid.pages[static_cast<std::size_t>(i)];
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_TRUE(findText(page, QStringLiteral("Page %1 of %2").arg(i + 1).arg(count)));
        EXPECT_TRUE(findText(page, "Karim Traders"));
        EXPECT_TRUE(findText(page, "PAYROLL THIS MONTH"));
        EXPECT_TRUE(findText(page, "Thank you"));
        // The header row: white bold texts on one accent bar spanning the content width.
        std::vector<QString> header;
        for (const PlacedText* t : textsIn(page, ink::kOnAccent))
            header.push_back(t->text);
        EXPECT_EQ(header.front(), "Code");
        EXPECT_EQ(header.back(), "Net pay");
        ASSERT_EQ(page.fills.size(), 1u);
        EXPECT_NEAR(page.fills[0].rect.left(), page::kMarginLeft, 1e-6);
        EXPECT_NEAR(page.fills[0].rect.width(), page::kContentWidth, 1e-6);
        // Nothing runs into the footer.
        for (const PlacedText& t : page.texts)
            EXPECT_LT(t.origin.y(), page::kHeight - page::kMarginBottom);
        const auto column = firstColumn(page);
        codes.insert(codes.end(), column.begin(), column.end());
    }
    // Every row once, in order, then the totals row.
    ASSERT_EQ(codes.size(), 1501u);
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ(codes[static_cast<std::size_t>(i)], QStringLiteral("EMP-%1").arg(i + 1));
    EXPECT_EQ(codes.back(), "Total");
}

TEST(PageLayout, CellsAlignAndWrapInsideTheirColumns) {
    PrintDocument doc;
    PrintSection section;
    section.headers = {"Item", "Note", "Amount"};
    section.rightAligned = {2};
    const std::string longNote = "a remark long enough to need several lines in a column that shares the page "
                                 "with another long column of words";
    section.rows = {{"Tea", longNote, "120"}, {"Sugar", longNote, "1,234,567"}, {"Short"}};
    section.rows.back().push_back(""); // shorter than the headers: empty cells
    doc.sections.push_back(section);
    const DocumentLayout laid = layout(doc);
    const LaidOutPage& page = laid.pages.at(0);

    // Right-aligned amounts end at the same x, 5 pt inside the content's right edge.
    const QFontMetricsF metrics(documentFont(fonts(), 9, false));
    const PlacedText* small = findText(page, "120");
    const PlacedText* large = findText(page, "1,234,567");
    ASSERT_TRUE(small && large);
    const double right = page::kMarginLeft + page::kContentWidth - 5;
    EXPECT_NEAR(small->origin.x() + metrics.horizontalAdvance("120"), right, 0.01);
    EXPECT_NEAR(large->origin.x() + metrics.horizontalAdvance("1,234,567"), right, 0.01);

    // The note wraps into lines that keep every word and stay inside its column.
    std::vector<const PlacedText*> noteLines;
    const double noteX = findText(page, "Note")->origin.x();
    for (const PlacedText& t : page.texts)
        if (t.colour == ink::kText && std::abs(t.origin.x() - noteX) < 0.01) noteLines.push_back(&t);
    ASSERT_GT(noteLines.size(), 2u);
    QString joined;
    double widest = 0;
    for (std::size_t i = 0; i < noteLines.size() / 2; ++i) {
        joined += (joined.isEmpty() ? "" : " ") + noteLines[i]->text;
        widest = std::max(widest, noteLines[i]->origin.x() + metrics.horizontalAdvance(noteLines[i]->text));
    }
    EXPECT_EQ(joined.toStdString(), longNote);
    EXPECT_LT(widest, large->origin.x());
}

// Ten columns do not fit A4 at their natural widths: header texts and names wrap between words
// before an amount is ever broken between its currency and its figure.
TEST(PageLayout, WideTablesWrapTextBeforeAmounts) {
    PrintDocument doc;
    doc.sections.push_back(payrollSection(3));
    doc.sections.back().rows[1][1] = "Muhammad Rafiq Chaudhry Siddiqui";
    const DocumentLayout laid = layout(doc);
    const LaidOutPage& page = laid.pages.at(0);
    const auto all = texts(page);
    // Every amount on one line.
    EXPECT_EQ(std::count(all.begin(), all.end(), "Rs 45,000"), 6);
    EXPECT_EQ(std::count(all.begin(), all.end(), "Rs 46,300"), 3);
    EXPECT_FALSE(findText(page, "Rs"));
    EXPECT_FALSE(findText(page, "Muhammad Rafiq Chaudhry Siddiqui"));
    EXPECT_TRUE(findText(page, "Overtime")); // "Overtime hours" over two lines
    EXPECT_TRUE(findText(page, "hours"));
}

// Squeezed further, text columns break their words; amounts and dates still never break ("Rs"
// over "158,635" reads as two values), and a header word stays whole while there is room for it.
TEST(PageLayout, AmountsAndDatesNeverBreakEvenWhenTextMust) {
    PrintDocument doc;
    PrintSection section;
    section.headers.push_back("Department");
    for (int i = 1; i < 9; ++i)
        section.headers.push_back("Notes " + std::to_string(i));
    section.headers.push_back("Net pay");
    section.headers.push_back("Paid on");
    std::vector<std::string> row;
    for (int i = 0; i < 9; ++i)
        row.push_back("Averyveryverylongwordthatmustbreak" + std::to_string(i));
    row.push_back("Rs 158,635");
    row.push_back("05 Mar 2025");
    section.rows = {row};
    section.totalsRow = std::vector<std::string>(9, "");
    section.totalsRow->push_back("Rs 1,158,635");
    section.totalsRow->push_back("");
    section.rightAligned = {9};
    section.keepWhole = {10};
    doc.sections.push_back(section);
    const DocumentLayout laid = layout(doc);
    const LaidOutPage& page = laid.pages.at(0);
    EXPECT_TRUE(findText(page, "Rs 158,635"));
    EXPECT_TRUE(findText(page, "Rs 1,158,635"));
    EXPECT_TRUE(findText(page, "05 Mar 2025"));
    EXPECT_FALSE(findText(page, "Averyveryverylongwordthatmustbreak0")); // the text did break
    EXPECT_TRUE(findText(page, "Department"));
}

TEST(PageLayout, RowTallerThanAPageIsSplitWithoutLosingLines) {
    PrintDocument doc;
    PrintSection section;
    section.headers = {"Line", "Text"};
    std::string many;
    for (int i = 1; i <= 150; ++i)
        many += "line" + std::to_string(i) + "\n";
    section.rows = {{"1", many}, {"2", "after"}};
    doc.sections.push_back(section);
    const DocumentLayout laid = layout(doc);
    ASSERT_GE(laid.pages.size(), 2u);
    int seen = 0;
    for (const LaidOutPage& page : laid.pages)
        for (const PlacedText& t : page.texts)
            if (t.text == QStringLiteral("line%1").arg(seen + 1)) ++seen;
    EXPECT_EQ(seen, 150);
    EXPECT_TRUE(findText(laid.pages.back(), "after"));
    EXPECT_TRUE(findText(laid.pages.back(), "Text")); // its header row came along
}

// A cell of a megabyte (a pasted document in a name) is cut after a few thousand characters with
// an ellipsis: its row stays on one page and the layout takes no longer than for a short text.
TEST(PageLayout, AHugeCellIsCutWithAnEllipsis) {
    PrintDocument doc;
    PrintSection section;
    section.headers = {"Employee", "Net pay"};
    section.rows = {{std::string(1 << 20, 'x'), "45000"}, {std::string(3000, 'q'), "1"}, {"Asha", "2"}};
    section.rightAligned = {1};
    doc.sections.push_back(section);
    const DocumentLayout laid = layout(doc);
    ASSERT_EQ(laid.pages.size(), 1u);
    qsizetype xs = 0, qs = 0, ellipses = 0;
    for (const PlacedText& t : laid.pages[0].texts) {
        xs += t.text.count(QLatin1Char('x'));
        qs += t.text.count(QLatin1Char('q'));
        ellipses += t.text.count(QChar(0x2026));
    }
    EXPECT_EQ(xs, kMaxCellCharacters);
    EXPECT_EQ(qs, kMaxCellCharacters);
    EXPECT_EQ(ellipses, 2);
    EXPECT_TRUE(findText(laid.pages[0], "Asha"));
}

TEST(PageLayout, InfoTotalsAndSignaturesKeepTheirPlaces) {
    PrintDocument doc;
    doc.info = {{"Employee", "Asha Rao"}, {"Bank account", "PK36 SCBL 0000 0011 2345 6702"}};
    doc.totals = {{"Net pay", "Rs 46,300"}};
    doc.signatures = {"Employee", "Checked by", "Authorised signatory"};
    const DocumentLayout laid = layout(doc, Letterhead{"Karim Traders", "", "", ""});
    const LaidOutPage& page = laid.pages.at(0);

    const PlacedText* value = findText(page, "Asha Rao");
    ASSERT_TRUE(value);
    EXPECT_NEAR(value->origin.x(), page::kMarginLeft + 120, 1e-6);

    ASSERT_EQ(page.frames.size(), 1u);
    const QRectF box = page.frames[0].rect.adjusted(-0.5, -0.5, 0.5, 0.5);
    EXPECT_NEAR(box.width(), 240, 1e-6);
    EXPECT_NEAR(box.right(), page::kMarginLeft + page::kContentWidth, 1e-6);
    ASSERT_TRUE(findText(page, "Rs 46,300"));
    EXPECT_TRUE(findText(page, "Rs 46,300")->style.bold);

    // Three signature lines: at the left edge, in the middle, at the right edge; 50 pt under the box.
    std::vector<QLineF> lines;
    for (const PlacedRule& r : page.rules)
        if (r.colour == ink::kMuted) lines.push_back(r.line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NEAR(lines[0].x1(), page::kMarginLeft, 1e-6);
    EXPECT_NEAR(lines[2].x2(), page::kMarginLeft + page::kContentWidth, 1e-6);
    EXPECT_NEAR((lines[1].x1() + lines[1].x2()) / 2, page::kMarginLeft + page::kContentWidth / 2, 1e-6);
    EXPECT_NEAR(lines[0].length(), 150, 1e-6);
    EXPECT_NEAR(lines[0].y1() - box.bottom(), 50 + 0.35, 1e-6);
}

TEST(PageLayout, EmptyFooterLeavesOnlyThePageNumber) {
    const DocumentLayout laid = layout(PrintDocument{});
    const LaidOutPage& page = laid.pages.at(0);
    const QFontMetricsF metrics(documentFont(fonts(), 8, false));
    const PlacedText* number = findText(page, "Page 1 of 1");
    ASSERT_TRUE(number);
    EXPECT_NEAR(number->origin.x() + metrics.horizontalAdvance("Page 1 of 1"), page::kMarginLeft + page::kContentWidth,
                0.01);
    std::vector<QString> footer;
    for (const PlacedText& t : page.texts)
        if (t.style == TextStyle{8, false}) footer.push_back(t.text);
    EXPECT_EQ(footer, std::vector<QString>{"Page 1 of 1"});
}

} // namespace
} // namespace tallivant
