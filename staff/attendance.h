#pragma once

#include "core/date.h"
#include "core/record_store.h"
#include "core/schema.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tallivant::staff {

// Only an employee whose "status" is exactly "Active" counts as working here.
bool isActive(const Record& employee);

// Minutes after midnight of a clock time at the start of the text ("9:05", "09.05 am"); -1 when
// the text holds none. No range check: "25:99" gives 1599.
int clockMinutes(std::string_view text);
int clockMinutes(const Value& value);

// The employee an attendance, leave or advance record belongs to, when that employee exists.
const Record* employeeOf(const Record& record, const RecordStore& store);

// A "Present" day checked in after the employee's shift start plus grace minutes.
bool isLate(const Record& attendance, const RecordStore& store);
// Check-in minus shift start, without the grace: what a report shows for a late mark.
std::int64_t minutesLate(const Record& attendance, const RecordStore& store);

// How much of a paid day the record's status is worth (0, 0.5 or 1).
double paidDayWeight(const Record& attendance);
// Check-out minus check-in in hours, across midnight when out is before in; 0 without both times.
double hoursWorked(const Record& attendance);

// The employee's attendance dated in the calendar month of `month`, in store order.
std::vector<const Record*> monthAttendance(const Record& employee, const RecordStore& store, const Date& month);
// Every attendance record dated `day`, whichever employee it belongs to, in store order.
std::vector<const Record*> attendanceOn(const RecordStore& store, const Date& day);

// What a month's attendance records add up to, counted by exact status; holidays and weekly offs
// fall in no count.
struct DayCounts {
    std::int64_t present = 0;
    std::int64_t absent = 0;
    std::int64_t halfDays = 0;
    std::int64_t leave = 0;
    std::int64_t late = 0;
    double overtimeHours = 0;
};
DayCounts countDays(const std::vector<const Record*>& attendance, const RecordStore& store);

// Calendar days covered by a leave request, both ends included, 0 to 366.
double leaveDays(const Record& leave);
// Approved paid leave of the employee starting in `year`.
double leaveTaken(const Record& employee, const RecordStore& store, int year);
// Paid leave allowed per year minus leave taken this year; may be negative.
double leaveBalance(const Record& employee, const RecordStore& store);

// Figures and badge of an attendance record.
std::vector<DetailFigure> attendanceFigures();
std::optional<Badge> attendanceBadge(const Record& attendance, const RecordStore& store);

// Figure and badge of a leave request.
std::vector<DetailFigure> leaveFigures();
std::optional<Badge> leaveBadge(const Record& leave, const RecordStore& store);

} // namespace tallivant::staff
