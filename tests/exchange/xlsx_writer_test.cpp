#include "exchange/import_file.h"
#include "exchange/xlsx_reader.h"
#include "exchange/xlsx_writer.h"
#include "exchange/zip_archive.h"

#include <gtest/gtest.h>

namespace tallivant {
namespace {

ReportTable bankSheet() {
    ReportTable t;
    t.headers = {"Code", "Employee", "Bank account", "Net pay", "Paid on"};
    t.moneyColumns = {3};
    t.rows = {{std::string("EMP-1"), std::string("Ali & Sons <Ltd>"), std::string("=HYPERLINK(\"x\")"), 34596.77,
               Date{2026, 12, 31}},
              {std::string("EMP-2"), std::string("عمران"), std::string("0012"), std::int64_t{1200}, std::monostate{}}};
    t.totalsRow = std::vector<Cell>{std::string("Total"), std::string(), std::string(), 35796.77};
    t.aside =
        ReportAside{"Not paid by bank transfer", {{std::string("EMP-3"), std::string("Bina"), std::string(), -50.0}}};
    return t;
}

// What a spreadsheet program finds in the file: the same values, numbers as numbers under their
// formats, the set-apart rows after a gap.
TEST(XlsxWriter, WorkbookReadsBackWithItsNumberFormats) {
    const std::string bytes = reportXlsx(bankSheet(), "Salary transfers: last month [Dec]", 2);

    const TextGrid grid = readXlsxRows(bytes);
    const TextGrid expected = {
        {"Code", "Employee", "Bank account", "Net pay", "Paid on"},
        {"EMP-1", "Ali & Sons <Ltd>", "=HYPERLINK(\"x\")", "34596.77", "2026-12-31"},
        {"EMP-2", "عمران", "0012", "1200"},
        {"Total", "", "", "35796.77"},
        // (row 5 is left empty; the reader skips empty rows)
        {"Not paid by bank transfer"},
        {"EMP-3", "Bina", "", "-50"},
    };
    ASSERT_EQ(grid.size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        std::vector<std::string> row = grid[r];
        while (!row.empty() && row.back().empty())
            row.pop_back();
        EXPECT_EQ(row, expected[r]) << "row " << r;
    }

    XlsxArchive archive(bytes);
    const std::string styles = archive.requireEntry("xl/styles.xml");
    EXPECT_NE(styles.find(R"(formatCode="#,##0.00")"), std::string::npos);
    const std::string sheet = archive.requireEntry("xl/worksheets/sheet1.xml");
    // The amount is a number cell under the money format (style 2), the text stays a text.
    EXPECT_NE(sheet.find(R"(<c r="D2" s="2"><v>34596.77</v></c>)"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find(R"(<c r="C2" t="inlineStr">)"), std::string::npos);
    EXPECT_EQ(sheet.find("<f>"), std::string::npos);
    EXPECT_NE(sheet.find(R"(<row r="6"><c r="A6" t="inlineStr" s="1"><is><t xml:space="preserve">Not paid)"),
              std::string::npos);
    const std::string workbook = archive.requireEntry("xl/workbook.xml");
    EXPECT_NE(workbook.find(R"(name="Salary transfers- last month -)"), std::string::npos) << workbook;

    // Whole units when the business keeps no decimals.
    EXPECT_NE(XlsxArchive(reportXlsx(bankSheet(), "x", 0)).requireEntry("xl/styles.xml").find(R"(formatCode="#,##0")"),
              std::string::npos);
}

} // namespace
} // namespace tallivant
