// The report page on a big business: 2,000 employees with 60,000 attendance records. Targets: the
// payroll report page opens (report built, page laid out and drawn once) in under 50 ms; its PDF is
// handed to the print dialog (laid out and written, the job ready) in under 1.5 s.
#include "bench_data.h"
#include "bench_window.h"
#include "core/clock.h"
#include "core/controller.h"
#include "exchange/pdf/print_service.h"
#include "screens/print_dialogs.h"
#include "screens/report_page.h"
#include "screens/standard_pages.h"
#include "screens/theme.h"
#include "staff/app.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace tallivant {
namespace {

constexpr int kEmployees = 2000;
constexpr int kAttendance = 60000;
// The bench folder's attendance runs through January 2026: "this month" holds each employee's days.
const Date kToday{2026, 1, 30};

// Stands in for the dialog: the job is ready when it arrives, and the user cancels at once.
class ReadyJob : public PrintService {
public:
    std::size_t pages = 0;
    qsizetype bytes = 0;
    PrintOutcome print(const PrintJob& job) override {
        pages = job.pages ? job.pages->pages.size() : 0;
        bytes = job.pdf.size();
        return PrintOutcome::cancelled;
    }
};

struct Business {
    FixedDayClock clock{kToday};
    std::unique_ptr<AppController> controller;
    bench::WindowNavigator nav;
    screens::PageFactory pages = screens::standardPages();

    Business() {
        const std::string folder = bench::sharedDataFolder(kEmployees, kAttendance, kEmployees, kEmployees);
        AppController::Services services;
        services.clock = &clock;
        controller = std::make_unique<AppController>(staff::app(), DocumentFolder(staff::app().id, folder), services);
        controller->startReadOnly();
    }
    screens::ReportPage* open(const char* report) {
        auto* page = static_cast<screens::ReportPage*>(pages.report(nav, *controller, report));
        nav.pushPage(page);
        return page;
    }
    void close(screens::Page* page) {
        nav.closePage(page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void BM_OpenPayrollReportPage(benchmark::State& state) {
    Business b;
    for (auto _ : state) {
        screens::ReportPage* page = b.open("payroll-this-month");
        benchmark::DoNotOptimize(page->grab()); // laid out and drawn once
        state.PauseTiming();
        if (page->table().rows.size() != kEmployees) state.SkipWithError("not every employee has a row");
        b.close(page);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenPayrollReportPage)->Unit(benchmark::kMillisecond);

// The floor under the page: the payroll sheet computed from the store, nothing shown.
void BM_BuildPayrollReport(benchmark::State& state) {
    Business b;
    const ReportDef* report = findReport(staff::app(), "payroll-this-month");
    for (auto _ : state)
        benchmark::DoNotOptimize(report->build(b.controller->store()));
}
BENCHMARK(BM_BuildPayrollReport)->Unit(benchmark::kMillisecond);

void BM_PayrollPdfHandedToPrintDialog(benchmark::State& state) {
    Business b;
    ReadyJob dialog;
    screens::setPrintService(&dialog);
    screens::ReportPage* page = b.open("payroll-this-month");
    for (auto _ : state)
        page->printReport(); // wraps the shown table, lays out and writes the PDF, hands the job over
    state.counters["pages"] = static_cast<double>(dialog.pages);
    state.counters["bytes"] = static_cast<double>(dialog.bytes);
    if (dialog.pages == 0 || !b.nav.lastMessage().isEmpty()) state.SkipWithError("no document reached the dialog");
    b.close(page);
    screens::setPrintService(nullptr);
}
BENCHMARK(BM_PayrollPdfHandedToPrintDialog)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace
} // namespace tallivant

int main(int argc, char** argv) {
    return tallivant::bench::runScreenBenchmarks(argc, argv);
}
