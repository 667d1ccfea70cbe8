/*
 * Fills a store with a made-up company. Employees go in first, because the attendance, the leave
 * request and the advance refer to them by the ids that insert returns. Attendance comes from a
 * formula on the day of the month and the employee's position, and everything is dated relative to
 * the store's today. Only the phone counter carries over from one call to the next.
 */
#include "sample_data.h"

#include "attendance.h"
#include "payroll.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace tallivant::staff {

namespace {

struct SampleEmployee {
    const char* name;
    const char* dept;
    const char* designation;
    std::int64_t salary;
    std::int64_t otrate;
    // Start of the shift as hours and minutes; clockMinutes turns "07:30" into 450, the form
    // attendanceDay calculates with.
    const char* shift;
};

// Order and length matter: a row's position feeds the attendance pattern, and loadSampleData gives
// the leave request to row 1 and the advance to row 5, counted from 0.
const SampleEmployee kEmployees[] = {
    {"Saleem Durrani", "Sales", "Sales officer", 65000, 400, "09:00"},
    {"Mehreen Qazi", "Accounts", "Accountant", 80000, 500, "09:00"},
    {"Tahir Bashir", "Production", "Supervisor", 70000, 450, "08:00"},
    {"Njeri Wambui", "Admin", "Office manager", 75000, 450, "09:00"},
    {"Tiago Moreira", "Store", "Store keeper", 50000, 350, "08:00"},
    {"Fahad Rasheed", "Drivers", "Driver", 42000, 300, "07:30"},
};

// Sample phone numbers run on for the whole process, so a second load does not repeat them.
std::atomic<int> g_nextPhone{1};

// Takes minutes since midnight and does not wrap at 24 hours. The latest time made here is 20:00,
// from a 09:00 start (540) plus 660 minutes.
std::string clockText(int minutes) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
    return buf;
}

RecordMap attendanceDay(const std::string& employeeId, const Date& day, int k, int shift) {
    RecordMap v;
    v.set("employee", employeeId);
    v.set("date", dateText(day));
    if (weekday(day) == 6) {
        v.set("status", std::string("Weekly off"));
        v.set("ot", std::int64_t{0});
        return v;
    }
    // A fixed pattern rather than randomness, so every load of a given day looks the same: an
    // absence, a half day, two late arrivals and an overtime day in every 23 turns.
    const int r = (day.day * 7 + k * 3) % 23;
    // For example, day 2 with k = 3 gives 14 + 9 = 23, so r is 0 and the day is an absence; day 4
    // with k = 0 gives 28, so r is 5, a half day.
    const bool absent = r == 0;
    const bool halfDay = r == 5;
    // 25 minutes is beyond the grace of 10 that the sample employees get, while r % 4 gives at
    // most 3 and stays within it.
    const int lateMinutes = (r == 2 || r == 11) ? 25 : r % 4;
    // Counted from the start of the shift, not from the arrival, so a late day still ends on time.
    // The 660 minutes are 120 more than the usual 540, which matches the 2 overtime hours set
    // below.
    const int worked = halfDay ? 240 : r == 7 ? 660 : 540;
    v.set("status", std::string(absent ? "Absent" : halfDay ? "Half day" : "Present"));
    v.set("in", absent ? std::string() : clockText(shift + lateMinutes));
    v.set("out", absent ? std::string() : clockText(shift + worked));
    v.set("ot", std::int64_t{r == 7 ? 2 : 0});
    return v;
}

} // namespace

void loadSampleData(RecordInserter& store) {
    const Date today = store.store().today();
    const std::string joined = dateText(addMonths(today, -14));

    std::vector<std::string> ids;
    std::vector<int> shifts;
    for (const SampleEmployee& s : kEmployees) {
        RecordMap v;
        v.set("name", std::string(s.name));
        v.set("dept", std::string(s.dept));
        v.set("designation", std::string(s.designation));
        v.set("phone", "+92 300 55500" + std::to_string(g_nextPhone++));
        v.set("joined", joined);
        v.set("salary", s.salary);
        v.set("otrate", s.otrate);
        v.set("shift", std::string(s.shift));
        v.set("grace", std::int64_t{10});
        v.set("leaves", std::int64_t{14});
        v.set("status", std::string("Active"));
        // ids and shifts grow together, so one index picks the same employee in both when the
        // attendance is written.
        ids.push_back(store.insert("employees", std::move(v), true).id);
        shifts.push_back(clockMinutes(std::string_view(s.shift)));
    }

    for (Date d{today.year, today.month, 1}; d <= today; d = addDays(d, 1))
        for (int k = 0; k < static_cast<int>(ids.size()); ++k)
            store.insert("attendance",
                         attendanceDay(ids[static_cast<std::size_t>(k)], d, k, shifts[static_cast<std::size_t>(k)]),
                         false);

    RecordMap leave;
    leave.set("employee", ids[1]);
    leave.set("type", std::string("Annual"));
    leave.set("from", dateText(addDays(today, 3)));
    leave.set("to", dateText(addDays(today, 5)));
    leave.set("status", std::string("Pending"));
    leave.set("reason", std::string("Family wedding"));
    store.insert("leaves", std::move(leave), false);

    RecordMap advance;
    advance.set("employee", ids[5]);
    advance.set("date", dateText(Date{today.year, today.month, 5}));
    advance.set("amount", std::int64_t{10000});
    advance.set("notes", std::string("Medical"));
    store.insert("advances", std::move(advance), false);
}

} // namespace tallivant::staff
