#include "exchange/pdf/pdf_writer.h"
#include "pdf_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace tallivant {
namespace {

using test::comparable;
using test::pdfFonts;
using test::pdfInfo;
using test::pdfText;

class PdfFile : public ::testing::Test {
protected:
    test::TempDir dir;

    std::string write(const PrintDocument& doc, const Letterhead& letterhead = {}) {
        const QByteArray bytes = buildPdf(letterhead, doc);
        const std::string file = dir.file("document.pdf");
        test::TempDir::write(file, bytes.toStdString());
        return file;
    }

    // The pdffonts line of a font whose name contains `name`; empty when there is none.
    static std::string fontLine(const std::string& fonts, const std::string& name) {
        std::size_t at = fonts.find(name);
        if (at == std::string::npos) return {};
        std::size_t start = fonts.rfind('\n', at) + 1;
        return fonts.substr(start, fonts.find('\n', at) - start);
    }
    // "emb" and "sub" are the fifth and fourth columns from the right of a pdffonts line
    // ("... emb sub uni object ID"): the font is in the file, as a subset of the glyphs used.
    // Every in-use entry of the cross-reference table points at its own object: readers that trust
    // the table (rather than rebuild it, as poppler quietly does) find every object.
    static void expectCrossReferencesHold(const std::string& pdf) {
        const std::size_t startxref = pdf.rfind("startxref\n");
        ASSERT_NE(startxref, std::string::npos);
        const std::size_t xref = std::stoul(pdf.substr(startxref + 10));
        ASSERT_EQ(pdf.compare(xref, 7, "xref\n0 "), 0);
        const std::size_t count = std::stoul(pdf.substr(xref + 7));
        std::size_t entry = pdf.find('\n', xref + 7) + 1;
        for (std::size_t i = 0; i < count; ++i, entry += 20) {
            if (pdf[entry + 17] != 'n') continue;
            const std::size_t offset = std::stoul(pdf.substr(entry, 10));
            EXPECT_EQ(pdf.compare(offset, std::to_string(i).size() + 6, std::to_string(i) + " 0 obj"), 0)
                << "object " << i;
        }
    }

    static bool embeddedSubset(const std::string& line) {
        std::vector<std::string> words;
        std::size_t i = 0;
        while (i < line.size()) {
            std::size_t j = line.find(' ', i);
            if (j == std::string::npos) j = line.size();
            if (j > i) words.push_back(line.substr(i, j - i));
            i = j + 1;
        }
        return words.size() >= 5 && words[words.size() - 5] == "yes" && words[words.size() - 4] == "yes";
    }
};

TEST_F(PdfFile, PayslipIsOneA4PageWithEmbeddedFontsAndReadableText) {
    PrintDocument doc;
    doc.title = "Payslip";
    doc.subtitle = "EMP-0007 · March 2024";
    doc.meta = "05 Apr 2024";
    doc.info = {{"Employee", "Asha Rao"}, {"Designation", "Driver, Drivers"}};
    PrintSection pay;
    pay.title = "Pay";
    pay.headers = {"Earnings and deductions", "Amount"};
    pay.rows = {{"Monthly salary", "65,000"}, {"Less: advance", "-0"}};
    pay.rightAligned = {1};
    doc.sections.push_back(pay);
    doc.totals = {{"Net pay", "Rs 47,177"}};
    doc.signatures = {"Employee", "Authorised signatory"};
    const std::string file = write(doc, Letterhead{"Karim Traders", "12 Mall Road, Lahore", "", "Thank you"});

    const std::string info = pdfInfo(file);
    EXPECT_NE(info.find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Payslip\n"), std::string::npos) << info;
    EXPECT_NE(info.find("CreationDate:"), std::string::npos) << info;
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;

    const std::string fonts = pdfFonts(file);
    for (const char* name : {"PublicSans-Regular", "PublicSans-Bold"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(embeddedSubset(fontLine(fonts, name))) << fonts;
    }
    const std::string text = pdfText(file);
    for (const char* expected : {"Karim Traders", "12 Mall Road, Lahore", "PAYSLIP", "EMP-0007 · March 2024",
                                 "Asha Rao", "Earnings and deductions", "Monthly salary", "65,000", "Net pay",
                                 "Rs 47,177", "Authorised signatory", "Thank you", "Page 1 of 1"}) {
        SCOPED_TRACE(expected);
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
}

// Names in scripts the document fonts lack are drawn with the system's fonts, embedded, never blank.
TEST_F(PdfFile, NamesInOtherScriptsPrintWithEmbeddedFonts) {
    struct Case {
        const char* name;
        const char* font; // what pdffonts shows for the font that draws it
    };
    const Case cases[] = {
        {"كريم الدين", "NotoNaskhArabic"}, {"王小明", "NotoSansCJK"},      {"山田太郎", "NotoSansCJK"},
        {"আলম", "NotoSansBengali"},        {"सुनील", "NotoSansDevanagari"},
    };
    PrintDocument doc;
    doc.title = "Attendance summary this month";
    PrintSection section;
    section.headers = {"Employee", "Present"};
    for (const Case& c : cases)
        section.rows.push_back({c.name, "21"});
    doc.sections.push_back(section);
    const std::string file = write(doc);

    const std::string fonts = pdfFonts(file);
    expectCrossReferencesHold(test::TempDir::read(file));
    const QString text = comparable(pdfText(file));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(embeddedSubset(fontLine(fonts, c.font))) << fonts;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.name))) << text.toStdString();
    }
    // Ideographs are extracted as typed, not as the radicals that share their glyphs (⼩ for 小),
    // which only a normalising search would find.
    const std::string raw = pdfText(file);
    for (const char* name : {"王小明", "山田太郎"})
        EXPECT_NE(raw.find(name), std::string::npos) << raw;
}

TEST_F(PdfFile, SixtyPagePayrollNumbersEveryPage) {
    PrintDocument doc;
    doc.title = "Payroll last month";
    doc.meta = "05 Mar 2024";
    // Every page holds as many rows as the first: fill 59 pages and start the 60th.
    PrintDocument probe = doc;
    probe.sections.push_back(test::payrollSection(200));
    const DocumentLayout laid = layoutDocument({}, probe, documentFontCache().fonts());
    int perPage = 0;
    for (const PlacedText& t : laid.pages.at(0).texts)
        perPage += t.text.startsWith("EMP-") ? 1 : 0;
    ASSERT_GT(perPage, 10);
    doc.sections.push_back(test::payrollSection(59 * perPage + 1));
    const std::string file = write(doc, Letterhead{"Karim Traders", "", "", "Confidential"});

    const std::string info = pdfInfo(file);
    ASSERT_NE(info.find("Pages:           60\n"), std::string::npos) << info;
    for (int page : {1, 2, 30, 59, 60}) {
        SCOPED_TRACE(page);
        const std::string text = pdfText(file, page);
        for (const std::string& expected :
             {std::string("Page ") + std::to_string(page) + " of 60", std::string("Karim Traders"),
              std::string("PAYROLL LAST MONTH"), std::string("05 Mar 2024"), std::string("Confidential"),
              std::string("Code"), std::string("Net pay")})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    EXPECT_NE(pdfText(file, 60).find("Total"), std::string::npos);
}

} // namespace
} // namespace tallivant
