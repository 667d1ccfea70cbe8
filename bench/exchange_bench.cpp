// Exchange timings on a business of 200 employees with 60,000 attendance days, 2,000 leave requests
// and 2,000 advances. Targets: attendance CSV export and backup building under 150 ms each, a full
// restore (parse, build, swap, write every document) under 300 ms.

#include "bench_data.h"
#include "core/clock.h"
#include "core/controller.h"
#include "core/record_store.h"
#include "exchange/backup.h"
#include "exchange/csv_export.h"
#include "staff/app.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace tallivant {
namespace {

constexpr int kEmployees = 200;
constexpr int kAttendance = 60'000;
constexpr int kLeaves = 2'000;
constexpr int kAdvances = 2'000;

std::string twoDigits(int n) {
    // Room for the longest result, "-99" and its terminator. The remainder drops higher digits: 5
    // gives "05" and 123 gives "23".
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02d", n % 100);
    return buf;
}

// A fixed pseudo-random business: every run measures the same data.
void fill(RecordStore& store) {
    std::mt19937 rng(20240628);
    // Gives 0 to n - 1, so n must be positive. All the random values below come from this one
    // generator, and an extra call changes everything that follows it.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* depts[] = {"Admin", "Sales", "Production", "Operations", "Accounts", "Store"};
    // The repeats are weights: "Present" fills four of the eight places, so about half of the days
    // get it.
    const char* statuses[] = {"Present", "Present", "Present", "Present", "Absent", "Half day", "Leave", "Weekly off"};

    std::vector<std::string> employees;
    for (int i = 0; i < kEmployees; ++i) {
        RecordMap v;
        v.set("name", "Employee " + std::to_string(i + 1));
        v.set("dept", depts[pick(6)]);
        v.set("designation", "Operator");
        v.set("phone", "+92 300 " + std::to_string(1000000 + i));
        // Days stop at 28, which makes the date valid in any month, February included.
        v.set("joined", "2021-" + twoDigits(1 + pick(12)) + "-" + twoDigits(1 + pick(28)));
        v.set("salary", std::int64_t{30000 + 500 * pick(80)});
        v.set("otrate", 150.0 + pick(10) * 12.5);
        v.set("shift", "09:00");
        v.set("grace", std::int64_t{10});
        v.set("leaves", std::int64_t{14});
        v.set("status", "Active");
        employees.push_back(store.insert("employees", std::move(v), true).id);
    }
    const long long firstDay = toDayNumber(Date{2023, 9, 1});
    for (int i = 0; i < kAttendance; ++i) {
        RecordMap v;
        v.set("employee", employees[static_cast<std::size_t>(i % kEmployees)]);
        // All 200 employees get a record for one day before the next day starts. The 60,000
        // records therefore cover 300 days, from 1 September 2023 to 26 June 2024, two days before
        // the benchmarks' fixed day.
        v.set("date", dateText(fromDayNumber(firstDay + i / kEmployees)));
        const char* status = statuses[pick(8)];
        v.set("status", status);
        // string_view compares the text; comparing the char pointers would compare addresses. The
        // other statuses get no times, so the records differ in which fields they hold.
        if (std::string_view(status) == "Present" || std::string_view(status) == "Half day") {
            v.set("in", "09:" + twoDigits(pick(30)));
            v.set("out", "18:" + twoDigits(pick(60)));
            if (pick(5) == 0) v.set("ot", 0.5 * (1 + pick(6)));
        }
        store.insert("attendance", std::move(v), false);
    }
    for (int i = 0; i < kLeaves; ++i) {
        Date from = fromDayNumber(firstDay + pick(300));
        RecordMap v;
        v.set("employee", employees[static_cast<std::size_t>(pick(kEmployees))]);
        v.set("type", "Annual");
        v.set("from", dateText(from));
        v.set("to", dateText(addDays(from, pick(4))));
        v.set("status", pick(3) == 0 ? "Pending" : "Approved");
        // The comma and the quotes are characters that CSV has to quote, and the quotes also need
        // escaping in JSON.
        v.set("reason", "Family, \"urgent\"");
        store.insert("leaves", std::move(v), false);
    }
    for (int i = 0; i < kAdvances; ++i) {
        RecordMap v;
        v.set("employee", employees[static_cast<std::size_t>(pick(kEmployees))]);
        v.set("date", dateText(fromDayNumber(firstDay + pick(300))));
        v.set("amount", static_cast<double>(1000 * (1 + pick(20))));
        v.set("notes", "Advance");
        store.insert("advances", std::move(v), false);
    }
    // The result is dropped, since this store stays in memory and is handed out as const.
    store.takeDirty();
}

// The fill function's address is the key in heldStore, so the benchmarks here share one store.
// Whichever runs first fills it, before its timed loop.
const RecordStore& bigStore() {
    return bench::heldStore(&fill);
}

void BM_ExportAttendanceCsv(benchmark::State& state) {
    const RecordStore& store = bigStore();
    const TableDef& attendance = tableByKey(staff::app(), "attendance");
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string csv = exportTableCsv(attendance, store);
        bytes = csv.size();
        benchmark::DoNotOptimize(csv);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["figures"] = static_cast<double>(attendance.figures.size());
}
BENCHMARK(BM_ExportAttendanceCsv)->Unit(benchmark::kMillisecond);

void BM_BuildBackup(benchmark::State& state) {
    const RecordStore& store = bigStore();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string backup = buildBackup(store);
        bytes = backup.size();
        benchmark::DoNotOptimize(backup);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildBackup)->Unit(benchmark::kMillisecond);

// The whole restore: parse, build the new store, swap it in and write every document (each through
// a temporary file with a flush) into a scratch data folder.
void BM_ApplyBackup(benchmark::State& state) {
    // Built outside the loop, so the time covers restoring and not making the backup.
    const std::string backup = buildBackup(bigStore());
    std::string folder = (std::filesystem::temp_directory_path() / "tallivant-exchange-bench-XXXXXX").string();
    // mkdtemp writes the unique name over the six X characters in place, which is why the string
    // must be writable, and returns null on failure.
    if (!::mkdtemp(folder.data())) {
        state.SkipWithError("cannot create a scratch folder");
        return;
    }
    {
        // The inner block destroys the controller before its folder is removed below.
        AppController::Services services;
        // The same clock as the store behind the backup, so both sides of the comparison after the
        // loop see the same day.
        services.clock = &bench::benchClock();
        AppController controller(staff::app(), DocumentFolder(staff::app().id, folder), services);
        for (auto _ : state)
            applyBackup(controller, backup);
        // Checks the round trip byte for byte, outside the timing: a backup of the restored store
        // must equal the one it came from.
        if (buildBackup(controller.store()) != backup) state.SkipWithError("restore changed the data");
    }
    // With an error code, a failed clean-up does not throw and the result is still reported.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    state.counters["bytes"] = static_cast<double>(backup.size());
}
BENCHMARK(BM_ApplyBackup)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallivant

BENCHMARK_MAIN();
