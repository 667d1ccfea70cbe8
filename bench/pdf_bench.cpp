// Printed documents: the 2,000-employee payroll sheet of a month with 20 working days so far
// (40,000 attendance days, some overtime and advances) as an A4 PDF, and one payslip. Targets:
// the payroll sheet under 1.5 s, a payslip under 100 ms; and all 2,000 payslips at once. Each run builds the report or
// the payslip from the store, wraps it and lays out and writes the whole PDF, as the print command does.

#include "bench_data.h"
#include "core/clock.h"
#include "core/record_store.h"
#include "exchange/pdf/batch_pdf.h"
#include "exchange/pdf/letterhead.h"
#include "exchange/pdf/pdf_writer.h"
#include "exchange/report_document.h"
#include "staff/app.h"
#include "staff/payslip.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

namespace tallivant {
namespace {

constexpr int kEmployees = 2'000;
constexpr int kDays = 20;

// A fixed pseudo-random business: every run measures the same data.
void fill(RecordStore& store) {
    std::mt19937 rng(20240628);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* depts[] = {"Admin", "Sales", "Production", "Operations", "Accounts", "Store"};
    const char* first[] = {"Saleem", "Mehreen", "Tahir", "Njeri",  "Tiago",
                           "Fahad",  "Ayesha",  "Rafiq", "Sunita", "Omar"};
    const char* last[] = {"Durrani", "Qazi", "Bashir", "Wambui", "Moreira", "Rasheed", "Siddiqui", "Chaudhry"};
    const char* statuses[] = {"Present", "Present", "Present", "Present", "Absent", "Half day", "Leave"};
    std::vector<std::string> employees;
    for (int i = 0; i < kEmployees; ++i) {
        RecordMap v;
        v.set("name", std::string(first[pick(10)]) + " " + last[pick(8)]);
        v.set("dept", depts[pick(6)]);
        v.set("designation", "Operator");
        v.set("salary", std::int64_t{30000 + 500 * pick(80)});
        v.set("otrate", 150.0 + pick(10) * 12.5);
        v.set("shift", "09:00");
        v.set("grace", std::int64_t{10});
        v.set("leaves", std::int64_t{14});
        v.set("status", "Active");
        v.set("bank", "PK36 SCBL 0000 0011 2345 6702");
        employees.push_back(store.insert("employees", std::move(v), true).id);
    }
    for (int day = 1; day <= kDays; ++day) {
        char date[16];
        std::snprintf(date, sizeof date, "2024-06-%02d", day);
        for (const std::string& employee : employees) {
            RecordMap v;
            v.set("employee", employee);
            v.set("date", std::string(date));
            v.set("status", statuses[pick(7)]);
            v.set("in", "09:0" + std::to_string(pick(10)));
            if (pick(5) == 0) v.set("ot", 0.5 * (1 + pick(6)));
            store.insert("attendance", std::move(v), false);
        }
    }
    for (int i = 0; i < kEmployees / 4; ++i) {
        RecordMap v;
        v.set("employee", employees[static_cast<std::size_t>(pick(kEmployees))]);
        v.set("date", "2024-06-1" + std::to_string(pick(10)));
        v.set("amount", static_cast<double>(1000 * (1 + pick(20))));
        store.insert("advances", std::move(v), false);
    }
    RecordMap settings;
    settings.set("business", "Karim Traders");
    settings.set("address", "12 Mall Road, Lahore");
    settings.set("footer", "Salaries are confidential.");
    store.setSettings(std::move(settings));
    store.takeDirty();
}

const RecordStore& bigStore() {
    return bench::heldStore(&fill);
}

void BM_PayrollSheetPdf(benchmark::State& state) {
    const RecordStore& store = bigStore();
    const ReportDef* report = findReport(staff::app(), "payroll-this-month");
    std::size_t bytes = 0;
    for (auto _ : state) {
        const ReportTable table = report->build(store);
        const QByteArray pdf = buildPdf(readLetterhead(store), reportToDocument(report->title, table, store));
        bytes = static_cast<std::size_t>(pdf.size());
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PayrollSheetPdf)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_PayslipPdf(benchmark::State& state) {
    const RecordStore& store = bigStore();
    const Record& employee = *store.table("employees").begin();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = buildPdf(readLetterhead(store), staff::buildPayslip(employee, store, store.today()));
        bytes = static_cast<std::size_t>(pdf.size());
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PayslipPdf)->Unit(benchmark::kMillisecond);

// Month end: all 2,000 payslips of the month as one PDF, as "Print all payslips" and
// `payslips this --pdf` make it. Target: under 20 s (about 10 ms a payslip).
void BM_AllPayslipsOnePdf(benchmark::State& state) {
    const RecordStore& store = bigStore();
    const ReportDef* report = findReport(staff::app(), "payroll-this-month");
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = buildBatchPdf(readLetterhead(store), report->batch->build(store), "Payslips June 2024");
        bytes = static_cast<std::size_t>(pdf.size());
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AllPayslipsOnePdf)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same payslips as 2,000 files in a folder, each written whole and flushed, as "Save payslips
// as files…" and `payslips this --folder` do. Target: under 60 s.
void BM_AllPayslipsAsFiles(benchmark::State& state) {
    // Argument 1: each file protected by a password (AES-256), as when one is given.
    const std::string password = state.range(0) ? "Bakery 12" : "";
    const RecordStore& store = bigStore();
    const ReportDef* report = findReport(staff::app(), "payroll-this-month");
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tallivant-bench-payslips";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        state.ResumeTiming();
        const std::vector<BatchDocument> documents = report->batch->build(store);
        const BatchFilePlan plan = planBatchFiles(folder.string(), documents);
        saveBatchFiles(readLetterhead(store), documents, plan, password);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AllPayslipsAsFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace tallivant

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
