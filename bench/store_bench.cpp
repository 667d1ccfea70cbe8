// Loading a full data folder and saving one record into the big attendance table.
#include "bench_data.h"
#include "staff/app.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

using namespace tallivant;

namespace {

std::string folder() {
    return bench::sharedDataFolder(2000, 60000, 2000, 2000);
}

// One load into a fresh controller, as a process does when it starts; making and freeing the
// controller are not timed.
void BM_LoadAll(benchmark::State& state) {
    const std::string data = folder();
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
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMillisecond);

void BM_SaveOneAttendanceRecord(benchmark::State& state) {
    const std::string data = folder();
    AppController c(staff::app(), DocumentFolder(staff::app().id, data));
    c.loadAll();
    Record record = *c.store().table("attendance").begin();
    int n = 0;
    for (auto _ : state) {
        record.values.set("ot", std::int64_t{n++ % 3});
        c.saveRecord(record);
    }
}
BENCHMARK(BM_SaveOneAttendanceRecord)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
