#pragma once

#include "core/date.h"
#include "core/record_store.h"
#include "core/report_table.h"

#include <vector>

namespace tallivant::staff {

// Month arithmetic. Only the year and month of a "month date" matter to the pay rules.
int daysInMonth(const Date& date);
// Moves by whole months, keeping the day where the target month has it (31 Mar - 1 → 28/29 Feb).
Date addMonths(const Date& date, int months);
// The first day of the month before today's.
Date lastMonthDate(const Date& today);

// The employee's month, from every attendance record and advance dated in it.
double paidDays(const Record& employee, const RecordStore& store, const Date& month);
double overtimeHours(const Record& employee, const RecordStore& store, const Date& month);
double monthAdvances(const Record& employee, const RecordStore& store, const Date& month);

// Unrounded amounts; rounding happens only when they are shown.
struct PayFigures {
    double salaryEarned = 0; // monthly salary × paid days ÷ days in the month
    double overtimePay = 0;  // overtime hours × overtime rate
    double advance = 0;      // advances given in the month
    double netPay = 0;       // earned + overtime − advance; may be negative
    bool operator==(const PayFigures&) const = default;
};
PayFigures computePay(const Record& employee, const RecordStore& store, const Date& month);

// The payroll sheet's headers and money columns, without rows.
ReportTable payrollSheetShape();

// The employees the month's sheet has a row for, in its order.
std::vector<const Record*> payrollEmployees(const RecordStore& store, const Date& month);

// One row per employee in store order who is active or has attendance or an advance in the month,
// with a "Total" row.
ReportTable buildPayrollSheet(const RecordStore& store, const Date& month);

} // namespace tallivant::staff
