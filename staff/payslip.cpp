/*
 * Builds payslips as print documents, for one employee or for everyone on a month's sheet. The
 * figures come first, gathered into a SlipFigures either from the live records or from a closed
 * month's stored row, and payslipOf then lays out both kinds alike. The name, designation and bank
 * account are read from the employee record passed in, even when the figures are frozen. The last
 * functions offer these builders to the screens, with the month worked out from the store's
 * current date.
 */
#include "payslip.h"

#include "attendance.h"
#include "closing.h"
#include "core/format.h"
#include "payroll.h"

#include <cstdio>
#include <string>

namespace tallivant::staff {

namespace {

// What a payslip states, from the records or from a closed month's sheet.
struct SlipFigures {
    double salary = 0;
    double paid = 0;
    double overtime = 0;
    PayFigures pay;
    std::int64_t present = 0, halfDays = 0, leave = 0, absent = 0;
};

// Accepts either number type, since a cell read back from a closing has whichever one the JSON
// parser gave it. Text and empty cells give 0.
double number(const Cell& c) {
    if (const auto* d = std::get_if<double>(&c)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&c)) return static_cast<double>(*i);
    return 0;
}

SlipFigures liveFigures(const Record& employee, const RecordStore& store, const Date& month) {
    SlipFigures f;
    f.salary = employee.number("salary");
    f.pay = computePay(employee, store, month);
    f.paid = paidDays(employee, store, month);
    f.overtime = overtimeHours(employee, store, month);
    const DayCounts days = countDays(monthAttendance(employee, store, month), store);
    f.present = days.present;
    f.halfDays = days.halfDays;
    f.leave = days.leave;
    f.absent = days.absent;
    return f;
}

// Positions follow payrollSheetShape: 3 is the monthly salary, 4 paid days, 5 overtime hours, and
// 6 to 9 the amounts in the order PayFigures declares them. readClosing puts ten cells in each
// row, so at() stays in range.
SlipFigures closedFigures(const MonthClosing::Row& row) {
    SlipFigures f;
    f.salary = number(row.cells.at(3));
    f.paid = number(row.cells.at(4));
    f.overtime = number(row.cells.at(5));
    f.pay = {number(row.cells.at(6)), number(row.cells.at(7)), number(row.cells.at(8)), number(row.cells.at(9))};
    f.present = row.present;
    f.halfDays = row.halfDays;
    f.leave = row.leave;
    f.absent = row.absent;
    return f;
}

PrintDocument payslipOf(const Record& employee, const RecordStore& store, const Date& month, const SlipFigures& f,
                        const std::string& note) {
    // Whole units whatever the decimals setting: a payslip states what is handed over.
    auto amount = [](double v) { return formatNumber(v, 0); };

    PrintDocument doc;
    doc.title = "Payslip";
    doc.subtitle = employee.text("number") + " · " + monthYear(month);
    doc.meta = formatDate(store.today());
    if (!note.empty()) doc.meta += " · " + note;

    std::string designation = employee.text("designation");
    const std::string dept = employee.text("dept");
    // The comma appears only between two filled parts: "Clerk" and "Stores" give "Clerk, Stores",
    // while either one alone stands without it.
    if (!dept.empty()) designation += designation.empty() ? dept : ", " + dept;
    doc.info = {
        {"Employee", employee.text("name")}, {"Designation", designation}, {"Bank account", employee.text("bank")}};

    PrintSection attendance;
    attendance.title = "Attendance";
    attendance.headers = {"Present", "Half days", "Leave", "Absent", "Paid days", "Overtime hours"};
    attendance.rows = {{std::to_string(f.present), std::to_string(f.halfDays), std::to_string(f.leave),
                        std::to_string(f.absent), formatNumber(f.paid, 1), formatNumber(f.overtime, 1)}};

    PrintSection paySection;
    paySection.title = "Pay";
    paySection.headers = {"Earnings and deductions", "Amount"};
    // The day count shown is the divisor that pay uses, so the reader can retrace the line: 22.5
    // of 30 days on a salary of 30000 earns 22500.
    paySection.rows = {
        {"Monthly salary", amount(f.salary)},
        {"Salary earned (" + formatNumber(f.paid, 1) + " of " + std::to_string(daysInMonth(month)) + " days)",
         amount(f.pay.salaryEarned)},
        {"Overtime pay", amount(f.pay.overtimePay)},
        // Always shown as a deduction, also when nothing was advanced (-0).
        {"Less: advance", "-" + amount(f.pay.advance)},
    };
    paySection.rightAligned = {1};

    doc.sections = {std::move(attendance), std::move(paySection)};
    doc.totals = {{"Net pay", moneyFormat(store).symbol + " " + amount(f.pay.netPay)}};
    doc.signatures = {"Employee", "Authorised signatory"};
    return doc;
}

} // namespace

PrintDocument buildPayslip(const Record& employee, const RecordStore& store, const Date& month) {
    // A closed month's payslip states what was settled, whatever changed since.
    if (const std::optional<MonthClosing> closing = closingOf(store, month)) {
        for (const MonthClosing::Row& row : closing->rows)
            if (row.employee == employee.id)
                return payslipOf(employee, store, month, closedFigures(row), closedNote(store, month));
    }
    // Reached for an open month, and also for an employee who has no row in the closed sheet; the
    // slip then carries no closing note.
    return payslipOf(employee, store, month, liveFigures(employee, store, month), {});
}

std::vector<BatchDocument> buildPayslips(const RecordStore& store, const Date& month) {
    char period[16];
    std::snprintf(period, sizeof period, "%04d-%02d", month.year, month.month);
    std::vector<BatchDocument> out;
    // Names the document from the parts that are filled, with the month last: number "17" and name
    // "Ann" give "17 Ann 2026-12", and without a name "17 2026-12".
    auto add = [&](const Record& e, PrintDocument doc) {
        std::string stem = e.text("number");
        if (!stem.empty()) stem += ' ';
        const std::string name = e.text("name");
        if (!name.empty()) stem += name + ' ';
        out.push_back({stem + period, std::move(doc)});
    };
    if (const std::optional<MonthClosing> closing = closingOf(store, month)) {
        const std::string note = closedNote(store, month);
        // Walks the stored rows, not payrollEmployees, so the batch holds the people settled at
        // closing even if the employee table has changed.
        for (const MonthClosing::Row& row : closing->rows) {
            // Someone deleted since the closing still gets the payslip the month settled.
            Record gone{"employees", row.employee, {}};
            const Record* e = store.find("employees", row.employee);
            if (!e) {
                // Number, name and department are the personal details the sheet holds, in cells 0
                // to 2; designation and bank account are not among them.
                for (const auto& [key, column] :
                     {std::pair<const char*, std::size_t>{"number", 0}, {"name", 1}, {"dept", 2}})
                    if (const auto* text = std::get_if<std::string>(&row.cells.at(column))) gone.values.set(key, *text);
                e = &gone;
            }
            add(*e, payslipOf(*e, store, month, closedFigures(row), note));
        }
        return out;
    }
    for (const Record* e : payrollEmployees(store, month))
        add(*e, buildPayslip(*e, store, month));
    return out;
}

// Takes a function instead of a date, so the month is worked out from the store's date each time
// the batch is built.
ReportBatch payslipBatch(std::function<Date(const Date& today)> month) {
    return {
        "Payslips", "Print all payslips", "Save payslips as files…",
        [month = std::move(month)](const RecordStore& store) { return buildPayslips(store, month(store.today())); }};
}

// Passing today's date is enough for the current month, as the day within it does not affect the
// figures.
std::vector<RecordDocument> payslipDocuments() {
    return {
        {"payslip-this-month", "Payslip (this month)",
         [](const Record& e, const RecordStore& store) { return buildPayslip(e, store, store.today()); }},
        {"payslip-last-month", "Payslip (last month)",
         [](const Record& e, const RecordStore& store) {
             return buildPayslip(e, store, lastMonthDate(store.today()));
         }},
    };
}

} // namespace tallivant::staff
