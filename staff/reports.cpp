#include "reports.h"

#include "attendance.h"
#include "core/format.h"
#include "payroll.h"
#include "store_index.h"

#include <algorithm>

namespace tallivant::staff {

namespace {

// A printed sheet says which month it covers: "this month" means nothing once it lies in a drawer.
std::string thisMonth(const RecordStore& store) {
    return monthYear(store.today());
}

} // namespace

std::vector<ReportDef> reports() {
    return {
        {"payroll-this-month", "Payroll this month",
         "Salary earned for paid days, overtime pay, advances and net pay for every employee, so far this month.",
         [](const RecordStore& store) { return buildPayrollSheet(store, store.today()); }, thisMonth},
        {"payroll-last-month", "Payroll last month", "The complete payroll sheet for last month, ready to pay.",
         [](const RecordStore& store) { return buildPayrollSheet(store, lastMonthDate(store.today())); },
         [](const RecordStore& store) { return monthYear(lastMonthDate(store.today())); }},
        {"attendance-summary-this-month", "Attendance summary this month",
         "Present, absent, half days, leave and late marks per employee.",
         [](const RecordStore& store) { return buildAttendanceSummary(store, store.today()); }, thisMonth},
        {"late-arrivals-this-month", "Late arrivals this month", "Every late check-in with the time and minutes late.",
         [](const RecordStore& store) { return buildLateArrivals(store, store.today()); }, thisMonth},
        {"leave-balances", "Leave balances", "Leave allowed, taken and remaining this year.",
         [](const RecordStore& store) { return buildLeaveBalances(store, store.today().year); },
         [](const RecordStore& store) { return std::to_string(store.today().year); }},
    };
}

ReportTable buildAttendanceSummary(const RecordStore& store, const Date& month) {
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
    for (const Record* r : index->monthAttendance(month)) {
        if (!isLate(*r, store)) continue;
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
        table.rows.push_back({e.text("name"), allowed, taken, allowed - taken});
    }
    return table;
}

} // namespace tallivant::staff
