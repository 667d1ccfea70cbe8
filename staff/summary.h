#pragma once

#include "core/record_store.h"
#include "core/schema.h"

#include <optional>
#include <vector>

namespace tallivant::staff {

// Dashboard: "Active employees", "Present today", "Late today", "Absent today" and
// "Payroll this month so far".
std::vector<DashboardCard> dashboardCards();
// Dashboard: "Not marked today" and "Leave requests waiting".
std::vector<DashboardList> dashboardLists();

// The employee's month and year at a glance, shown on the detail screen.
std::vector<DetailFigure> employeeFigures();
// "Left", "Not marked today", "Late today" or today's status.
std::optional<Badge> employeeBadge(const Record& employee, const RecordStore& store);
// The employee's attendance this month, newest day first.
ReportTable thisMonthTable(const Record& employee, const RecordStore& store);
std::vector<DetailTable> employeeDetailTables();

} // namespace tallivant::staff
