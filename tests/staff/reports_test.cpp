/*
 * Checks the staff reports by building them against a small store and comparing headers, typed
 * cells and totals. The tests pick a report by its place in reports(), so the order fixed by the
 * first test gives the indexes in the others their meaning. The builders take no date: this month,
 * last month and this year follow from the store's clock, which stands at 12 March 2025. The
 * reports differ in whom they list: the attendance summary and leave balances drop people who have
 * left, while late arrivals and bank transfers keep them.
 */
#include "staff/payroll.h"
#include "staff/reports.h"
#include "staff_fixture.h"

namespace tallivant {
namespace {

using namespace staff;
using test::text;
using test::values;

class Reports : public test::StaffStore {};

TEST_F(Reports, ReportsInOrder) {
    // The later tests reach the reports as reports()[n], so a report inserted or moved here means
    // changing their indexes too.
    std::vector<ReportDef> defs = reports();
    // Stops the test before the lines below index a shorter list.
    ASSERT_EQ(defs.size(), 7u);
    EXPECT_EQ(defs[0].title, "Payroll this month");
    EXPECT_EQ(defs[0].description,
              "Salary earned for paid days, overtime pay, advances and net pay for every employee, so far this month.");
    EXPECT_EQ(defs[1].title, "Payroll last month");
    EXPECT_EQ(defs[1].description, "The complete payroll sheet for last month, ready to pay.");
    EXPECT_EQ(defs[2].title, "Attendance summary this month");
    EXPECT_EQ(defs[2].description, "Present, absent, half days, leave and late marks per employee.");
    EXPECT_EQ(defs[3].title, "Late arrivals this month");
    EXPECT_EQ(defs[3].description, "Every late check-in with the time and minutes late.");
    EXPECT_EQ(defs[4].title, "Leave balances");
    EXPECT_EQ(defs[4].description, "Leave allowed, taken and remaining this year.");
    EXPECT_EQ(defs[5].id, "salary-transfers-last-month");
    EXPECT_EQ(defs[6].id, "salary-transfers-this-month");
    // Only the payroll sheets print every payslip at once.
    for (std::size_t i = 0; i < defs.size(); ++i)
        EXPECT_EQ(defs[i].batch.has_value(), i < 2) << defs[i].title;

    // With no employees every report has no body rows.
    for (const ReportDef& d : defs)
        EXPECT_TRUE(d.build(store).rows.empty()) << d.title;
}

TEST_F(Reports, PayrollReportsUseThisAndLastMonth) {
    // The salary is chosen to divide evenly by the 31 days of March, so one paid day earns exactly
    // 1,000.
    Record emp = employee("Ali", values({{"salary", std::int64_t{31000}}}));
    day(emp, "2025-03-03", "Present");
    day(emp, "2025-02-03", "Present");
    day(emp, "2025-02-04", "Present");
    std::vector<ReportDef> defs = reports();
    EXPECT_EQ(defs[0].build(store).rows[0][6], Cell(1000.0));
    // Two paid days of February's 28. The result is not rounded, so the expected value is worked
    // out in the same way and not written as a decimal.
    EXPECT_EQ(defs[1].build(store).rows[0][6], Cell(31000.0 * 2 / 28));
    // The sheet for the 1st equals the report built on the 12th: the date only names the month.
    EXPECT_EQ(defs[0].build(store).rows, buildPayrollSheet(store, Date{2025, 3, 1}).rows);
}

// Ali has a record of each status, Gone has left and Bina has no records, which together show who
// gets a row and what is counted in it.
TEST_F(Reports, AttendanceSummaryCountsEachStatusOnce) {
    Record ali = employee("Ali", values({{"dept", text("Sales")}}));
    Record gone = employee("Gone", values({{"status", text("Left")}}));
    employee("Bina");
    // Half an hour after the 09:00 shift is beyond the 10 minutes' grace, so this is the one late
    // mark; 09:05 on the next day is within it.
    day(ali, "2025-03-03", "Present", values({{"in", text("09:30")}, {"ot", std::int64_t{2}}}));
    day(ali, "2025-03-04", "Present", values({{"in", text("09:05")}}));
    // Arriving at 12:00 on a half day is not late, but the overtime counts: 2 + 0.5 = 2.5.
    day(ali, "2025-03-05", "Half day", values({{"in", text("12:00")}, {"ot", 0.5}}));
    day(ali, "2025-03-06", "Absent");
    day(ali, "2025-03-07", "Leave");
    // A holiday and a weekly off have no column of their own and must not slip into another one.
    day(ali, "2025-03-08", "Holiday");
    day(ali, "2025-03-09", "Weekly off");
    day(ali, "2025-02-10", "Present", values({{"in", text("11:00")}}));
    // Left out although the record is from this month, because the employee is no longer active.
    day(gone, "2025-03-03", "Present");

    ReportTable t = reports()[2].build(store);
    EXPECT_EQ(t.headers, (std::vector<std::string>{"Employee", "Department", "Present", "Absent", "Half day", "Leave",
                                                   "Late", "Overtime hours"}));
    EXPECT_FALSE(t.totalsRow);
    EXPECT_TRUE(t.moneyColumns.empty());
    using I = std::int64_t;
    // Cells compare by type as well as by value: the counts are integers and the overtime is a
    // floating-point number, so I{0} and 0.0 are not interchangeable. Bina's row shows that an
    // active employee without records is listed with zeros.
    std::vector<std::vector<Cell>> expected = {
        {std::string("Ali"), std::string("Sales"), I{2}, I{1}, I{1}, I{1}, I{1}, 2.5},
        {std::string("Bina"), std::string(), I{0}, I{0}, I{0}, I{0}, I{0}, 0.0},
    };
    EXPECT_EQ(t.rows, expected);
}

TEST_F(Reports, LateArrivalsNewestFirstForAnyEmployee) {
    Record ali = employee("Ali");
    Record gone = employee("Gone", values({{"status", text("Left")}, {"shift", text("07:30")}}));
    // The shift is written with a dot and the grace is blank. The blank counts as no grace, so one
    // minute after the start is already late.
    Record early = employee("Early", values({{"shift", text("8.00")}, {"grace", text("")}}));
    day(ali, "2025-03-03", "Present", values({{"in", text("09:11")}}));
    day(gone, "2025-03-10", "Present", values({{"in", text("07:55")}}));
    day(ali, "2025-03-05", "Present", values({{"in", text("09:10")}})); // within the grace
    day(early, "2025-03-03", "Present", values({{"in", text("8:01 am")}}));
    day(ali, "2025-03-10", "Present", values({{"in", text("10:00")}}));
    day(ali, "2025-02-27", "Present", values({{"in", text("10:00")}})); // last month
    // A half day is not listed, however late the check-in.
    day(ali, "2025-03-11", "Half day", values({{"in", text("13:00")}}));

    ReportTable t = reports()[3].build(store);
    EXPECT_EQ(t.headers, (std::vector<std::string>{"Date", "Employee", "Shift starts", "Checked in", "Minutes late"}));
    EXPECT_FALSE(t.totalsRow);
    using I = std::int64_t;
    // Minutes late run from the start of the shift, not from the end of the grace: 09:11 against
    // 09:00 gives 11, not 1. Records of the same date keep the order in which they were added, so
    // Gone comes before Ali on the 10th. The two times are shown as they were typed, such as
    // "8.00" and "8:01 am".
    std::vector<std::vector<Cell>> expected = {
        {Date{2025, 3, 10}, std::string("Gone"), std::string("07:30"), std::string("07:55"), I{25}},
        {Date{2025, 3, 10}, std::string("Ali"), std::string("09:00"), std::string("10:00"), I{60}},
        {Date{2025, 3, 3}, std::string("Ali"), std::string("09:00"), std::string("09:11"), I{11}},
        {Date{2025, 3, 3}, std::string("Early"), std::string("8.00"), std::string("8:01 am"), I{1}},
    };
    EXPECT_EQ(t.rows, expected);
}

TEST_F(Reports, LeaveBalancesForActiveEmployees) {
    Record ali = employee("Ali", values({{"leaves", std::int64_t{14}}}));
    Record none = employee("None");
    Record gone = employee("Gone", values({{"status", text("Left")}, {"leaves", std::int64_t{14}}}));
    // Both end days count, so 3 to 5 February is three days. The leave of 2024 below must not be
    // added to this year's.
    leave(ali, "2025-02-03", "2025-02-05", "Approved");
    leave(ali, "2024-02-03", "2024-02-05", "Approved");
    leave(none, "2025-02-03", "2025-02-03", "Approved", "Casual");
    leave(gone, "2025-02-03", "2025-02-03", "Approved");

    ReportTable t = reports()[4].build(store);
    EXPECT_EQ(t.headers, (std::vector<std::string>{"Employee", "Allowed", "Taken", "Remaining"}));
    // Nothing is allowed to the second employee and one casual day is taken, so the remainder is 0
    // − 1 = −1: it may go below zero, and casual leave counts like annual.
    std::vector<std::vector<Cell>> expected = {
        {std::string("Ali"), 14.0, 3.0, 11.0},
        {std::string("None"), 0.0, 1.0, -1.0},
    };
    EXPECT_EQ(t.rows, expected);
    // Asked for 2024, the same function finds the other leave, again three days of 14.
    EXPECT_EQ(buildLeaveBalances(store, 2024).rows[0], (std::vector<Cell>{std::string("Ali"), 14.0, 3.0, 11.0}));
}

// The bank pays what the sheet lists, so every employee on the payroll is either on it or set
// apart, and the amounts are those the bank can take.
TEST_F(Reports, SalaryTransfersSetApartWhomTheBankCannotPay) {
    // Two decimals let the rounding of the transfer amounts show; the end of the test repeats the
    // build with none.
    store.setSettings(values({{"decimals", std::int64_t{2}}}));
    // February 2025 has 28 days.
    Record paid = employee("Ali", values({{"salary", std::int64_t{30000}}, {"bank", text(" PK36 0001 ")}}));
    Record noBank = employee("Bina", values({{"salary", std::int64_t{28000}}}));
    // One paid day earns 28,000 ÷ 28 = 1,000, and the advance of 5,000 below takes it to −4,000.
    Record owes = employee("Chand", values({{"salary", std::int64_t{28000}}, {"bank", text("PK99")}}));
    Record nothing = employee("Dev", values({{"bank", text("PK12")}}));
    Record left =
        employee("Esha", values({{"salary", std::int64_t{28000}}, {"bank", text("PK55")}, {"status", text("Left")}}));
    employee("Farid", values({{"salary", std::int64_t{50000}}, {"bank", text("PK77")}}));
    // Three paid days each. Bina earns 3,000 like Esha, so the missing account is the sole reason
    // she is set apart.
    for (const Record& e : {paid, noBank, left})
        for (const char* d : {"2025-02-03", "2025-02-04", "2025-02-05"})
            day(e, d, "Present");
    day(owes, "2025-02-03", "Present");
    add("advances", values({{"employee", owes.id}, {"date", text("2025-02-10")}, {"amount", std::int64_t{5000}}}));

    const ReportTable t = reports()[5].build(store);
    EXPECT_EQ(t.headers, (std::vector<std::string>{"Code", "Employee", "Bank account", "Net pay"}));
    EXPECT_EQ(t.moneyColumns, (std::set<int>{3}));
    // 30000 × 3 ÷ 28 = 3214.2857…: the bank gets 3214.29; the one who left is still owed.
    ASSERT_EQ(t.rows.size(), 2u);
    // The account is trimmed at both ends, while the space inside it stays.
    EXPECT_EQ(t.rows[0],
              (std::vector<Cell>{paid.text("number"), std::string("Ali"), std::string("PK36 0001"), 3214.29}));
    EXPECT_EQ(t.rows[1], (std::vector<Cell>{left.text("number"), std::string("Esha"), std::string("PK55"), 3000.0}));
    // Checked before the next line reads through it, as a table may have no totals row.
    ASSERT_TRUE(t.totalsRow);
    EXPECT_EQ(*t.totalsRow, (std::vector<Cell>{std::string("Total"), std::string(), std::string(), 6214.29}));

    ASSERT_TRUE(t.aside);
    EXPECT_EQ(t.aside->heading, "Not paid by bank transfer");
    // The rows set apart have the same columns as the sheet: the name is at 1 and the net pay at
    // 3.
    std::vector<std::string> apart;
    for (const auto& row : t.aside->rows)
        apart.push_back(std::get<std::string>(row[1]));
    // No account; net pay below zero (1,000 − 5,000); nothing earned (active, but no days).
    EXPECT_EQ(apart, (std::vector<std::string>{"Bina", "Chand", "Dev", "Farid"}));
    EXPECT_EQ(t.aside->rows[1][3], Cell(-4000.0));

    // Without decimals the bank is given whole amounts.
    store.setSettings(values({{"decimals", std::int64_t{0}}}));
    // The settings are read on every build, so a new table is needed: the same 3,214.2857 now
    // becomes 3,214.
    EXPECT_EQ(reports()[5].build(store).rows[0][3], Cell(3214.0));
}

} // namespace
} // namespace tallivant
