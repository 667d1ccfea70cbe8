#pragma once

#include "core/date.h"
#include "core/record_store.h"
#include "core/schema.h"

#include <vector>

namespace tallivant::staff {

// The Reports section, in order: payroll this month and last month, attendance summary, late
// arrivals, leave balances, and the bank's salary transfers last month and this month.
std::vector<ReportDef> reports();

// Present, absent, half days, leave, late marks and overtime per active employee in the month.
ReportTable buildAttendanceSummary(const RecordStore& store, const Date& month);
// Every late mark of the month, any employee, newest day first.
ReportTable buildLateArrivals(const RecordStore& store, const Date& month);
// Paid leave allowed, taken in `year` and remaining, per active employee.
ReportTable buildLeaveBalances(const RecordStore& store, int year);

// The bank's salary sheet for the month: code, name, bank account and net pay of everyone to be
// paid by transfer, with their total; anyone without a bank account or with nothing to be paid
// (net pay 0 or less) listed apart. Amounts are rounded to the money decimals, as the bank pays
// them, and the total is the sum of those.
ReportTable buildSalaryTransfers(const RecordStore& store, const Date& month);

} // namespace tallivant::staff
