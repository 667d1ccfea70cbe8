/*
 * Works out what attendance and leave records amount to: lateness, hours, paid days, leave taken
 * and leave left. Clock texts become minutes after midnight through clockMinutes, and its -1 for
 * an unreadable time makes the callers answer "not late" or zero instead of failing. Functions
 * about one record read its fields directly, while those that need a month, a day or an employee's
 * requests get them from StoreIndex. The figures and badges at the end wrap these results for
 * display, and nothing here writes to the store.
 */
#include "attendance.h"

#include "colours.h"
#include "store_index.h"

#include <algorithm>

namespace tallivant::staff {

namespace {
// Plain comparison accepts any char, whereas std::isdigit is undefined for the negative values
// that UTF-8 bytes can have.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

bool isActive(const Record& employee) {
    return employee.text("status") == "Active";
}

// "17.30" gives 17 * 60 + 30 = 1050. Failure is -1 because 0 is a valid result, midnight; callers
// therefore test for less than zero.
int clockMinutes(std::string_view text) {
    std::string_view s = trim(text);
    // One or two digits, ":" or ".", two digits; whatever follows ("am", seconds) is ignored.
    std::size_t hourDigits = 0;
    // Counts the whole run of digits, so "0900" stops at four and is refused instead of being read
    // as hour 09.
    while (hourDigits < s.size() && isDigit(s[hourDigits]))
        ++hourDigits;
    if (hourDigits < 1 || hourDigits > 2) return -1;
    // Makes the three reads after the hour digits stay inside the text: "9:05" needs 1 + 3
    // characters.
    if (s.size() < hourDigits + 3) return -1;
    if (s[hourDigits] != ':' && s[hourDigits] != '.') return -1;
    if (!isDigit(s[hourDigits + 1]) || !isDigit(s[hourDigits + 2])) return -1;
    int hours = 0;
    for (std::size_t i = 0; i < hourDigits; ++i)
        hours = hours * 10 + (s[i] - '0');
    int minutes = (s[hourDigits + 1] - '0') * 10 + (s[hourDigits + 2] - '0');
    return hours * 60 + minutes;
}

int clockMinutes(const Value& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return clockMinutes(std::string_view(*s));
    // The view may point into a temporary text, which lives until the call has returned its
    // number.
    return clockMinutes(std::string_view(valueText(value)));
}

// Gives null when the field holds no text id or no such employee is found, so callers must test
// the result.
const Record* employeeOf(const Record& record, const RecordStore& store) {
    const auto* id = std::get_if<std::string>(&record.get("employee"));
    return id ? store.find("employees", *id) : nullptr;
}

// The grace itself is still on time: with a shift at 09:00 (540) and a grace of 10, 09:10 (550) is
// not late and 09:11 (551) is.
bool isLate(const Record& attendance, const RecordStore& store) {
    if (attendance.text("status") != "Present") return false;
    const Record* employee = employeeOf(attendance, store);
    if (!employee) return false;
    const int shift = clockMinutes(employee->get("shift"));
    const int in = clockMinutes(attendance.get("in"));
    if (shift < 0 || in < 0) return false;
    // An empty grace is no grace: the default of 10 applies only when an employee is created.
    return in > shift + employee->number("grace");
}

// Counts from the start of the shift, not from the end of the grace, and goes negative for an
// early arrival: 08:50 for a 09:00 shift gives -10. It does not look at the status, so isLate has
// to decide whether the day is late at all.
std::int64_t minutesLate(const Record& attendance, const RecordStore& store) {
    const Record* employee = employeeOf(attendance, store);
    if (!employee) return 0;
    const int shift = clockMinutes(employee->get("shift"));
    const int in = clockMinutes(attendance.get("in"));
    if (shift < 0 || in < 0) return 0;
    return in - shift;
}

double paidDayWeight(const Record& attendance) {
    // Read in place: the payroll runs this over every day of every employee, and a copy of each
    // status text made it the dashboard's largest cost. Only stored texts equal an option.
    auto stored = [&](std::string_view key) -> std::string_view {
        const auto* s = std::get_if<std::string>(&attendance.get(key));
        return s ? std::string_view(*s) : std::string_view();
    };
    const std::string_view status = stored("status");
    if (status == "Present" || status == "Holiday" || status == "Weekly off") return 1;
    if (status == "Half day") return 0.5;
    // A leave day without a paidleave entry counts as paid. Absent, an empty status and unknown
    // texts reach the final 0.
    if (status == "Leave") return stored("paidleave") == "Unpaid" ? 0 : 1;
    return 0;
}

double hoursWorked(const Record& attendance) {
    const int in = clockMinutes(attendance.get("in"));
    const int out = clockMinutes(attendance.get("out"));
    if (in < 0 || out < 0) return 0;
    // From 22:00 to 06:00 is (360 - 1320 + 1440) / 60 = 8 hours. Equal times do not come here and
    // give 0, not 24.
    if (out < in) return (out - in + 1440) / 60.0; // a night shift ends the next morning
    return (out - in) / 60.0;
}

// Hands on pointers, not copies, so finish with them before changing the store.
std::vector<const Record*> monthAttendance(const Record& employee, const RecordStore& store, const Date& month) {
    return StoreIndex::of(store)->monthAttendance(employee.id, month);
}

std::vector<const Record*> attendanceOn(const RecordStore& store, const Date& day) {
    return StoreIndex::of(store)->attendanceOn(day);
}

// Holiday and Weekly off are in none of the counts. A late day is counted under present as well,
// and overtime is added whatever the status.
DayCounts countDays(const std::vector<const Record*>& attendance, const RecordStore& store) {
    DayCounts c;
    for (const Record* r : attendance) {
        const std::string status = r->text("status");
        if (status == "Present")
            ++c.present;
        else if (status == "Absent")
            ++c.absent;
        else if (status == "Half day")
            ++c.halfDays;
        else if (status == "Leave")
            ++c.leave;
        if (isLate(*r, store)) ++c.late;
        c.overtimeHours += r->number("ot");
    }
    return c;
}

double leaveDays(const Record& leave) {
    std::optional<Date> from = readDate(leave.get("from"));
    if (!from) return 0;
    Date to = readDate(leave.get("to")).value_or(*from);
    long long days = toDayNumber(to) - toDayNumber(*from) + 1;
    // Both ends count, so 4 to 6 March is 3 days. An end before the start would give zero or less
    // and is raised to 0.
    return static_cast<double>(std::clamp(days, 0LL, 366LL));
}

double leaveTaken(const Record& employee, const RecordStore& store, int year) {
    auto index = StoreIndex::of(store);
    double taken = 0;
    for (const Record* leave : index->leaves(employee.id)) {
        // Unpaid leave does not use up the yearly allowance.
        if (leave->text("status") != "Approved" || leave->text("type") == "Unpaid") continue;
        std::optional<Date> from = readDate(leave->get("from"));
        // A request counts wholly towards the year it starts in.
        if (from && from->year == year) taken += leaveDays(*leave);
    }
    return taken;
}

// Goes below zero when more leave was taken than the allowance holds.
double leaveBalance(const Record& employee, const RecordStore& store) {
    return employee.number("leaves") - leaveTaken(employee, store, store.today().year);
}

// These values are computed on request and not stored, so correcting an employee's shift also
// changes "Late" on past days.
std::vector<DetailFigure> attendanceFigures() {
    DetailFigure hours;
    hours.label = "Hours worked";
    hours.value = [](const Record& r, const RecordStore&) -> Cell { return hoursWorked(r); };

    DetailFigure late;
    late.label = "Late";
    late.value = [](const Record& r, const RecordStore& store) -> Cell {
        return std::string(isLate(r, store) ? "Yes" : "No");
    };
    late.showInList = true;
    return {std::move(hours), std::move(late)};
}

// The order of the tests does not matter, since isLate is true only for a Present day.
std::optional<Badge> attendanceBadge(const Record& attendance, const RecordStore& store) {
    if (isLate(attendance, store)) return Badge{"Late", kOrange};
    if (attendance.text("status") == "Absent") return Badge{"Absent", kRed};
    return std::nullopt;
}

std::vector<DetailFigure> leaveFigures() {
    DetailFigure days;
    days.label = "Days";
    days.value = [](const Record& r, const RecordStore&) -> Cell { return leaveDays(r); };
    days.showInList = true;
    return {std::move(days)};
}

std::optional<Badge> leaveBadge(const Record& leave, const RecordStore&) {
    const std::string status = leave.text("status");
    if (status == "Approved") return Badge{"Approved", kGreen};
    if (status == "Rejected") return Badge{"Rejected", kRed};
    // Any other status, an empty one included, is shown as Pending, so a request always carries a
    // badge.
    return Badge{"Pending", kOrange};
}

} // namespace tallivant::staff
