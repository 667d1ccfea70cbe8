/*
 * Builds the tables of the staff reports and the list that offers them. Each list entry holds
 * functions that receive the store when they are called, so the month or year follows the store's
 * today at that moment, not at the moment the list was made. The payroll and bank transfer sheets
 * ask closingOf first and fall back to the records when the month has no closing; the attendance
 * and leave tables are computed from the records. Monthly attendance is read through StoreIndex,
 * whose lists point into the store, so the store must stay unchanged while a table is being built.
 */
#include "reports.h"

#include "attendance.h"
#include "closing.h"
#include "core/format.h"
#include "core/text.h"
#include "payroll.h"
#include "payslip.h"
#include "store_index.h"

#include <algorithm>
#include <cmath>

namespace tallivant::staff {

namespace {

// A printed sheet says which month it covers: "this month" means nothing once it lies in a drawer.
std::string thisMonth(const RecordStore& store) {
    return monthYear(store.today());
}

// A closed month's sheet as it was closed; an open month's as the records give it now.
ReportTable payrollOf(const RecordStore& store, const Date& month) {
    if (const std::optional<MonthClosing> closing = closingOf(store, month)) return closedSheet(*closing);
    return buildPayrollSheet(store, month);
}

} // namespace

std::vector<ReportDef> reports() {
    // The fields are filled by position: table function, period text, payslip batch, closed note,
    // then actions. The transfer reports have no batch but do have a note, so they pass
    // std::nullopt to keep the note in its own place; dropping it would shift the fields.
    return {
        {"payroll-this-month", "Payroll this month",
         "Salary earned for paid days, overtime pay, advances and net pay for every employee, so far this month.",
         [](const RecordStore& store) { return payrollOf(store, store.today()); }, thisMonth,
         payslipBatch([](const Date& today) { return today; }),
         [](const RecordStore& store) { return closedNote(store, store.today()); }},
        {"payroll-last-month",
         "Payroll last month",
         "The complete payroll sheet for last month, ready to pay.",
         [](const RecordStore& store) { return payrollOf(store, lastMonthDate(store.today())); },
         [](const RecordStore& store) { return monthYear(lastMonthDate(store.today())); },
         payslipBatch(lastMonthDate),
         [](const RecordStore& store) { return closedNote(store, lastMonthDate(store.today())); },
         {closeLastMonthAction()}},
        {"attendance-summary-this-month", "Attendance summary this month",
         "Present, absent, half days, leave and late marks per employee.",
         [](const RecordStore& store) { return buildAttendanceSummary(store, store.today()); }, thisMonth},
        {"late-arrivals-this-month", "Late arrivals this month", "Every late check-in with the time and minutes late.",
         [](const RecordStore& store) { return buildLateArrivals(store, store.today()); }, thisMonth},
        {"leave-balances", "Leave balances", "Leave allowed, taken and remaining this year.",
         [](const RecordStore& store) { return buildLeaveBalances(store, store.today().year); },
         [](const RecordStore& store) { return std::to_string(store.today().year); }},
        {"salary-transfers-last-month", "Salary transfers last month",
         "Net pay and bank account of everyone to pay for last month, for the bank.",
         [](const RecordStore& store) { return buildSalaryTransfers(store, lastMonthDate(store.today())); },
         [](const RecordStore& store) { return monthYear(lastMonthDate(store.today())); }, std::nullopt,
         [](const RecordStore& store) { return closedNote(store, lastMonthDate(store.today())); }},
        {"salary-transfers-this-month", "Salary transfers this month",
         "Net pay so far and bank account of everyone to pay this month, for the bank.",
         [](const RecordStore& store) { return buildSalaryTransfers(store, store.today()); }, thisMonth, std::nullopt,
         [](const RecordStore& store) { return closedNote(store, store.today()); }},
    };
}

ReportTable buildSalaryTransfers(const RecordStore& store, const Date& month) {
    // Two decimals give a scale of 100, so 1234.567 becomes 1234.57; with any other setting the
    // scale is 1 and the same amount becomes 1235. std::round takes halves away from zero.
    const double scale = moneyFormat(store).decimals == 2 ? 100.0 : 1.0;
    auto rounded = [scale](double v) { return std::round(v * scale) / scale; };
    ReportTable table;
    table.headers = {"Code", "Employee", "Bank account", "Net pay"};
    // Column numbers count from 0, so 3 is "Net pay" and has to move if a header is put before it.
    table.moneyColumns = {3};
    ReportAside apart{uiText("Not paid by bank transfer"), {}};
    // Who is owed what: a closed month's sheet as it was settled, else the records now. The bank
    // account is the employee's current one.
    struct Owed {
        // Null when a closed month has a row for an employee whom the store can't find. The code,
        // name and net pay then still come from the closing, while the bank account reads as empty
        // and the row lands in the list apart.
        const Record* employee;
        std::string code, name;
        double net;
    };
    std::vector<Owed> owed;
    if (const std::optional<MonthClosing> closing = closingOf(store, month)) {
        auto text = [](const Cell& c) {
            const auto* s = std::get_if<std::string>(&c);
            return s ? *s : std::string();
        };
        // Cells 0, 1 and 9 of a closed row are read as code, name and net pay, so these positions
        // must agree with the columns of the closed payroll sheet. at() throws on a shorter row,
        // and a net cell that holds no double counts as 0.
        for (const MonthClosing::Row& r : closing->rows) {
            const auto* net = std::get_if<double>(&r.cells.at(9));
            owed.push_back(
                {store.find("employees", r.employee), text(r.cells.at(0)), text(r.cells.at(1)), net ? *net : 0.0});
        }
    } else {
        for (const Record* e : payrollEmployees(store, month))
            owed.push_back({e, e->text("number"), e->text("name"), computePay(*e, store, month).netPay});
    }
    double total = 0;
    for (const Owed& o : owed) {
        // Rounding comes before the test below, so with two decimals a net pay of 0.004 becomes 0
        // and is listed apart instead of reaching the bank as a zero transfer.
        const double net = rounded(o.net);
        const std::string bank(o.employee ? trim(o.employee->text("bank")) : std::string_view());
        std::vector<Cell> row{o.code, o.name, bank, net};
        if (bank.empty() || net <= 0) {
            apart.rows.push_back(std::move(row));
            continue;
        }
        // Reached only by rows that stay in the main table, so amounts listed apart are not in the
        // total. Adding the rounded values keeps it equal to the printed column: 10.004 twice
        // gives 20.00, where the raw sum would round to 20.01.
        total += net;
        table.rows.push_back(std::move(row));
    }
    // Summing rounded amounts can leave a binary tail (0.1 + 0.2); the total is rounded the same way.
    table.totalsRow = std::vector<Cell>{std::string("Total"), std::string(), std::string(), rounded(total)};
    table.aside = std::move(apart);
    return table;
}

ReportTable buildAttendanceSummary(const RecordStore& store, const Date& month) {
    // Holding the pointer keeps the index alive for the whole loop. An active employee without
    // attendance this month gets an empty list from it and still has a row.
    auto index = StoreIndex::of(store);
    ReportTable table;
    table.headers = {"Employee", "Department", "Present", "Absent", "Half day", "Leave", "Late", "Overtime hours"};
    for (const Record& e : store.table("employees")) {
        if (!isActive(e)) continue;
        // Holidays and weekly offs fall in no column.
        const DayCounts c = countDays(index->monthAttendance(e.id, month), store);
        table.rows.push_back(
            {e.text("name"), e.text("dept"), c.present, c.absent, c.halfDays, c.leave, c.late, c.overtimeHours});
    }
    return table;
}

ReportTable buildLateArrivals(const RecordStore& store, const Date& month) {
    auto index = StoreIndex::of(store);
    struct Row {
        Date date;
        const Record* attendance;
        const Record* employee;
    };
    std::vector<Row> late;
    // The list covers employees of any status, so someone who is no longer active still appears
    // with the late marks of the month.
    for (const Record* r : index->monthAttendance(month)) {
        if (!isLate(*r, store)) continue;
        // Neither the date nor the employee is checked here, because the index lists only records
        // whose date can be read and whose employee exists in the store. Taking records straight
        // from the attendance table would need both checks.
        late.push_back({*readDate(r->get("date")), r, employeeOf(*r, store)});
    }
    // Newest day first; arrivals of one day keep the order in which they were recorded.
    std::stable_sort(late.begin(), late.end(), [](const Row& a, const Row& b) { return a.date > b.date; });

    ReportTable table;
    table.headers = {"Date", "Employee", "Shift starts", "Checked in", "Minutes late"};
    for (const Row& row : late) {
        table.rows.push_back({row.date, row.employee->text("name"), row.employee->text("shift"),
                              row.attendance->text("in"), minutesLate(*row.attendance, store)});
    }
    return table;
}

ReportTable buildLeaveBalances(const RecordStore& store, int year) {
    ReportTable table;
    table.headers = {"Employee", "Allowed", "Taken", "Remaining"};
    for (const Record& e : store.table("employees")) {
        if (!isActive(e)) continue;
        const double allowed = e.number("leaves");
        const double taken = leaveTaken(e, store, year);
        // The difference is not held at zero: 14 days allowed and 16 taken show as -2.
        table.rows.push_back({e.text("name"), allowed, taken, allowed - taken});
    }
    return table;
}

} // namespace tallivant::staff
