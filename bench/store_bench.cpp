// Loading a full data folder and saving one record into the big attendance table.
#include "bench_data.h"
#include "staff/app.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace tallivant;

namespace {

std::string folder() {
    return bench::sharedDataFolder(2000, 60000, 2000, 2000);
}

void BM_LoadAll(benchmark::State& state) {
    const std::string data = folder();
    AppController c(staff::app(), DocumentFolder(staff::app().id, data));
    for (auto _ : state) {
        c.loadAll();
        benchmark::DoNotOptimize(c.store().table("attendance").size());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["attendance"] = static_cast<double>(c.store().table("attendance").size());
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
