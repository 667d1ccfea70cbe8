// Reading import files: a 200,000-row CSV to an ImportTable, and a 200,000-row XLSX to rows and to
// an ImportTable, next to the floor of the XLSX read (inflating the worksheet and parsing its XML
// with pugixml, nothing else). The files come from bench/import_data.py; bench/import.sh makes them
// and runs this beside pandas and openpyxl.
#include "exchange/import_file.h"
#include "exchange/xlsx_reader.h"
#include "exchange/zip_archive.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <map>
#include <pugixml.hpp>
#include <sstream>

namespace tallivant {
namespace {

std::string folder() {
    const char* env = std::getenv("TALLIVANT_IMPORT_BENCH");
    return env ? env : "/tmp/tallivant-import-bench";
}

const std::string& fileBytes(const std::string& name) {
    static std::map<std::string, std::string> cache;
    auto found = cache.find(name);
    if (found != cache.end()) return found->second;
    std::ifstream in(folder() + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return cache[name] = bytes.str();
}

void BM_CsvToImportTable(benchmark::State& state) {
    const std::string& bytes = fileBytes("staff.csv");
    if (bytes.empty()) return state.SkipWithError("no staff.csv: run bench/import.sh");
    for (auto _ : state) {
        ImportTable table = readImportFile({"staff.csv", bytes});
        benchmark::DoNotOptimize(table.rows.data());
        if (table.rows.size() != 200000) state.SkipWithError("wrong row count");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CsvToImportTable)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_XlsxToRows(benchmark::State& state) {
    const std::string& bytes = fileBytes("staff.xlsx");
    if (bytes.empty()) return state.SkipWithError("no staff.xlsx: run bench/import.sh");
    for (auto _ : state) {
        std::size_t rows = 0;
        readXlsxRows(bytes, [&](SheetRow& row) {
            benchmark::DoNotOptimize(row.data());
            ++rows;
        });
        if (rows != 200000) state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_XlsxToRows)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_XlsxToImportTable(benchmark::State& state) {
    const std::string& bytes = fileBytes("staff.xlsx");
    if (bytes.empty()) return state.SkipWithError("no staff.xlsx: run bench/import.sh");
    for (auto _ : state) {
        ImportTable table = readImportFile({"staff.xlsx", bytes});
        benchmark::DoNotOptimize(table.rows.data());
        if (table.rows.size() != 199999) state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_XlsxToImportTable)->Unit(benchmark::kMillisecond)->MinTime(2);

// The least any reader of this file must do: inflate the worksheet and parse it into a tree.
void BM_XlsxFloorInflateAndParse(benchmark::State& state) {
    const std::string& bytes = fileBytes("staff.xlsx");
    if (bytes.empty()) return state.SkipWithError("no staff.xlsx: run bench/import.sh");
    for (auto _ : state) {
        XlsxArchive archive(bytes);
        std::string sheet = archive.requireEntry("xl/worksheets/sheet1.xml");
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(sheet.data(), sheet.size())) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc.first_child());
    }
}
BENCHMARK(BM_XlsxFloorInflateAndParse)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
} // namespace tallivant

// Every case here allocates tens of megabytes per read. Left to its defaults, glibc hands buffers
// over 32 MB back to the system at once and trims the heap, so each read pays fresh page faults, and
// on a virtual machine those cost more than the work: which case ran first decided the figures.
// Keeping the memory in the process measures the reading itself, the same way for every case.
int main(int argc, char** argv) {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
