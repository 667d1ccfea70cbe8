// The record pages on a big business: 2,000 employees with 60,000 attendance records, 2,000 leave
// requests and 2,000 advances. Targets: an employee's detail page opens (built, laid out and drawn
// once) in under 30 ms; a save from the form, the file write included, takes under 60 ms.
#include "bench_data.h"
#include "bench_window.h"
#include "core/clock.h"
#include "core/controller.h"
#include "screens/detail_page.h"
#include "screens/form_page.h"
#include "screens/theme.h"
#include "staff/app.h"

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>

namespace tallivant {
namespace {

constexpr int kEmployees = 2000;
constexpr int kAttendance = 60000;
// The bench folder's attendance runs through January 2026: "this month" holds each employee's days.
const Date kToday{2026, 1, 30};

struct Business {
    FixedDayClock clock{kToday};
    std::string folder;
    std::unique_ptr<AppController> controller;
    bench::WindowNavigator nav;

    explicit Business(bool writable) {
        folder = bench::sharedDataFolder(kEmployees, kAttendance, kEmployees, kEmployees);
        if (writable) {
            // Saving writes into a copy, so the shared folder stays as generated.
            std::string copy = folder + "-record-pages";
            std::filesystem::remove_all(copy);
            std::filesystem::copy(folder, copy, std::filesystem::copy_options::recursive);
            folder = copy;
        }
        AppController::Services services;
        services.clock = &clock;
        controller = std::make_unique<AppController>(staff::app(), DocumentFolder(staff::app().id, folder), services);
        if (writable)
            controller->start();
        else
            controller->startReadOnly();
    }
    const Record& employee(std::size_t i) const {
        auto it = controller->store().table("employees").begin();
        for (std::size_t n = 0; n < i; ++n)
            ++it;
        return *it;
    }
};

void BM_OpenEmployeeDetail(benchmark::State& state) {
    Business b(false);
    std::size_t i = 0;
    for (auto _ : state) {
        const Record& e = b.employee((i++ * 37) % kEmployees);
        auto* page = new screens::DetailPage(b.nav, *b.controller, e.table, e.id);
        b.nav.pushPage(page);
        benchmark::DoNotOptimize(page->grab()); // laid out and drawn once
        state.PauseTiming();
        b.nav.closePage(page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenEmployeeDetail)->Unit(benchmark::kMillisecond);

void BM_SaveFromForm(benchmark::State& state) {
    Business b(true);
    std::size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Record& e = b.employee((i * 37) % kEmployees);
        screens::FormPage* form = screens::openRecordForm(b.nav, *b.controller, e);
        auto* designation = form->findChild<QLineEdit*>(QStringLiteral("designation"));
        designation->setText(QStringLiteral("Changed %1").arg(i++));
        state.ResumeTiming();
        form->submit(); // validates, saves through saveRecord and writes the employees document
        state.PauseTiming();
        if (b.nav.top() == form) state.SkipWithError("the save was refused");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveFromForm)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallivant

int main(int argc, char** argv) {
    return tallivant::bench::runScreenBenchmarks(argc, argv);
}
