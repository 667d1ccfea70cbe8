// The staff rules read the store through an index that is rebuilt after every change. These tests
// compare them with plain scans of the tables, written here as directly as the rules read, on
// random stores that keep changing.
#include "core/format.h"
#include "staff/attendance.h"
#include "staff/payroll.h"
#include "staff/reports.h"
#include "staff/summary.h"
#include "staff_fixture.h"

#include <algorithm>
#include <random>

namespace tallivant {
namespace {

using namespace staff;
using test::text;
using test::values;

// Gives the caller records of its own, so that it can go on using them while the store changes.
std::vector<Record> copyOf(const RecordTable& table) {
    std::vector<Record> out;
    for (const Record& r : table)
        out.push_back(r);
    return out;
}

// The random stores also hold a number or an empty value as the employee. Neither is a string, so
// such a record refers to nobody.
bool refersTo(const Record& r, const std::string& employeeId) {
    const auto* id = std::get_if<std::string>(&r.get("employee"));
    return id && *id == employeeId;
}

// The rules count only records of employees who exist: the random removals leave others behind.
bool belongs(const RecordStore& store, const Record& r) {
    const auto* id = std::get_if<std::string>(&r.get("employee"));
    return id && store.find("employees", *id);
}

// Any day of the wanted month will do, since only year and month are compared. A value that
// readDate cannot read is in no month.
bool inMonth(const Value& v, const Date& month) {
    std::optional<Date> d = readDate(v);
    return d && d->year == month.year && d->month == month.month;
}

// Collects pointers to the store's own records in table order. Comparing two such lists therefore
// checks that they hold the same records in the same order, not just records with equal values.
std::vector<const Record*> scanMonth(const RecordStore& store, const std::string& employeeId, const Date& month) {
    std::vector<const Record*> out;
    for (const Record& r : store.table("attendance"))
        if (refersTo(r, employeeId) && belongs(store, r) && inMonth(r.get("date"), month)) out.push_back(&r);
    return out;
}

// An unreadable date gives an empty optional, which equals no day, so the record is left out
// without a separate test.
std::vector<const Record*> scanDay(const RecordStore& store, const Date& day) {
    std::vector<const Record*> out;
    for (const Record& r : store.table("attendance"))
        if (belongs(store, r) && readDate(r.get("date")) == day) out.push_back(&r);
    return out;
}

double scanAdvances(const RecordStore& store, const std::string& employeeId, const Date& month) {
    double sum = 0;
    for (const Record& r : store.table("advances"))
        if (refersTo(r, employeeId) && belongs(store, r) && inMonth(r.get("date"), month)) sum += r.number("amount");
    return sum;
}

// A leave belongs wholly to the year it starts in: one from 30 December 2024 to 2 January 2025
// adds all its days to 2024 and none to 2025. Unpaid leave, and leave that is not approved, adds
// nothing.
double scanLeaveTaken(const RecordStore& store, const std::string& employeeId, int year) {
    double sum = 0;
    for (const Record& r : store.table("leaves")) {
        std::optional<Date> from = readDate(r.get("from"));
        if (refersTo(r, employeeId) && belongs(store, r) && r.text("status") == "Approved" &&
            r.text("type") != "Unpaid" && from && from->year == year)
            sum += leaveDays(r);
    }
    return sum;
}

// The first record of today in table order decides, even if the employee has a second one. Being
// late comes before the status, so a late Present shows as late. Any employee status other than
// Active, also an empty one, gives Left.
std::optional<Badge> scanBadge(const RecordStore& store, const Record& employee) {
    if (employee.text("status") != "Active") return Badge{"Left", Colour{0x9E9E9E}};
    for (const Record* r : scanDay(store, store.today())) {
        if (!refersTo(*r, employee.id)) continue;
        if (isLate(*r, store)) return Badge{"Late today", Colour{0xFF9800}};
        std::string s = r->text("status");
        return Badge{s, Colour{s == "Present" ? 0x4CAF50u : s == "Absent" ? 0xF44336u : 0x2196F3u}};
    }
    return Badge{"Not marked today", Colour{0x9E9E9E}};
}

class RandomStaff {
public:
    // The seed fixes the whole sequence of draws, so a failing run can be repeated. The draws
    // inside the braced lists below keep their order too, because such lists are evaluated from
    // left to right.
    explicit RandomStaff(unsigned seed)
        : m_rng(seed) {}

    // The result refers into the vector given. Callers that pass a temporary one have to copy the
    // value within the same expression, as those below do.
    template <typename T> const T& pick(const std::vector<T>& v) { return v[below(v.size())]; }
    // Needs n of at least 1: with 0 the upper bound n - 1 wraps round to the largest size.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_rng); }
    // The draw is from 0 to 99, so chance(5) holds for the five values 0 to 4.
    bool chance(int percent) { return static_cast<int>(below(100)) < percent; }

    Value date() {
        // About one date in twenty is odd: empty, unpadded, a number, a day that does not exist or
        // a date with a time. The index has to treat each of them just as the scans do.
        if (chance(5))
            return pick(std::vector<Value>{text(""), text("2025-3-5"), std::int64_t{20250305}, Value{},
                                           text("2025-02-30"), text("2025-03-05T08:00")});
        // Mostly around today (2025-03-12), some far away.
        Date base{2025, 3, 12};
        // The draw of 0 to 139 becomes -100 to 39, so dates run from 2 December 2024 to 20 April
        // 2025. The cast comes before the subtraction because the draw is unsigned and would wrap
        // below zero.
        long long offset = static_cast<long long>(below(140)) - 100;
        return dateText(addDays(base, offset));
    }
    // With a shift at 09:00 and a grace of 10 minutes, 09:10 and 09:11 lie on either side of the
    // limit. Texts that are no time, and pairs such as in at 22:00 and out at 06:00, come up as
    // well.
    Value clock() {
        return pick(std::vector<Value>{text("09:00"), text("09:10"), text("09:11"), text("9.30"), text("08:55"),
                                       text(""), text("late"), text("22:00"), text("06:00"), text("18:00")});
    }
    // Mostly picks an employee in the store. The others are an unknown id, a number or no value,
    // and an empty employees table also gives the unknown id, since pick needs at least one
    // element.
    Value employeeRef(const RecordStore& store) {
        if (chance(5)) return pick(std::vector<Value>{text("ghost"), std::int64_t{7}, Value{}});
        std::vector<std::string> ids;
        for (const Record& e : store.table("employees"))
            ids.push_back(e.id);
        return ids.empty() ? Value{text("ghost")} : Value{pick(ids)};
    }

    // Half the employees are Active on average, as that value is listed twice among four. Numbers
    // come as integers, fractions, texts and empty values, so that reading an amount is compared
    // too.
    void addEmployee(RecordStore& store) {
        store.insert(
            "employees",
            values({{"name", text("E")},
                    {"status", pick(std::vector<Value>{text("Active"), text("Active"), text("Left"), text("")})},
                    {"shift", pick(std::vector<Value>{text("09:00"), text("8.30"), text(""), text("x")})},
                    {"grace", pick(std::vector<Value>{std::int64_t{10}, Value{}, 2.5, text("5")})},
                    {"salary", pick(std::vector<Value>{std::int64_t{30000}, 45000.5, text(""), text("12,000")})},
                    {"otrate", pick(std::vector<Value>{std::int64_t{300}, Value{}})},
                    {"leaves", pick(std::vector<Value>{std::int64_t{14}, Value{}})}}),
            true);
    }
    void addAttendance(RecordStore& store) {
        store.insert("attendance",
                     values({{"employee", employeeRef(store)},
                             {"date", date()},
                             {"status", pick(std::vector<Value>{text("Present"), text("Present"), text("Absent"),
                                                                text("Half day"), text("Leave"), text("Holiday"),
                                                                text("Weekly off"), text("")})},
                             {"in", clock()},
                             {"out", clock()},
                             {"ot", pick(std::vector<Value>{std::int64_t{0}, std::int64_t{2}, 0.75, Value{}})},
                             {"paidleave", pick(std::vector<Value>{text("Paid"), text("Unpaid"), Value{}})}}),
                     false);
    }
    // The two dates are drawn independently, so a leave may end before it starts or have an end
    // that cannot be read.
    void addLeave(RecordStore& store) {
        store.insert(
            "leaves",
            values({{"employee", employeeRef(store)},
                    {"type", pick(std::vector<Value>{text("Annual"), text("Unpaid"), text("Sick")})},
                    {"from", date()},
                    {"to", date()},
                    {"status", pick(std::vector<Value>{text("Approved"), text("Pending"), text("Rejected")})}}),
            false);
    }
    void addAdvance(RecordStore& store) {
        store.insert("advances",
                     values({{"employee", employeeRef(store)},
                             {"date", date()},
                             {"amount", pick(std::vector<Value>{std::int64_t{1000}, 250.25, text("")})}}),
                     false);
    }

    // One random change: a new record, a record edited in place or a record removed.
    void change(RecordStore& store) {
        // Attendance is listed twice and so is drawn two times in five, the other tables once in
        // five.
        const char* tables[] = {"employees", "attendance", "attendance", "leaves", "advances"};
        std::string table = tables[below(5)];
        std::vector<Record> all = copyOf(store.table(table));
        std::size_t what = below(3);
        // An empty table always gets a new record, so the branches below have something to pick
        // from.
        if (what == 0 || all.empty()) {
            if (table == "employees")
                addEmployee(store);
            else if (table == "attendance")
                addAttendance(store);
            else if (table == "leaves")
                addLeave(store);
            else
                addAdvance(store);
        } else if (what == 1) {
            // A new status changes who counts as active, and a new date can move an attendance
            // record or an advance to another month. An index that kept the old place would then
            // differ from the scan.
            Record r = pick(all);
            if (table == "employees")
                r.values.set("status", chance(50) ? text("Active") : text("Left"));
            else
                r.values.set("date", date());
            store.put(std::move(r));
        } else {
            // Removing an employee here leaves that person's attendance, leave and advances in the
            // tables, which is what belongs has to filter out.
            store.remove(table, pick(all).id);
        }
    }

    // Employees come first, because the other records pick their employee from those already
    // stored. With 400 attendance records there are also 40 leaves and 40 advances.
    void fill(RecordStore& store, int employees, int attendance) {
        for (int i = 0; i < employees; ++i)
            addEmployee(store);
        for (int i = 0; i < attendance; ++i)
            addAttendance(store);
        for (int i = 0; i < attendance / 10; ++i)
            addLeave(store);
        for (int i = 0; i < attendance / 10; ++i)
            addAdvance(store);
    }

private:
    std::mt19937 m_rng;
};

// Every indexed rule against its scan, for every employee (and one known only by id) and month.
void expectSameAsScan(const RecordStore& store) {
    std::vector<Record> employees = copyOf(store.table("employees"));
    // This employee is not in the store, though some records carry the id, so the scans find
    // nothing for it. Its Active status takes the badge past Left to the search of today's
    // records.
    employees.push_back(Record{"employees", "ghost", values({{"status", text("Active")}})});
    const std::vector<Date> months = {{2024, 11, 1}, {2024, 12, 1}, {2025, 1, 1},
                                      {2025, 2, 1},  {2025, 3, 1},  {2025, 4, 1}};

    for (const Record& e : employees) {
        for (const Date& m : months) {
            // Stops at the first difference, since the sums below are built on this list and would
            // only repeat the same failure.
            std::vector<const Record*> expected = scanMonth(store, e.id, m);
            ASSERT_EQ(monthAttendance(e, store, m), expected) << e.id << ' ' << dateText(m);
            double paid = 0, ot = 0;
            for (const Record* r : expected) {
                paid += paidDayWeight(*r);
                ot += r->number("ot");
            }
            EXPECT_EQ(paidDays(e, store, m), paid);
            EXPECT_EQ(overtimeHours(e, store, m), ot);
            EXPECT_EQ(monthAdvances(e, store, m), scanAdvances(store, e.id, m));
            PayFigures pay = computePay(e, store, m);
            // Multiplies before it divides and adds up in table order. The doubles are compared
            // exactly, so another order of the same arithmetic could fail on the last digit.
            EXPECT_EQ(pay.salaryEarned, e.number("salary") * paid / staff::daysInMonth(m));
            EXPECT_EQ(pay.netPay, pay.salaryEarned + ot * e.number("otrate") - scanAdvances(store, e.id, m));
        }
        for (int year : {2024, 2025})
            EXPECT_EQ(leaveTaken(e, store, year), scanLeaveTaken(store, e.id, year));
        EXPECT_EQ(employeeBadge(e, store), scanBadge(store, e)) << e.id;
    }
    // Steps of three cover 27 days, from 40 before today to 38 after it. They pass over today
    // itself, which the badges above and the cards below look at.
    for (int offset = -40; offset <= 40; offset += 3) {
        Date day = addDays(store.today(), offset);
        ASSERT_EQ(attendanceOn(store, day), scanDay(store, day)) << dateText(day);
    }

    // The dashboard and the late arrivals read the whole month and today through the index too.
    std::int64_t present = 0, late = 0, absent = 0;
    // A late record is counted under its status as well, so a late Present raises both numbers.
    for (const Record* r : scanDay(store, store.today())) {
        present += r->text("status") == "Present";
        absent += r->text("status") == "Absent";
        late += isLate(*r, store);
    }
    std::vector<DashboardCard> cards = dashboardCards();
    EXPECT_EQ(cards[1].value(store, {}), std::to_string(present));
    EXPECT_EQ(cards[2].value(store, {}), std::to_string(late));
    EXPECT_EQ(cards[3].value(store, {}), std::to_string(absent));
    std::vector<const Record*> notMarked;
    for (const Record& e : store.table("employees")) {
        bool marked = false;
        for (const Record* r : scanDay(store, store.today()))
            marked = marked || refersTo(*r, e.id);
        if (e.text("status") == "Active" && !marked) notMarked.push_back(&e);
    }
    EXPECT_EQ(dashboardLists()[0].items(store), notMarked);

    std::vector<std::pair<Date, const Record*>> lateRows;
    for (const Record& r : store.table("attendance"))
        if (inMonth(r.get("date"), store.today()) && isLate(r, store))
            lateRows.emplace_back(*readDate(r.get("date")), &r);
    // Newest day first. The sort is stable, so records of the same day stay in table order, and
    // the report must list them that way too.
    std::stable_sort(lateRows.begin(), lateRows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    ReportTable report = buildLateArrivals(store, store.today());
    ASSERT_EQ(report.rows.size(), lateRows.size());
    for (std::size_t i = 0; i < lateRows.size(); ++i) {
        EXPECT_EQ(report.rows[i][0], Cell(lateRows[i].first));
        EXPECT_EQ(report.rows[i][3], Cell(lateRows[i].second->text("in")));
    }
}

// Each seed compares once after filling and again after each of 20 single changes, so a difference
// points to the last change made. The trace adds the seed to a failure message.
TEST(IndexedRules, MatchPlainScansWhileTheStoreChanges) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        FixedDayClock clock{Date{2025, 3, 12}};
        RecordStore store(staff::app(), clock);
        RandomStaff random(seed);
        random.fill(store, 8, 400);
        expectSameAsScan(store);
        for (int step = 0; step < 20; ++step) {
            random.change(store);
            expectSameAsScan(store);
        }
    }
}

// Reads two stores in turn, so that an index built for one would be caught answering for the
// other.
TEST(IndexedRules, TellStoresApart) {
    FixedDayClock clock{Date{2025, 3, 12}};
    RandomStaff random(99);
    RecordStore a(staff::app(), clock);
    RecordStore b(staff::app(), clock);
    random.fill(a, 5, 200);
    random.fill(b, 5, 200);
    for (int i = 0; i < 3; ++i) {
        expectSameAsScan(a);
        expectSameAsScan(b);
    }

    // A new store in the place of a dead one, changed as often, is still a different store.
    std::optional<RecordStore> slot;
    // The optional keeps its value inside itself, so the second emplace builds a store at the same
    // address as the first. With an equal revision as well, neither address nor revision can tell
    // the two apart.
    slot.emplace(staff::app(), clock);
    RandomStaff first(5);
    first.fill(*slot, 5, 200);
    const std::uint64_t revision = slot->revision();
    // Has to run before the store is replaced: it makes the rules build their index for the first
    // store, which is what could wrongly be used again.
    expectSameAsScan(*slot);
    slot.emplace(staff::app(), clock);
    RandomStaff second(6);
    second.fill(*slot, 5, 200);
    // Adds records until the second store has caught up with the first. The assertion after it
    // fails if the count was passed, as the case under test would then not arise.
    while (slot->revision() < revision)
        second.addAttendance(*slot);
    ASSERT_EQ(slot->revision(), revision);
    expectSameAsScan(*slot);
}

TEST(IndexedRules, FollowTheClock) {
    FixedDayClock clock{Date{2025, 3, 12}};
    RecordStore store(staff::app(), clock);
    RandomStaff random(7);
    random.fill(store, 6, 400);
    // Reads everything under the first date, so there is an index to go stale. The next comparison
    // expects badges, cards and late arrivals for 27 February from the same records.
    expectSameAsScan(store);
    clock.setToday(Date{2025, 2, 27}); // a new day changes no revision
    expectSameAsScan(store);
}

} // namespace
} // namespace tallivant
