/*
 * Checks the payslip that buildPayslip makes from an employee, the store and a date in the wanted
 * month. The tests set up records through the StaffStore helpers, build the document and compare
 * its finished text, so rounding, separators and signs are held fixed along with the figures. The
 * driver's records serve the two tests that trace a full calculation; the others use nearly empty
 * employees to reach the edges. The last test goes through payslipDocuments, whose builders take
 * no date and get the month from the store.
 */
#include "staff/payslip.h"
#include "staff_fixture.h"

namespace tallivant {
namespace {

using namespace staff;
using test::text;
using test::values;

class Payslip : public test::StaffStore {
protected:
    // 22 present days and a half day in March (31 days), today being 12 March 2025.
    Record driver() {
        Record emp = employee("Fahad", values({{"salary", std::int64_t{65000}},
                                               {"otrate", std::int64_t{300}},
                                               {"designation", text("Driver")},
                                               {"dept", text("Drivers")},
                                               {"bank", text("PK00 1234")},
                                               {"number", text("EMP-0006")}}));
        // These days run past today, the 12th, and still count: the slip covers the month's
        // records, not just those up to today.
        for (int d = 1; d <= 22; ++d)
            day(emp, dateText(Date{2025, 3, d}), "Present");
        // A half day gives 0.5 of a paid day but its overtime in full: 1.5 hours × 300 = 450.
        day(emp, "2025-03-23", "Half day", values({{"ot", 1.5}}));
        day(emp, "2025-03-24", "Absent");
        // Neither the absence nor the unpaid leave adds a paid day, so the total stays at 22 + 0.5
        // = 22.5. The leave still shows in the Leave count.
        day(emp, "2025-03-25", "Leave", values({{"paidleave", text("Unpaid")}}));
        return emp;
    }
};

TEST_F(Payslip, Document) {
    Record emp = driver();
    advance(emp, "2025-03-05", std::int64_t{10000});
    PrintDocument doc = buildPayslip(emp, store, Date{2025, 3, 1});

    EXPECT_EQ(doc.title, "Payslip");
    EXPECT_EQ(doc.subtitle, "EMP-0006 · March 2025");
    EXPECT_EQ(doc.meta, "12 Mar 2025");
    EXPECT_EQ(doc.info, (std::vector<std::pair<std::string, std::string>>{
                            {"Employee", "Fahad"}, {"Designation", "Driver, Drivers"}, {"Bank account", "PK00 1234"}}));
    // Stops the test if a section is missing, since the lines below index both.
    ASSERT_EQ(doc.sections.size(), 2u);

    const PrintSection& attendance = doc.sections[0];
    EXPECT_EQ(attendance.title, "Attendance");
    EXPECT_EQ(attendance.headers,
              (std::vector<std::string>{"Present", "Half days", "Leave", "Absent", "Paid days", "Overtime hours"}));
    EXPECT_EQ(attendance.rows, (std::vector<std::vector<std::string>>{{"22", "1", "1", "1", "22.5", "1.5"}}));
    EXPECT_FALSE(attendance.totalsRow);
    EXPECT_TRUE(attendance.rightAligned.empty());

    const PrintSection& pay = doc.sections[1];
    EXPECT_EQ(pay.title, "Pay");
    EXPECT_EQ(pay.headers, (std::vector<std::string>{"Earnings and deductions", "Amount"}));
    // 65,000 × 22.5 ÷ 31 = 47,177.42, shown in whole units.
    EXPECT_EQ(pay.rows, (std::vector<std::vector<std::string>>{{"Monthly salary", "65,000"},
                                                               {"Salary earned (22.5 of 31 days)", "47,177"},
                                                               {"Overtime pay", "450"},
                                                               {"Less: advance", "-10,000"}}));
    EXPECT_FALSE(pay.totalsRow);
    // Columns count from 0, so this is the Amount column.
    EXPECT_EQ(pay.rightAligned, (std::set<int>{1}));

    // 47,177.42 + 450 − 10,000 = 37,627.42, shown without the fraction.
    EXPECT_EQ(doc.totals, (std::vector<std::pair<std::string, std::string>>{{"Net pay", "Rs 37,627"}}));
    EXPECT_EQ(doc.signatures, (std::vector<std::string>{"Employee", "Authorised signatory"}));
}

// Of the two settings changed here, the payslip follows the currency symbol but not the number of
// decimals.
TEST_F(Payslip, WholeUnitsWhateverTheDecimalsSettingAndTheSettingsSymbol) {
    Record emp = driver();
    store.setSettings(values({{"decimals", std::int64_t{2}}, {"currency", text("PKR")}}));
    // Today is the 12th and the other test passes the 1st: any day of the month selects that
    // month.
    PrintDocument doc = buildPayslip(emp, store, store.today());
    EXPECT_EQ(doc.sections[1].rows[1][1], "47,177");
    EXPECT_EQ(doc.sections[1].rows[3][1], "-0"); // no advance this month
    // With no advance to take off, 47,177.42 + 450 = 47,627.42.
    EXPECT_EQ(doc.totals[0].second, "PKR 47,627");
}

TEST_F(Payslip, NegativeNetPayAndFullPaidDays) {
    // Without a salary the paid day earns 0, so the advance alone makes the net pay: 0 − 2,500. It
    // is shown as negative, not raised to zero.
    Record emp = employee("Ali", values({{"number", text("EMP-0001")}}));
    day(emp, "2025-03-03", "Present");
    advance(emp, "2025-03-04", std::int64_t{2500});
    PrintDocument doc = buildPayslip(emp, store, store.today());
    // Paid days keep one decimal even when the number is whole.
    EXPECT_EQ(doc.sections[0].rows[0][4], "1.0");
    EXPECT_EQ(doc.sections[1].rows[0][1], "0");
    EXPECT_EQ(doc.totals[0].second, "Rs -2,500");
}

TEST_F(Payslip, SubtitleAndDesignationWithMissingParts) {
    struct Case {
        const char* designation;
        const char* dept;
        const char* shown;
    };
    const Case cases[] = {
        {"Driver", "Drivers", "Driver, Drivers"}, {"", "Drivers", "Drivers"}, {"Driver", "", "Driver"}, {"", "", ""}};
    for (const Case& c : cases) {
        // This record is never stored: the payslip takes the employee's details from the record it
        // is handed.
        Record emp{"employees", "x", values({{"designation", text(c.designation)}, {"dept", text(c.dept)}})};
        PrintDocument doc = buildPayslip(emp, store, Date{2024, 3, 9});
        EXPECT_EQ(doc.info[1].second, c.shown) << c.designation << '/' << c.dept;
        // The record has no number, so the subtitle starts with the separator. The month is that
        // of the date passed, not of today.
        EXPECT_EQ(doc.subtitle, " · March 2024");
    }
}

TEST_F(Payslip, DocumentsForThisAndLastMonth) {
    Record emp = employee("Ali", values({{"number", text("EMP-0001")}}));
    std::vector<RecordDocument> docs = payslipDocuments();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].label, "Payslip (this month)");
    EXPECT_EQ(docs[0].build(emp, store).subtitle, "EMP-0001 · March 2025");
    EXPECT_EQ(docs[1].label, "Payslip (last month)");
    EXPECT_EQ(docs[1].build(emp, store).subtitle, "EMP-0001 · February 2025");
    // February 2025 has 28 days and no records here, so the line is present with zero paid days.
    EXPECT_EQ(docs[1].build(emp, store).sections[1].rows[1][0], "Salary earned (0.0 of 28 days)");
}

} // namespace
} // namespace tallivant
