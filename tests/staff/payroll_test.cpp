/*
 * Checks month arithmetic, pay figures and the payroll sheet against amounts worked out by hand.
 * The tests fill a store through the shared fixture, compute pay for one employee and month, then
 * read the same figures from the sheet's rows and totals. They also settle who appears on a sheet,
 * how empty or unreadable amounts count, and that records without an existing employee change no
 * report, card or list.
 */
#include "core/format.h"
#include "staff/attendance.h"
#include "staff/payroll.h"
#include "staff/reports.h"
#include "staff/summary.h"
#include "staff_fixture.h"

namespace tallivant {
namespace {

using namespace staff;
using test::text;
using test::values;

TEST(MonthArithmetic, DaysInMonth) {
    EXPECT_EQ(staff::daysInMonth(Date{2024, 2, 10}), 29);
    EXPECT_EQ(staff::daysInMonth(Date{2025, 2, 1}), 28);
    // A century year is a leap year only when 400 divides it: 1900 has 28 days in February and
    // 2000 has 29.
    EXPECT_EQ(staff::daysInMonth(Date{1900, 2, 1}), 28);
    EXPECT_EQ(staff::daysInMonth(Date{2000, 2, 1}), 29);
    EXPECT_EQ(staff::daysInMonth(Date{2025, 4, 30}), 30);
    EXPECT_EQ(staff::daysInMonth(Date{2025, 12, 31}), 31);
}

TEST(MonthArithmetic, AddMonthsKeepsTheDayWhereItCan) {
    struct Case {
        Date from;
        int n;
        Date to;
    };
    // A day the target month lacks becomes its last day, so 31 March less one month is 28
    // February, or 29 in 2024. Steps over a year's end go both ways: March 2025 less 14 months is
    // January 2024.
    const Case cases[] = {
        {{2025, 3, 31}, -1, {2025, 2, 28}},  {{2024, 3, 31}, -1, {2024, 2, 29}}, {{2025, 1, 15}, -1, {2024, 12, 15}},
        {{2025, 1, 31}, 1, {2025, 2, 28}},   {{2025, 12, 5}, 1, {2026, 1, 5}},   {{2025, 3, 12}, -14, {2024, 1, 12}},
        {{2025, 3, 12}, -12, {2024, 3, 12}}, {{2025, 1, 1}, -13, {2023, 12, 1}}, {{2025, 5, 31}, 25, {2027, 6, 30}},
        {{2025, 5, 20}, 0, {2025, 5, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(addMonths(c.from, c.n), c.to) << dateText(c.from) << " + " << c.n;
}

TEST(MonthArithmetic, LastMonthIsTheFirstOfThePreviousMonth) {
    // The parentheses keep the commas inside the braces from splitting the macro's arguments. The
    // result is the first of the month and not the same day, as addMonths would give.
    EXPECT_EQ(lastMonthDate(Date{2025, 1, 20}), (Date{2024, 12, 1}));
    EXPECT_EQ(lastMonthDate(Date{2025, 3, 31}), (Date{2025, 2, 1}));
}

class Payroll : public test::StaffStore {
protected:
    // June 2025 has 30 days.
    Record worker() {
        // The records made here come to 25 paid days: 20 present, two halves and four weekly offs,
        // with nothing for the unpaid leave and the absence. At 60000 for 30 days each is worth
        // 2000, so the salary earned is 50000.
        Record emp = employee("Ali", values({{"salary", std::int64_t{60000}},
                                             {"otrate", std::int64_t{400}},
                                             {"number", text("EMP-0042")},
                                             {"dept", text("Sales")}}));
        // Carried on through all the groups, so the records fill 1 to 28 June and leave the 29th
        // and 30th free for a test to use.
        int d = 1;
        for (int i = 0; i < 20; ++i)
            day(emp, dateText(Date{2025, 6, d++}), "Present");
        for (int i = 0; i < 2; ++i)
            day(emp, dateText(Date{2025, 6, d++}), "Half day");
        for (int i = 0; i < 4; ++i)
            day(emp, dateText(Date{2025, 6, d++}), "Weekly off");
        day(emp, dateText(Date{2025, 6, d++}), "Leave", values({{"paidleave", text("Unpaid")}}));
        day(emp, dateText(Date{2025, 6, d++}), "Absent");
        return emp;
    }
};

TEST_F(Payroll, ProRataSalaryOvertimeAndAdvances) {
    Record emp = worker();
    // The 3rd is already Present, and the holiday adds a full day to make 26. The salary earned is
    // then 52000, and with 1200 overtime and 10000 taken in advance the net pay is 43200.
    day(emp, "2025-06-03", "Holiday", values({{"ot", std::int64_t{3}}})); // a second record of a day counts too
    advance(emp, "2025-06-10", std::int64_t{10000});
    // Dated the day after June ends, so it must not reduce June's pay.
    advance(emp, "2025-07-01", std::int64_t{5000});
    const Date june{2025, 6, 15};

    EXPECT_EQ(paidDays(emp, store, june), 26);
    EXPECT_EQ(overtimeHours(emp, store, june), 3);
    EXPECT_EQ(monthAdvances(emp, store, june), 10000);
    PayFigures pay = computePay(emp, store, june);
    EXPECT_DOUBLE_EQ(pay.salaryEarned, 60000.0 * 26 / 30);
    EXPECT_EQ(pay.overtimePay, 1200);
    EXPECT_EQ(pay.advance, 10000);
    EXPECT_DOUBLE_EQ(pay.netPay, 60000.0 * 26 / 30 + 1200 - 10000);
}

TEST_F(Payroll, TheWorkedExample) {
    Record emp = worker();
    // An absent day earns no salary but its overtime still counts: three hours at 400 add 1200.
    // The figures below are salary earned, overtime pay, advance and net pay, so 50000 + 1200 -
    // 10000 gives 41200.
    day(emp, "2025-06-29", "Absent", values({{"ot", std::int64_t{3}}}));
    advance(emp, "2025-06-10", std::int64_t{10000});
    PayFigures pay = computePay(emp, store, Date{2025, 6, 1});
    EXPECT_EQ(pay, (PayFigures{50000, 1200, 10000, 41200}));
}

TEST_F(Payroll, UsesTheEmployeeRecordGivenAndReadsEmptyAmountsAsZero) {
    // The empty salary counts as 0, while the rate is a number held as text and is read as one:
    // two hours at 250.5 make 501. The advance of "abc" likewise counts as 0, which leaves 300.25.
    Record emp = employee("Ali", values({{"salary", text("")}, {"otrate", text("250.5")}}));
    day(emp, "2025-03-03", "Present", values({{"ot", text("2")}}));
    advance(emp, "2025-03-04", text("abc"));
    advance(emp, "2025-03-05", 300.25);
    advance(emp, "2025-3-6", std::int64_t{1000}); // unreadable date: in no month
    EXPECT_EQ(computePay(emp, store, store.today()), (PayFigures{0, 501, 300.25, 501 - 300.25}));

    // An edited copy not yet saved is computed from its own values.
    Record edited = emp;
    // The stored record still has no salary. One day of 31 at 31000 earns 1000, so the figure can
    // only come from the copy.
    edited.values.set("salary", std::int64_t{31000});
    EXPECT_EQ(computePay(edited, store, store.today()).salaryEarned, 1000);
}

TEST_F(Payroll, LastMonthOfJanuaryIsDecemberWith31Days) {
    // The month before is in another year. Dividing by December's 31 days gives exactly 1000 for
    // the one day worked.
    clock.setToday(Date{2025, 1, 10});
    Record emp = employee("Ali", values({{"salary", std::int64_t{31000}}}));
    day(emp, "2024-12-31", "Present");
    EXPECT_EQ(computePay(emp, store, lastMonthDate(store.today())).salaryEarned, 1000);
}

TEST_F(Payroll, SheetRowsTotalsAndCellKinds) {
    Record ali = worker();
    Record left = employee("Gone", values({{"status", text("Left")}, {"salary", std::int64_t{1000}}}));
    day(left, "2025-05-30", "Present"); // left before June: no line
    Record bina = employee("Bina", values({{"salary", 30000.5}}));
    // Bina has overtime hours but no overtime rate, so the sheet shows 1.5 hours and an overtime
    // pay of 0.
    day(bina, "2025-06-02", "Half day", values({{"ot", 1.5}}));
    advance(bina, "2025-06-02", std::int64_t{100});

    ReportTable sheet = buildPayrollSheet(store, Date{2025, 6, 30});
    EXPECT_EQ(sheet.headers,
              (std::vector<std::string>{"Code", "Employee", "Department", "Monthly salary", "Paid days",
                                        "Overtime hours", "Salary earned", "Overtime pay", "Advance", "Net pay"}));
    // Columns count from zero. Paid days and overtime hours, 4 and 5, are numbers but not money,
    // so they are left out of the set.
    EXPECT_EQ(sheet.moneyColumns, (std::set<int>{3, 6, 7, 8, 9}));
    ASSERT_EQ(sheet.rows.size(), 2u);
    EXPECT_EQ(sheet.rows[0], (std::vector<Cell>{std::string("EMP-0042"), std::string("Ali"), std::string("Sales"),
                                                60000.0, 25.0, 0.0, 50000.0, 0.0, 0.0, 50000.0}));
    // Written in the order the pay rule uses, salary times days and then divided, because the
    // cells are compared exactly.
    const double binaEarned = 30000.5 * 0.5 / 30;
    EXPECT_EQ(sheet.rows[1], (std::vector<Cell>{std::string(bina.text("number")), std::string("Bina"), std::string(),
                                                30000.5, 0.5, 1.5, binaEarned, 0.0, 100.0, binaEarned - 100}));
    ASSERT_TRUE(sheet.totalsRow);
    // Paid days get an empty text instead of a sum, while overtime hours are added up. The
    // salaries make 60000 + 30000.5.
    EXPECT_EQ(*sheet.totalsRow,
              (std::vector<Cell>{std::string("Total"), std::string(), std::string(), 90000.5, std::string(), 1.5,
                                 50000 + binaEarned, 0.0, 100.0, 50000 + binaEarned - 100}));
}

// The sheet the owner pays from must hold everyone owed for the month, also who has left since.
TEST_F(Payroll, ALeaverIsOnTheSheetOfEveryMonthTheyWorkedOrTookAnAdvanceIn) {
    // Has no records at all and is still listed, since an active employee needs none to be on the
    // sheet.
    Record stays = employee("Stays");
    Record worked = employee("Worked in June", values({{"status", text("Left")}, {"salary", std::int64_t{30000}}}));
    day(worked, "2025-06-30", "Present");
    Record advanced = employee("Advance in June", values({{"status", text("Left")}}));
    advance(advanced, "2025-06-15", std::int64_t{500});
    // Has a record on the last day before June and an advance on the first day after it, so both
    // edges of the month are tested.
    Record gone = employee("Gone before", values({{"status", text("Left")}}));
    day(gone, "2025-05-31", "Present");
    advance(gone, "2025-07-01", std::int64_t{100});

    ReportTable june = buildPayrollSheet(store, Date{2025, 6, 1});
    std::vector<std::string> names;
    for (const auto& row : june.rows)
        names.push_back(std::get<std::string>(row[1]));
    EXPECT_EQ(names, (std::vector<std::string>{"Stays", "Worked in June", "Advance in June"}));
    EXPECT_EQ(june.rows[1][6], Cell(1000.0));
    // With nothing earned, the advance makes the net pay negative. It is not raised to zero, and
    // the total below takes it in: 1000 - 500 is 500.
    EXPECT_EQ(june.rows[2][9], Cell(-500.0));
    EXPECT_EQ((*june.totalsRow)[9], Cell(1000.0 - 500.0));
}

TEST_F(Payroll, PaidDaysShowWithTwoDecimalsOnlyWhenFractional) {
    Record emp = employee("Ali");
    // The 2nd to the 22nd are 21 full days, shown without decimals. The half day added below makes
    // 21.5, shown as 21.50.
    for (int d = 2; d <= 22; ++d)
        day(emp, dateText(Date{2025, 6, d}), "Present");
    ReportTable sheet = buildPayrollSheet(store, Date{2025, 6, 1});
    EXPECT_EQ(formatValue(sheet.rows[0][4], false, MoneyFormat{"Rs", 0}, Translator{}), "21");
    day(emp, "2025-06-23", "Half day");
    sheet = buildPayrollSheet(store, Date{2025, 6, 1});
    EXPECT_EQ(formatValue(sheet.rows[0][4], false, MoneyFormat{"Rs", 0}, Translator{}), "21.50");
}

TEST_F(Payroll, SheetWithoutActiveEmployeesHasZeroTotals) {
    // An empty status is not Active, and without records in the month the employee gets no line.
    // The totals row is there all the same, with zeros in its number columns.
    employee("Gone", values({{"status", text("")}}));
    ReportTable sheet = buildPayrollSheet(store, store.today());
    EXPECT_TRUE(sheet.rows.empty());
    EXPECT_EQ(*sheet.totalsRow, (std::vector<Cell>{std::string("Total"), std::string(), std::string(), 0.0,
                                                   std::string(), 0.0, 0.0, 0.0, 0.0, 0.0}));
}

// Everything the owner reads from the records: every report, every dashboard card and list.
std::vector<std::string> everyFigure(const RecordStore& store) {
    // Turns each figure into a text that starts with where it came from, so two states of a store
    // compare as plain lists and a difference names its report or card. Listed records go in by
    // id, which stays the same between calls.
    std::vector<std::string> out;
    for (const ReportDef& report : reports()) {
        ReportTable t = report.build(store);
        for (const auto& row : t.rows)
            for (const Cell& cell : row)
                out.push_back(report.id + ": " + formatValue(cell, false, {"Rs", 2}, Translator()));
        if (t.totalsRow)
            for (const Cell& cell : *t.totalsRow)
                out.push_back(report.id + " total: " + formatValue(cell, false, {"Rs", 2}, Translator()));
    }
    for (const DashboardCard& card : dashboardCards())
        out.push_back(card.label + ": " + card.value(store, {"Rs", 2}));
    for (const DashboardList& list : dashboardLists())
        for (const Record* r : list.items(store))
            out.push_back(list.title + ": " + r->id);
    return out;
}

// Attendance, leave and advances of an employee who was deleted on another device while this one
// recorded them belong to nobody: no figure counts them until they are given to an employee.
TEST_F(Payroll, RecordsOfAnEmployeeWhoNoLongerExistsCountNowhere) {
    Record ali = employee("Ali", values({{"salary", std::int64_t{31000}}, {"otrate", std::int64_t{100}}}));
    day(ali, "2025-03-11", "Present");
    // Taken before the second employee exists, so it shows what the owner must see again once that
    // employee is gone.
    const std::vector<std::string> before = everyFigure(store);

    Record gone = employee("Gone", values({{"salary", std::int64_t{99999}}}));
    // One record for each way into a figure: today's attendance with overtime, an absence last
    // month, an advance, and leave both waiting and approved.
    std::vector<Record> orphans = {
        day(gone, "2025-03-12", "Present", values({{"in", text("10:30")}, {"ot", std::int64_t{2}}})),
        day(gone, "2025-02-27", "Absent"),
        advance(gone, "2025-03-05", std::int64_t{700}),
        leave(gone, "2025-03-20", "2025-03-21", "Pending"),
        leave(gone, "2025-03-02", "2025-03-03", "Approved"),
    };
    store.remove("employees", gone.id);
    EXPECT_EQ(everyFigure(store), before);
    EXPECT_EQ(computePay(ali, store, store.today()), (PayFigures{1000, 0, 0, 1000}));

    // Given to Ali, they are his.
    for (Record r : orphans) {
        // Put back under the same id, so the record changes its owner and no copy is added.
        r.values.set("employee", ali.id);
        store.put(std::move(r));
    }
    EXPECT_NE(everyFigure(store), before);
    // Two March days at 1000, two overtime hours at 100 and the advance of 700 give 2000 + 200 -
    // 700 = 1500. The absence is in February and does not touch March.
    EXPECT_EQ(computePay(ali, store, store.today()), (PayFigures{2000, 200, 700, 1500}));
    // Only the approved leave of 2 and 3 March counts; the one still waiting adds nothing.
    EXPECT_EQ(leaveTaken(ali, store, 2025), 2);
}

} // namespace
} // namespace tallivant
