// Loading a full data folder and saving one record into the big attendance table.
#include "bench_data.h"
#include "core/json.h"
#include "staff/app.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

using namespace tallivant;

namespace {

// The benchmark folders: 2,000 employees with 60,000 attendance days (8.5 MB), and 8,000 with
// 240,000 (34 MB).
std::string folder(const benchmark::State& state) {
    const int employees = static_cast<int>(state.range(0));
    return bench::sharedDataFolder(employees, employees * 30, employees, employees);
}

// One load into a fresh controller, as a process does when it starts; making and freeing the
// controller are not timed.
void BM_LoadAll(benchmark::State& state) {
    const std::string data = folder(state);
    std::size_t attendance = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto c = std::make_unique<AppController>(staff::app(), DocumentFolder(staff::app().id, data));
        state.ResumeTiming();
        c->loadAll();
        attendance = c->store().table("attendance").size();
        benchmark::DoNotOptimize(attendance);
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["attendance"] = static_cast<double>(attendance);
}
BENCHMARK(BM_LoadAll)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_SaveOneAttendanceRecord(benchmark::State& state) {
    const std::string data = folder(state);
    AppController c(staff::app(), DocumentFolder(staff::app().id, data));
    c.loadAll();
    Record record = *c.store().table("attendance").begin();
    int n = 0;
    for (auto _ : state) {
        record.values.set("ot", std::int64_t{n++ % 3});
        c.saveRecord(record);
    }
}
BENCHMARK(BM_SaveOneAttendanceRecord)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// Writing the attendance table's document text, the part of a save that is not the disk.
void BM_EncodeAttendance(benchmark::State& state) {
    const std::string data = folder(state);
    AppController c(staff::app(), DocumentFolder(staff::app().id, data));
    c.loadAll();
    const RecordTable& attendance = c.store().table("attendance");
    std::string text;
    for (auto _ : state) {
        text.clear();
        appendTableArray(text, attendance);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_EncodeAttendance)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
