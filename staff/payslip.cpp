#include "payslip.h"

#include "attendance.h"
#include "core/format.h"
#include "payroll.h"

#include <string>

namespace tallivant::staff {

PrintDocument buildPayslip(const Record& employee, const RecordStore& store, const Date& month) {
    const PayFigures pay = computePay(employee, store, month);
    const double paid = paidDays(employee, store, month);
    const double overtime = overtimeHours(employee, store, month);
    // Whole units whatever the decimals setting: a payslip states what is handed over.
    auto amount = [](double v) { return formatNumber(v, 0); };

    const DayCounts days = countDays(monthAttendance(employee, store, month), store);

    PrintDocument doc;
    doc.title = "Payslip";
    doc.subtitle = employee.text("number") + " · " + monthYear(month);
    doc.meta = formatDate(store.today());

    std::string designation = employee.text("designation");
    const std::string dept = employee.text("dept");
    if (!dept.empty()) designation += designation.empty() ? dept : ", " + dept;
    doc.info = {
        {"Employee", employee.text("name")}, {"Designation", designation}, {"Bank account", employee.text("bank")}};

    PrintSection attendance;
    attendance.title = "Attendance";
    attendance.headers = {"Present", "Half days", "Leave", "Absent", "Paid days", "Overtime hours"};
    attendance.rows = {{std::to_string(days.present), std::to_string(days.halfDays), std::to_string(days.leave),
                        std::to_string(days.absent), formatNumber(paid, 1), formatNumber(overtime, 1)}};

    PrintSection paySection;
    paySection.title = "Pay";
    paySection.headers = {"Earnings and deductions", "Amount"};
    paySection.rows = {
        {"Monthly salary", amount(employee.number("salary"))},
        {"Salary earned (" + formatNumber(paid, 1) + " of " + std::to_string(daysInMonth(month)) + " days)",
         amount(pay.salaryEarned)},
        {"Overtime pay", amount(pay.overtimePay)},
        // Always shown as a deduction, also when nothing was advanced (-0).
        {"Less: advance", "-" + amount(pay.advance)},
    };
    paySection.rightAligned = {1};

    doc.sections = {std::move(attendance), std::move(paySection)};
    doc.totals = {{"Net pay", moneyFormat(store).symbol + " " + amount(pay.netPay)}};
    doc.signatures = {"Employee", "Authorised signatory"};
    return doc;
}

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
