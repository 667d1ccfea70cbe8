#pragma once

#include "core/date.h"
#include "core/record_store.h"
#include "core/schema.h"

#include <vector>

namespace tallivant::staff {

// The Reports section, in order: payroll this month and last month, attendance summary, late
// arrivals and leave balances.
std::vector<ReportDef> reports();

// Present, absent, half days, leave, late marks and overtime per active employee in the month.
ReportTable buildAttendanceSummary(const RecordStore& store, const Date& month);
// Every late mark of the month, any employee, newest day first.
ReportTable buildLateArrivals(const RecordStore& store, const Date& month);
// Paid leave allowed, taken in `year` and remaining, per active employee.
ReportTable buildLeaveBalances(const RecordStore& store, int year);

} // namespace tallivant::staff
