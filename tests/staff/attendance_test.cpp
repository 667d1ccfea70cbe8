/*
 * Checks the rules that turn stored attendance and leave records into results: clock times into
 * minutes, lateness, hours worked, the paid weight of a day, and leave days taken and left. Most
 * rules are run over a table of cases, with the inputs printed when one fails. The later tests
 * build on the earlier rules, as badges and figures show lateness, hours and leave days. Stored
 * values may be empty, misspelt or of another type, and the cases fix what each rule then returns.
 */
#include "staff/attendance.h"
#include "staff/colours.h"
#include "staff_fixture.h"

namespace tallivant {
namespace {

using namespace staff;
using test::text;
using test::values;

// The result is minutes since midnight, so 9:05 is 9 * 60 + 5 = 545, or -1 if the text does not
// start with a time. One or two hour digits and two minute digits are needed, with a colon or a
// dot between them; leading blanks and whatever follows are ignored. The ranges are not checked:
// 25:99 gives 25 * 60 + 99 = 1599.
TEST(ClockMinutes, ReadsTheClockTimeAtTheStart) {
    struct Case {
        const char* text;
        int minutes;
    };
    const Case cases[] = {
        {"9:05", 545}, {"09:05", 545},  {"9.05", 545},   {"9:05 am", 545}, {"  09:05\t", 545}, {"9:055", 545},
        {"0:00", 0},   {"25:99", 1599}, {"23:59", 1439}, {"9:5", -1},      {"905", -1},        {"", -1},
        {"nine", -1},  {"123:45", -1},  {"x9:05", -1},   {"9-05", -1},     {":05", -1},        {"9:", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clockMinutes(std::string_view(c.text)), c.minutes) << '"' << c.text << '"';
    EXPECT_EQ(clockMinutes(Value{}), -1);
}

class AttendanceRules : public test::StaffStore {};

// The shift starts at 09:00 and the usual grace is ten minutes, so 09:10 is still on time and
// 09:11 is late. An empty grace counts as zero. Without a readable shift there is nothing to be
// late for, even at 23:00.
TEST_F(AttendanceRules, LateOnlyWhenPresentAndPastShiftPlusGrace) {
    Record emp = employee("Ali");
    Record halfGrace = employee("Bina", values({{"grace", 1.5}}));
    Record noGrace = employee("Chen", values({{"grace", text("")}}));
    Record noShift = employee("Dara", values({{"shift", text("")}}));
    Record textShift = employee("Esa", values({{"shift", text("nine")}}));
    struct Case {
        const Record* employee;
        const char* status;
        const char* in;
        bool late;
    };
    const Case cases[] = {
        {&emp, "Present", "09:10", false},       {&emp, "Present", "09:11", true},
        {&emp, "Present", "9.11", true},         {&emp, "Present", "", false},
        {&emp, "Half day", "11:00", false},      {&emp, "present", "11:00", false},
        {&emp, "Leave", "11:00", false},         {&halfGrace, "Present", "09:01", false},
        {&halfGrace, "Present", "09:02", true},  {&noGrace, "Present", "09:00", false},
        {&noGrace, "Present", "09:01", true},    {&noShift, "Present", "23:00", false},
        {&textShift, "Present", "23:00", false},
    };
    for (const Case& c : cases) {
        Record r = day(*c.employee, "2025-03-03", c.status, values({{"in", text(c.in)}}));
        EXPECT_EQ(isLate(r, store), c.late) << c.employee->text("name") << ' ' << c.status << ' ' << c.in;
    }
}

// The shift and the grace come from the employee, so the same record stops being late once its
// employee is removed.
TEST_F(AttendanceRules, LateNeedsAnExistingEmployee) {
    Record emp = employee("Ali");
    Record r = day(emp, "2025-03-03", "Present", values({{"in", text("10:00")}}));
    EXPECT_TRUE(isLate(r, store));
    store.remove("employees", emp.id);
    EXPECT_FALSE(isLate(r, store));
    // A number in the employee field matches nobody, so this record is not late either.
    Record numeric =
        add("attendance", values({{"employee", std::int64_t{1}}, {"status", text("Present")}, {"in", text("10:00")}}));
    EXPECT_FALSE(isLate(numeric, store));
}

// The grace decides whether someone is late, not by how much: 09:11 is 11 minutes after the 09:00
// shift, not one minute after the grace.
TEST_F(AttendanceRules, MinutesLateIgnoresTheGrace) {
    Record emp = employee("Ali");
    Record r = day(emp, "2025-03-03", "Present", values({{"in", text("09:11")}}));
    EXPECT_EQ(minutesLate(r, store), 11);
}

// Leave is paid unless it says exactly "Unpaid", so a missing value or "unpaid" in lower case
// still weighs 1. An unknown status weighs 0.
TEST(PaidDayWeight, ByStatus) {
    struct Case {
        const char* status;
        Value paidleave;
        double weight;
    };
    const Case cases[] = {
        {"Present", {}, 1},
        {"Half day", {}, 0.5},
        {"Holiday", {}, 1},
        {"Weekly off", {}, 1},
        {"Absent", {}, 0},
        {"", {}, 0},
        {"present", {}, 0},
        {"Leave", {}, 1},
        {"Leave", text("Paid"), 1},
        {"Leave", text("Unpaid"), 0},
        {"Leave", text("unpaid"), 1},
    };
    for (const Case& c : cases) {
        Record r{"attendance", "a", values({{"status", text(c.status)}})};
        // A case without a value leaves the field out of the record altogether, as older or plain
        // records would.
        if (!isNone(c.paidleave)) r.values.set("paidleave", c.paidleave);
        EXPECT_EQ(paidDayWeight(r), c.weight) << c.status << ' ' << valueText(c.paidleave);
    }
}

TEST(HoursWorked, FromCheckInToCheckOut) {
    struct Case {
        const char* in;
        const char* out;
        double hours;
    };
    // A check-out earlier than the check-in belongs to the next day: 22:00 to 06:00 is 1320 to 360
    // + 1440 = 1800 minutes, which makes 8 hours. Equal times give 0, not 24, and so does a
    // missing time.
    const Case cases[] = {
        {"09:00", "17:30", 8.5}, {"22:00", "06:00", 8}, {"09:00", "", 0},
        {"", "18:00", 0},        {"09:00", "09:00", 0}, {"09:00", "09:20", 20.0 / 60},
    };
    for (const Case& c : cases) {
        Record r{"attendance", "a", values({{"in", text(c.in)}, {"out", text(c.out)}})};
        // Twenty minutes is a third of an hour, which a double cannot hold exactly, so the
        // comparison allows for rounding.
        EXPECT_DOUBLE_EQ(hoursWorked(r), c.hours) << c.in << "-" << c.out;
    }
}

// Three of Ali's records belong to March 2025, and they come back in the order stored, the 20th
// before the 1st. February and March of the year before fall outside the month.
TEST_F(AttendanceRules, MonthAttendanceKeepsStoreOrderAndSkipsUnreadableDates) {
    Record a = employee("Ali");
    Record b = employee("Bina");
    Record r1 = day(a, "2025-03-20", "Present");
    day(b, "2025-03-01", "Present");
    Record r2 = day(a, "2025-03-01", "Absent");
    day(a, "2025-02-28", "Present");
    day(a, "2024-03-05", "Present");
    // Skipped because the month and day lack their leading zeros; the number on the next line is
    // skipped because it is not text.
    day(a, "2025-3-5", "Present");
    add("attendance", values({{"employee", text(a.id.c_str())}, {"date", std::int64_t{20250305}}}));
    Record r3 = day(a, "2025-03-31T08:00", "Present");

    // Just the year and month of the given date count, so the 17th finds records from the 1st to
    // the 31st.
    std::vector<const Record*> got = monthAttendance(a, store, Date{2025, 3, 17});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]->id, r1.id);
    EXPECT_EQ(got[1]->id, r2.id);
    EXPECT_EQ(got[2]->id, r3.id);
    EXPECT_TRUE(monthAttendance(a, store, Date{2025, 4, 1}).empty());
}

// Both ends count, so 3 to 5 March is 3 days, and a missing end means a single day. An end before
// the start, or a start that is no real date such as 30 February, gives 0. Longer ranges stop at
// 366: 2023 to 2025 would be 1096 days.
TEST(LeaveDays, CoversBothEndsWithinZeroTo366) {
    struct Case {
        Value from;
        Value to;
        double days;
    };
    const Case cases[] = {
        {text("2025-03-03"), text("2025-03-05"), 3},
        {text("2025-03-03"), text("2025-03-03"), 1},
        {text("2025-03-03"), text(""), 1},
        {text("2025-03-03"), Value{}, 1},
        {text("2025-03-03"), text("2025-03-02"), 0},
        {text("2025-03-03"), text("2024-01-01"), 0},
        {text("2024-01-01"), text("2024-12-31"), 366},
        {text("2023-01-01"), text("2025-12-31"), 366},
        {text("2024-12-30"), text("2025-01-02"), 4},
        {text(""), text("2025-03-05"), 0},
        {text("2025-02-30"), text("2025-03-05"), 0},
        {text("2025-03-29"), text("2025-03-31"), 3},
    };
    for (const Case& c : cases) {
        Record r{"leaves", "l", values({{"from", c.from}, {"to", c.to}})};
        EXPECT_EQ(leaveDays(r), c.days) << valueText(c.from) << " to " << valueText(c.to);
    }
}

// Leave belongs to the year it starts in, so the four days from 30 December all count for 2024.
// For 2025 just the two sick days remain, as the others are unpaid, not exactly "Approved" or
// another employee's. That leaves 14 - 2 = 12.
TEST_F(AttendanceRules, LeaveTakenCountsApprovedPaidLeaveByStartYear) {
    Record emp = employee("Ali", values({{"leaves", std::int64_t{14}}}));
    Record other = employee("Bina");
    leave(emp, "2024-12-30", "2025-01-02", "Approved");
    leave(emp, "2025-02-03", "2025-02-04", "Approved", "Sick");
    leave(emp, "2025-03-03", "2025-03-07", "Approved", "Unpaid");
    leave(emp, "2025-04-01", "2025-04-03", "Pending");
    leave(emp, "2025-05-01", "2025-05-03", "Rejected");
    leave(emp, "2025-06-01", "2025-06-03", "approved");
    leave(other, "2025-06-01", "2025-06-10", "Approved");

    EXPECT_EQ(leaveTaken(emp, store, 2024), 4);
    EXPECT_EQ(leaveTaken(emp, store, 2025), 2);
    EXPECT_EQ(leaveBalance(emp, store), 12); // today is in 2025

    // Sixteen more days make 18 taken. The balance goes below zero, to -4, and is not held at 0.
    leave(emp, "2025-07-01", "2025-07-16", "Approved");
    EXPECT_EQ(leaveBalance(emp, store), 14 - 18);
}

// An allowance that was never filled in counts as 0, so two days taken give -2.
TEST_F(AttendanceRules, LeaveBalanceOfAnEmptyAllowanceIsNegative) {
    Record emp = employee("Ali");
    leave(emp, "2025-01-06", "2025-01-07", "Approved");
    EXPECT_EQ(leaveBalance(emp, store), -2);
}

TEST_F(AttendanceRules, AttendanceBadgeAndFigures) {
    Record emp = employee("Ali");
    // Thirty minutes after the start of the shift, so past the grace, and 09:30 to 18:00 gives the
    // 8.5 hours expected below.
    Record late = day(emp, "2025-03-03", "Present", values({{"in", text("09:30")}, {"out", text("18:00")}}));
    Record onTime = day(emp, "2025-03-04", "Present", values({{"in", text("09:00")}}));
    Record absent = day(emp, "2025-03-05", "Absent");
    Record leaveDay = day(emp, "2025-03-06", "Leave");

    EXPECT_EQ(attendanceBadge(late, store), (Badge{"Late", kOrange}));
    EXPECT_EQ(attendanceBadge(absent, store), (Badge{"Absent", kRed}));
    // On time and on leave both give no badge at all, so the list marks just the days that need
    // attention.
    EXPECT_EQ(attendanceBadge(onTime, store), std::nullopt);
    EXPECT_EQ(attendanceBadge(leaveDay, store), std::nullopt);

    std::vector<DetailFigure> figures = attendanceFigures();
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[0].label, "Hours worked");
    EXPECT_FALSE(figures[0].showInList);
    EXPECT_EQ(figures[0].value(late, store), Cell(8.5));
    EXPECT_EQ(figures[1].label, "Late");
    EXPECT_TRUE(figures[1].showInList);
    EXPECT_EQ(figures[1].value(late, store), Cell(std::string("Yes")));
    EXPECT_EQ(figures[1].value(onTime, store), Cell(std::string("No")));
}

// The badge follows the status, and an empty status is shown as Pending, so a request without one
// still appears as waiting.
TEST_F(AttendanceRules, LeaveBadgeAndFigure) {
    Record emp = employee("Ali");
    EXPECT_EQ(leaveBadge(leave(emp, "2025-03-03", "2025-03-04", "Approved"), store), (Badge{"Approved", kGreen}));
    EXPECT_EQ(leaveBadge(leave(emp, "2025-03-03", "2025-03-04", "Rejected"), store), (Badge{"Rejected", kRed}));
    EXPECT_EQ(leaveBadge(leave(emp, "2025-03-03", "2025-03-04", "Pending"), store), (Badge{"Pending", kOrange}));
    EXPECT_EQ(leaveBadge(leave(emp, "2025-03-03", "2025-03-04", ""), store), (Badge{"Pending", kOrange}));

    std::vector<DetailFigure> figures = leaveFigures();
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].label, "Days");
    EXPECT_TRUE(figures[0].showInList);
    // The day count does not depend on the decision: a pending request already shows its two days.
    EXPECT_EQ(figures[0].value(leave(emp, "2025-03-03", "2025-03-04", "Pending"), store), Cell(2.0));
}

} // namespace
} // namespace tallivant
