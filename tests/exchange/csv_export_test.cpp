/*
 * Checks the exact text that CSV export produces, from one escaped value up to a file on disk.
 * Single values go through csvEscape, header and row lists through buildCsv, stored records
 * through exportTableCsv and finished reports through reportCsv; the last tests cover file names
 * and writing. Results are compared as whole strings, so a change in column order, number format,
 * quoting or line ending fails a test even when the data is right. The table tests fill a
 * RecordStore first and then export it.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "core/record_store.h"
#include "exchange/csv_export.h"
#include "staff/app.h"
#include "support/ledger_app.h"
#include "support/temp_dir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tallivant {
namespace {

using test::ledgerApp;
using test::values;

// The UTF-8 byte order mark. The expected output of buildCsv, exportTableCsv and reportCsv starts
// with it even when there are no rows; csvEscape results do not carry it.
const std::string kBom = "\xEF\xBB\xBF";

struct EscapeCase {
    const char* what;
    CsvValue value;
    std::string expected;
};

// Text that starts with =, @, +, -, a tab or a carriage return gets a leading apostrophe, so that
// a spreadsheet does not run it as a formula, unless the whole text reads as a number. So "-5" and
// "-1e5" stay as they are, while "-1e" (no exponent digits) and "+92 300 1234567" (blanks inside)
// are guarded. Values that are numbers by type skip the guard: -3.25 stays -3.25.
TEST(CsvEscape, WritesEachKindOfValue) {
    const double inf = std::numeric_limits<double>::infinity();
    // The guard goes in before the quoting: =A1,B1 becomes '=A1,B1 and then, because of its comma,
    // is wrapped in quotes with the apostrophe inside. Doubles keep a decimal point when whole
    // (15000.0), and NaN and the infinities give an empty cell.
    const std::vector<EscapeCase> cases = {
        {"absent", CsvValue{}, ""},
        {"integer", std::int64_t{42}, "42"},
        {"negative integer", std::int64_t{-7}, "-7"},
        {"whole double keeps .0", 15000.0, "15000.0"},
        {"fraction", 2.5, "2.5"},
        {"negative double is not guarded", -3.25, "-3.25"},
        {"large double in exponent form", 1e21, "1e+21"},
        {"small double in exponent form", 1e-7, "1e-7"},
        {"shortest round trip", 0.1 + 0.2, "0.30000000000000004"},
        {"NaN", std::nan(""), ""},
        {"infinity", inf, ""},
        {"minus infinity", -inf, ""},
        {"date", Date{2024, 3, 5}, "2024-03-05"},
        {"plain text", std::string("Asha Rao"), "Asha Rao"},
        {"empty text", std::string(""), ""},
        {"comma", std::string("a,b"), "\"a,b\""},
        {"quotes doubled", std::string("say \"hi\""), "\"say \"\"hi\"\"\""},
        {"line feed", std::string("one\ntwo"), "\"one\ntwo\""},
        {"carriage return", std::string("one\rtwo"), "\"one\rtwo\""},
        {"formula", std::string("=SUM(A1)"), "'=SUM(A1)"},
        {"formula with comma is guarded then quoted", std::string("=A1,B1"), "\"'=A1,B1\""},
        {"at sign", std::string("@user"), "'@user"},
        {"text that reads as negative number", std::string("-12.5"), "-12.5"},
        {"text that reads as positive number", std::string("+15"), "+15"},
        {"minus five", std::string("-5"), "-5"},
        {"signed exponent", std::string("-1e5"), "-1e5"},
        {"signed point first", std::string("-.5"), "-.5"},
        {"signed point last", std::string("-5."), "-5."},
        {"signed infinity word", std::string("-Infinity"), "-Infinity"},
        {"signed NaN word", std::string("+NaN"), "+NaN"},
        {"number with trailing blank", std::string("-5 "), "-5 "},
        {"lone minus", std::string("-"), "'-"},
        {"lone plus", std::string("+"), "'+"},
        {"minus word", std::string("-abc"), "'-abc"},
        {"phone number", std::string("+92 300 1234567"), "'+92 300 1234567"},
        {"blank after sign", std::string("- 5"), "'- 5"},
        {"exponent without digits", std::string("-1e"), "'-1e"},
        {"lower-case infinity", std::string("-inf"), "'-inf"},
        {"tab before a number reads as a number", std::string("\t-5"), "\t-5"},
        {"tab before text", std::string("\tx"), "'\tx"},
        {"carriage return before formula", std::string("\r=1"), "\"'\r=1\""},
        {"only white space", std::string("\t "), "'\t "},
        {"no-break space around a number", std::string("-5\xC2\xA0"), "-5\xC2\xA0"},
        {"minus not at the start", std::string("a-b"), "a-b"},
    };
    for (const auto& c : cases) {
        // Puts the label into the failure message, since many cases differ by a single character
        // that is hard to spot in the printed strings.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(csvEscape(c.value), c.expected);
    }
}

// Headers are escaped like cells, so the lone "-" header comes out as '-. Rows are neither padded
// nor cut to the header's width: under three headers, the one-cell row stays one cell and the
// four-cell row keeps its fourth. The last line ends with a line feed too.
TEST(BuildCsv, WritesBomHeaderAndRowsAsGiven) {
    const std::string csv =
        buildCsv({"Name", "Amount, total", "-"}, {
                                                     {std::string("Asha"), 1500.0, std::int64_t{3}},
                                                     {std::string("short row")},
                                                     {CsvValue{}, 2.5, std::string("x"), std::string("extra")},
                                                 });
    EXPECT_EQ(csv, kBom + "Name,\"Amount, total\",'-\n"
                          "Asha,1500.0,3\n"
                          "short row\n"
                          ",2.5,x,extra\n");
}

TEST(BuildCsv, NoRowsGivesHeaderLineOnly) {
    EXPECT_EQ(buildCsv({"A", "B"}, {}), kBom + "A,B\n");
}

// The clock is declared before the store because members are built in declaration order and the
// store's constructor takes the clock.
class TableExport : public ::testing::Test {
protected:
    FixedDayClock clock{Date{2024, 3, 10}};
    RecordStore store{ledgerApp(), clock};
    const TableDef& items = tableByKey(ledgerApp(), "items");
};

TEST_F(TableExport, WritesNumberFieldsByKindAndRawFigures) {
    // The item below holds only the id p1 in its owner field; the name "Asha Rao" in the expected
    // Owner cell comes from this record.
    store.put(Record{"people", "p1", values({{"name", "Asha Rao"}})});
    store.put(Record{"items", "r1",
                     values({{"number", "IT-0001"},
                             {"name", "Widget, large"},
                             {"price", std::int64_t{15000}},
                             {"qty", " 12.5 "},
                             {"rate", 7.5},
                             {"when", "2024-03-05"},
                             {"kind", "Tool"},
                             {"owner", "p1"},
                             {"active", true},
                             {"note", "line1\nline2"},
                             {"flag", "-late"}})});
    // Values as imports and other devices leave them: numbers as text with a thousands comma,
    // words in number fields, a short date, a dangling reference, "true" as text.
    store.put(Record{"items", "r2",
                     values({{"name", "=HYPERLINK(\"x\")"},
                             {"qty", "1,200"},
                             {"rate", "abc"},
                             {"when", "2024-3-5"},
                             {"owner", "gone"},
                             {"active", "true"},
                             {"flag", "-3"}})});
    // A number field holding a text that reads as no finite number, and a missing entry.
    store.put(Record{"items", "r3", values({{"number", std::int64_t{17}}, {"price", "NaN"}, {"qty", 4.0}})});

    // In r1 the text " 12.5 " is read as 12.5, so Total is 15000 x 12.5 = 187500.0. In r2 "1,200"
    // and "abc" are not read as numbers and print 0.0, and the short date leaves When blank
    // although Due is still filled. In r3 the text "NaN" gives a blank Price, unlike "abc", and a
    // missing Active is blank where the text "true" gives No. Dates typed by users print as 05 Mar
    // 2024, the computed Due as 2024-04-01.
    EXPECT_EQ(exportTableCsv(items, store),
              kBom + "Number,Name,Price,Qty,Rate,When,Kind,Owner,Active,Note,Total,Due,Count,Flag\n"
                     "IT-0001,\"Widget, large\",15000.0,12.5,7.5,05 Mar 2024,Tool,Asha Rao,Yes,\"line1\nline2\","
                     "187500.0,2024-04-01,3,'-late\n"
                     ",\"'=HYPERLINK(\"\"x\"\")\",0.0,0.0,0.0,,,,No,,0.0,2024-04-01,3,-3\n"
                     "17,,,4.0,0.0,,,,,,0.0,,3,\n");
}

TEST_F(TableExport, FollowsStoredOrderAfterReplaceAndRemove) {
    store.put(Record{"items", "a", values({{"name", "first"}})});
    store.put(Record{"items", "b", values({{"name", "second"}})});
    store.put(Record{"items", "c", values({{"name", "third"}})});
    // Putting an id that is already stored replaces the record in its old place, so "a" still
    // comes before "c" in the export.
    store.put(Record{"items", "a", values({{"name", "first, edited"}})});
    store.remove("items", "b");

    const std::string csv = exportTableCsv(items, store);
    // The cells after Name for a record that has nothing but a name: missing number fields print
    // 0.0, other missing fields stay blank. Count is 3 here with two records left, so it is not
    // the number of rows.
    const std::string tail = ",0.0,0.0,0.0,,,,,,0.0,,3,\n";
    EXPECT_EQ(csv, kBom + "Number,Name,Price,Qty,Rate,When,Kind,Owner,Active,Note,Total,Due,Count,Flag\n" +
                       ",\"first, edited\"" + tail + ",third" + tail);
}

// This table's header has no Number column, in contrast to items and employees.
TEST_F(TableExport, EmptyTableWithoutNumberGivesHeaderOnly) {
    EXPECT_EQ(exportTableCsv(tableByKey(ledgerApp(), "tags"), store), kBom + "Name\n");
}

TEST(TableExportStaff, EmployeesTableColumnsAndCells) {
    AppDefinition app;
    app.id = "tallivant";
    app.name = "Tallivant";
    app.currency = "Rs";
    app.tables = staff::tables(); // the plain tables, without computed figures
    FixedDayClock clock{Date{2024, 3, 10}};
    RecordStore store(app, clock);
    // The values are given in another order than the columns, with the number last, to show that
    // the column order does not come from the record. The integers 45000, 10 and 14 print as
    // 45000.0, 10.0 and 14.0, the missing overtime rate prints 0.0, and the phone number gets the
    // apostrophe.
    store.put(Record{"employees", "e1",
                     values({{"name", "Bilal Ahmed"},
                             {"dept", "Sales"},
                             {"designation", "Clerk"},
                             {"phone", "+92 300 1234567"},
                             {"joined", "2024-01-15"},
                             {"salary", std::int64_t{45000}},
                             {"shift", "09:00"},
                             {"grace", std::int64_t{10}},
                             {"leaves", std::int64_t{14}},
                             {"status", "Active"},
                             {"number", "EMP-0001"}})});

    EXPECT_EQ(
        exportTableCsv(tableByKey(app, "employees"), store),
        kBom + "Number,Name,Department,Designation,Phone,ID card number,Joining date,Monthly salary,"
               "Overtime rate per hour,Shift starts at,Late after (minutes),Paid leave per year (days),Bank account,"
               "Status\n"
               "EMP-0001,Bilal Ahmed,Sales,Clerk,'+92 300 1234567,,15 Jan 2024,45000.0,0.0,09:00,10.0,14.0,,Active\n");
}

// Unlike a table export, a report writes dates as 2024-03-05, pads the year to four digits (987
// becomes 0987) and keeps integers without a decimal point.
TEST(ReportCsv, WritesBodyThenTotalsWithDatesAsStoredText) {
    ReportTable report;
    report.headers = {"Employee", "Day", "Net pay", "Late"};
    report.rows = {
        {std::string("Asha Rao"), Date{2024, 3, 5}, 41250.5, std::int64_t{2}},
        {std::string("=cmd"), Date{987, 12, 1}, 15000.0},
    };
    report.totalsRow = std::vector<Cell>{std::string("Total"), Cell{}, 56250.5, std::int64_t{2}};
    // Marking Net pay as money adds no currency sign or grouping to the file: 41250.5 is written
    // as it stands.
    report.moneyColumns = {2};

    EXPECT_EQ(reportCsv(report), kBom + "Employee,Day,Net pay,Late\n"
                                        "Asha Rao,2024-03-05,41250.5,2\n"
                                        "'=cmd,0987-12-01,15000.0\n"
                                        "Total,,56250.5,2\n");
}

TEST(ReportCsv, WithoutTotalsRowWritesBodyOnly) {
    ReportTable report;
    report.headers = {"A"};
    report.rows = {{std::int64_t{1}}};
    EXPECT_EQ(reportCsv(report), kBom + "A\n1\n");
}

// Letters are lower-cased and each run of characters other than a-z and 0-9 becomes one hyphen,
// which is kept at either end: "Payroll (this month)" ends in "-.csv". The two bytes of the
// accented letter and the blank after it fall into one run, giving caf-sales.
TEST(CsvFileNames, ReportTitleBecomesSlug) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Payroll this month", "payroll-this-month.csv"},
        {"Leave balances", "leave-balances.csv"},
        {"Payroll (this month)", "payroll-this-month-.csv"},
        {"  Late arrivals -- this month", "-late-arrivals-this-month.csv"},
        {"Q1 2024 Summary", "q1-2024-summary.csv"},
        {"Caf\xC3\xA9 sales", "caf-sales.csv"},
    };
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(reportFileName(title), expected) << title;
    EXPECT_EQ(tableFileName(tableByKey(staff::app(), "employees")), "employees.csv");
}

TEST(WriteTextFile, WritesBytesAndReplacesWholeFile) {
    test::TempDir dir;
    const std::string path = dir.file("employees.csv");
    // The old content is far longer than the new text, so a write that did not cut the file would
    // leave x characters at its end.
    test::TempDir::write(path, std::string(5000, 'x'));

    const std::string text = kBom + "Name\n\xC3\x9Cmit\n";
    writeTextFile(path, text);

    EXPECT_EQ(test::TempDir::read(path), text);
    // No file with the .tmp ending may remain beside the finished one.
    EXPECT_FALSE(test::TempDir::exists(path + ".tmp"));
}

TEST(WriteTextFile, FailureIsThrownAndLeavesNothing) {
    test::TempDir dir;
    // The parent folder does not exist: the write must throw WriteError and not create the path.
    const std::string path = dir.file("missing-folder/out.csv");
    EXPECT_THROW(writeTextFile(path, "x"), WriteError);
    EXPECT_FALSE(test::TempDir::exists(path));
}

} // namespace
} // namespace tallivant
