// The staff screens recompute everything after each change: the five reports, the dashboard and
// the list rows. This measures that on a business of 200 employees with 60,000 attendance
// records, 2,000 leave requests and 2,000 advances (target: under 20 ms together).
#include "core/clock.h"
#include "core/format.h"
#include "core/record_store.h"
#include "staff/app.h"
#include "staff/attendance.h"
#include "staff/payroll.h"
#include "staff/store_index.h"
#include "staff/summary.h"

#include <benchmark/benchmark.h>
#include <random>

namespace tallivant {
namespace {

constexpr int kEmployees = 200;
constexpr int kAttendance = 60000;
constexpr int kLeaves = 2000;
constexpr int kAdvances = 2000;

// A fixed day instead of the system clock: with 300 attendance days the records run from
// 2024-05-25 to this date, and the reports see the same months on every run.
const Date kToday{2025, 3, 20};

// Copies the characters into a std::string, so the Value doesn't depend on the pointer; s must not
// be null.
Value text(const char* s) {
    return std::string(s);
}

// 300 working days back from today for each employee, day by day, as a business would enter them.
std::unique_ptr<RecordStore> bigStore(const Clock& clock) {
    auto store = std::make_unique<RecordStore>(staff::app(), clock);
    // The seed is fixed, so each run measures the same data. The draws below share this one
    // generator, so adding or moving one changes the values drawn after it.
    std::mt19937 rng(42);
    std::vector<std::string> ids;
    const char* shifts[] = {"09:00", "08:00", "07:30"};
    for (int i = 0; i < kEmployees; ++i) {
        RecordMap v;
        v.set("name", "Employee " + std::to_string(i));
        v.set("dept", text("Sales"));
        v.set("salary", std::int64_t{40000 + 500 * (i % 40)});
        v.set("otrate", std::int64_t{300});
        v.set("shift", text(shifts[i % 3]));
        v.set("grace", std::int64_t{10});
        v.set("leaves", std::int64_t{14});
        // Employees 19, 39 and so on up to 199 have left, 10 of the 200; they still get attendance
        // like the others.
        v.set("status", text(i % 20 == 19 ? "Left" : "Active"));
        ids.push_back(store->insert("employees", std::move(v), true).id);
    }
    // Repeated entries are weights: "Present" fills 7 of the 11 places. The modulo where a status
    // is drawn must match this length.
    const char* statuses[] = {"Present", "Present", "Present",  "Present", "Present",   "Present",
                              "Present", "Absent",  "Half day", "Leave",   "Weekly off"};
    const int perEmployee = kAttendance / kEmployees;
    // Oldest day first, from 299 days back down to 0, which is kToday. One employee's records
    // therefore lie 200 inserts apart.
    for (int d = perEmployee - 1; d >= 0; --d) {
        const std::string date = dateText(addDays(kToday, -d));
        for (int i = 0; i < kEmployees; ++i) {
            RecordMap v;
            v.set("employee", ids[static_cast<std::size_t>(i)]);
            v.set("date", date);
            v.set("status", text(statuses[rng() % 11]));
            // Minutes after midnight, 420 to 569, so arrivals fall between 7:00 and 9:29. Only the
            // minutes are padded below: 425 becomes "7:05".
            int in = 7 * 60 + static_cast<int>(rng() % 150);
            v.set("in", std::to_string(in / 60) + ":" + (in % 60 < 10 ? "0" : "") + std::to_string(in % 60));
            v.set("out", text("18:00"));
            v.set("ot", std::int64_t{rng() % 5 == 0 ? 2 : 0});
            store->insert("attendance", std::move(v), false);
        }
    }
    for (int i = 0; i < kLeaves; ++i) {
        // The cast to a signed type comes before the minus; negating the generator's unsigned
        // result would wrap to a huge number. Leaves start up to 399 days back, so some precede
        // the first attendance day.
        Date from = addDays(kToday, -static_cast<long long>(rng() % 400));
        RecordMap v;
        v.set("employee", ids[rng() % ids.size()]);
        v.set("type", text(i % 7 == 0 ? "Unpaid" : "Annual"));
        v.set("from", dateText(from));
        v.set("to", dateText(addDays(from, rng() % 4)));
        v.set("status", text(i % 5 == 0 ? "Pending" : "Approved"));
        store->insert("leaves", std::move(v), false);
    }
    for (int i = 0; i < kAdvances; ++i) {
        RecordMap v;
        v.set("employee", ids[rng() % ids.size()]);
        v.set("date", dateText(addDays(kToday, -static_cast<long long>(rng() % 300))));
        v.set("amount", std::int64_t{1000 * (1 + static_cast<std::int64_t>(rng() % 10))});
        store->insert("advances", std::move(v), false);
    }
    return store;
}

// An edit of one attendance record, as the form would save it: the store's revision moves on.
void changeOneRecord(RecordStore& store, int n) {
    // Works on a copy, which goes back through put() with the same id.
    Record r = *store.table("attendance").begin();
    // Callers count n up from 1, so ot takes 1, 2, 0, 1 and each call writes a value different
    // from the call before.
    r.values.set("ot", std::int64_t{n % 3});
    store.put(std::move(r));
}

// Everything the dashboard, the reports section and the employee list show.
std::size_t computeScreens(const RecordStore& store, bool withBadges) {
    const AppDefinition& app = store.definition();
    const MoneyFormat money = moneyFormat(store);
    std::size_t n = 0;
    for (const ReportDef& report : app.reports)
        n += report.build(store).rows.size();
    for (const DashboardCard& card : app.dashboardCards)
        n += card.value(store, money).size();
    for (const DashboardList& list : app.dashboardLists)
        n += list.items(store).size();
    const TableDef& employees = tableByKey(app, "employees");
    for (const Record& e : store.table("employees")) {
        for (const DetailFigure& f : employees.figures)
            if (f.showInList) n += formatValue(f.value(e, store), f.isMoney, money, Translator{}).size();
        // A table may have no badge function, so it is tested before the call.
        if (withBadges && employees.badge) n += employees.badge(e, store) ? 1 : 0;
    }
    return n;
}

// The store is built before the timed loop; the edit itself is timed along with the recomputation.
void BM_ScreensAfterAChange(benchmark::State& state) {
    FixedDayClock clock{kToday};
    auto store = bigStore(clock);
    int n = 0;
    for (auto _ : state) {
        changeOneRecord(*store, ++n);
        benchmark::DoNotOptimize(computeScreens(*store, false));
    }
}
BENCHMARK(BM_ScreensAfterAChange)->Unit(benchmark::kMillisecond);

// Differs from BM_ScreensAfterAChange only in the badges, so the gap between the two is their
// cost.
void BM_ScreensAndBadgesAfterAChange(benchmark::State& state) {
    FixedDayClock clock{kToday};
    auto store = bigStore(clock);
    int n = 0;
    for (auto _ : state) {
        changeOneRecord(*store, ++n);
        benchmark::DoNotOptimize(computeScreens(*store, true));
    }
}
BENCHMARK(BM_ScreensAndBadgesAfterAChange)->Unit(benchmark::kMillisecond);

// The same without a change: what is left once the index is built.
void BM_ScreensUnchanged(benchmark::State& state) {
    FixedDayClock clock{kToday};
    auto store = bigStore(clock);
    // No warm-up pass runs first, so the first iteration also pays for anything built on first
    // use.
    for (auto _ : state)
        benchmark::DoNotOptimize(computeScreens(*store, false));
}
BENCHMARK(BM_ScreensUnchanged)->Unit(benchmark::kMillisecond);

void BM_IndexBuild(benchmark::State& state) {
    FixedDayClock clock{kToday};
    auto store = bigStore(clock);
    // The temporary index is destroyed at the end of the statement, so the time covers freeing it
    // as well as building it.
    for (auto _ : state)
        benchmark::DoNotOptimize(staff::StoreIndex(*store));
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallivant

BENCHMARK_MAIN();
