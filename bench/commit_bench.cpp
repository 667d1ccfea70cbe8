// What the commit record costs a save. A change of several documents writes and flushes a small
// record naming them before its first rename (and flushes the folder once more); the same
// documents written one by one have no record. The difference of the two is the record's price.
#include "core/document_folder.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace tallivant;

namespace {

// A folder on the same disk as the benchmark data, new for each run.
std::string freshFolder() {
    std::string folder = "/tmp/tallivant-commit-bench-" + std::to_string(::getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// A new employee's save: the employees table (state.range(0) bytes) and the counters.
std::vector<std::pair<std::string, std::string>> documents(const benchmark::State& state) {
    return {{"employees.json", std::string(static_cast<std::size_t>(state.range(0)), 'e')},
            {"counters.json", "{\"employees\":42}"}};
}

void BM_SaveWithCommitRecord(benchmark::State& state) {
    const std::string path = freshFolder();
    DocumentFolder folder("tallivant", path);
    const auto docs = documents(state);
    std::vector<std::pair<std::string, ContentWriter>> writers;
    for (const auto& [name, text] : docs)
        writers.emplace_back(name, [&text](const auto& emit) { emit(text); });
    for (auto _ : state)
        folder.writeAll(writers);
    std::filesystem::remove_all(path);
}
BENCHMARK(BM_SaveWithCommitRecord)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two documents, each replaced on its own (no record; not all or nothing).
void BM_SaveDocumentByDocument(benchmark::State& state) {
    const std::string path = freshFolder();
    DocumentFolder folder("tallivant", path);
    const auto docs = documents(state);
    for (auto _ : state)
        for (const auto& [name, text] : docs)
            folder.writeText(name, text);
    std::filesystem::remove_all(path);
}
BENCHMARK(BM_SaveDocumentByDocument)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
