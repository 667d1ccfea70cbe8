/*
 * Works out pay from attendance and advances and lays it out as the payroll sheet. For one
 * employee and month, monthDays adds up paid days and overtime and pay turns them into amounts;
 * the public functions fetch the store's index and call these helpers. buildPayrollSheet takes its
 * people from payrollEmployees and uses the same helpers, so a sheet row and computePay agree.
 */
#include "payroll.h"

#include "attendance.h"
#include "store_index.h"

#include <algorithm>

namespace tallivant::staff {

namespace {

struct MonthDays {
    double paid = 0;
    double overtime = 0;
};

// Paid days and overtime in one pass: the payroll sheet needs both for every employee.
MonthDays monthDays(const StoreIndex& index, const Record& employee, const Date& month) {
    MonthDays out;
    for (const Record* r : index.monthAttendance(employee.id, month)) {
        out.paid += paidDayWeight(*r);
        out.overtime += r->number("ot");
    }
    return out;
}

// The index is asked by employee only, so the month is picked out here; an advance without a
// readable date counts in no month.
double advancesIn(const StoreIndex& index, const Record& employee, const Date& month) {
    double sum = 0;
    for (const Record* r : index.advances(employee.id)) {
        std::optional<Date> date = readDate(r->get("date"));
        if (date && date->year == month.year && date->month == month.month) sum += r->number("amount");
    }
    return sum;
}

// Looks for a record, not an amount: an advance of 0 still gives an inactive employee a row, which
// testing the sum would miss.
bool hasAdvanceIn(const StoreIndex& index, const Record& employee, const Date& month) {
    for (const Record* r : index.advances(employee.id)) {
        std::optional<Date> date = readDate(r->get("date"));
        if (date && date->year == month.year && date->month == month.month) return true;
    }
    return false;
}

// For a salary of 30000 with 22.5 paid days in June, 10 overtime hours at 150 and an advance of
// 5000: earned is 30000 * 22.5 / 30 = 22500, overtime pay 1500 and net pay 19000.
PayFigures pay(const StoreIndex& index, const Record& employee, const Date& month, const MonthDays& days) {
    PayFigures out;
    // Multiply before dividing, so whole salaries over whole months stay exact where they can.
    out.salaryEarned = employee.number("salary") * days.paid / daysInMonth(month);
    out.overtimePay = days.overtime * employee.number("otrate");
    out.advance = advancesIn(index, employee, month);
    out.netPay = out.salaryEarned + out.overtimePay - out.advance;
    return out;
}

} // namespace

int daysInMonth(const Date& date) {
    // The qualifier is needed: inside this namespace the one-argument function hides the
    // two-argument one.
    return tallivant::daysInMonth(date.year, date.month);
}

Date addMonths(const Date& date, int months) {
    // Months are counted from 0 so that division splits off the years. January 2027 minus 1 gives
    // k = -1, quotient 0 and remainder -1, which the correction below turns into month index 11 of
    // the year before: December 2026.
    const long long k = (date.month - 1) + static_cast<long long>(months);
    long long yearShift = k / 12;
    long long monthIndex = k % 12;
    if (monthIndex < 0) { // floor, so that going back from January lands in the previous year
        monthIndex += 12;
        yearShift -= 1;
    }
    Date out;
    out.year = date.year + static_cast<int>(yearShift);
    out.month = static_cast<int>(monthIndex) + 1;
    // Needs the new year and month already set, since the length of February depends on the year.
    out.day = std::min(date.day, tallivant::daysInMonth(out.year, out.month));
    return out;
}

Date lastMonthDate(const Date& today) {
    return addMonths(Date{today.year, today.month, 1}, -1);
}

double paidDays(const Record& employee, const RecordStore& store, const Date& month) {
    return monthDays(*StoreIndex::of(store), employee, month).paid;
}

double overtimeHours(const Record& employee, const RecordStore& store, const Date& month) {
    return monthDays(*StoreIndex::of(store), employee, month).overtime;
}

double monthAdvances(const Record& employee, const RecordStore& store, const Date& month) {
    return advancesIn(*StoreIndex::of(store), employee, month);
}

PayFigures computePay(const Record& employee, const RecordStore& store, const Date& month) {
    auto index = StoreIndex::of(store);
    return pay(*index, employee, month, monthDays(*index, employee, month));
}

std::vector<const Record*> payrollEmployees(const RecordStore& store, const Date& month) {
    auto index = StoreIndex::of(store);
    std::vector<const Record*> out;
    for (const Record& e : store.table("employees")) {
        // Someone who left after working part of the month is still owed for it.
        if (!isActive(e) && index->monthAttendance(e.id, month).empty() && !hasAdvanceIn(*index, e, month)) continue;
        out.push_back(&e);
    }
    return out;
}

ReportTable payrollSheetShape() {
    ReportTable table;
    table.headers = {"Code",           "Employee",      "Department",   "Monthly salary", "Paid days",
                     "Overtime hours", "Salary earned", "Overtime pay", "Advance",        "Net pay"};
    // Positions count from 0. Stored closings, the payslip and the closing question also address
    // columns by number, so a column moved here has to move there as well.
    table.moneyColumns = {3, 6, 7, 8, 9};
    return table;
}

ReportTable buildPayrollSheet(const RecordStore& store, const Date& month) {
    auto index = StoreIndex::of(store);
    ReportTable table = payrollSheetShape();
    double salary = 0, overtime = 0, earned = 0, overtimePay = 0, advance = 0, net = 0;
    for (const Record* employee : payrollEmployees(store, month)) {
        const Record& e = *employee;
        // The days are passed on to pay, so the employee's attendance is not added up a second
        // time for the amounts.
        MonthDays days = monthDays(*index, e, month);
        PayFigures p = pay(*index, e, month, days);
        table.rows.push_back({e.text("number"), e.text("name"), e.text("dept"), e.number("salary"), days.paid,
                              days.overtime, p.salaryEarned, p.overtimePay, p.advance, p.netPay});
        salary += e.number("salary");
        overtime += days.overtime;
        earned += p.salaryEarned;
        overtimePay += p.overtimePay;
        advance += p.advance;
        net += p.netPay;
    }
    // Paid days are not totalled: a sum of days across people means nothing.
    table.totalsRow = std::vector<Cell>{std::string("Total"),
                                        std::string(),
                                        std::string(),
                                        salary,
                                        std::string(),
                                        overtime,
                                        earned,
                                        overtimePay,
                                        advance,
                                        net};
    return table;
}

} // namespace tallivant::staff
