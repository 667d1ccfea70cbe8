// The dashboard on a big business: 2,000 employees with 60,000 attendance records, 2,000 leave
// requests and 2,000 advances. Target: after a change of the data, the dashboard rebuilt (cards
// counted, payroll summed, lists read), laid out and drawn once in under 30 ms.
#include "bench_data.h"
#include "bench_window.h"
#include "core/clock.h"
#include "core/controller.h"
#include "screens/dashboard_page.h"
#include "screens/theme.h"
#include "staff/app.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>

namespace tallivant {
namespace {

constexpr int kEmployees = 2000;
constexpr int kAttendance = 60000;
// The bench folder's attendance runs through January 2026: "today" and "this month" hold days.
const Date kToday{2026, 1, 30};

class BenchNavigator : public screens::Navigator {
public:
    void pushPage(screens::Page* page) override { page->deleteLater(); }
    void closePage(screens::Page*) override {}
    void showMessage(const QString&) override {}
};

struct Business {
    FixedDayClock clock{kToday};
    std::string folder;
    std::unique_ptr<AppController> controller;
    BenchNavigator nav;
    QWidget window;
    screens::DashboardPage* page = nullptr;

    Business() {
        // Changes are written into a copy, so the shared folder stays as generated.
        const std::string shared = bench::sharedDataFolder(kEmployees, kAttendance, kEmployees, kEmployees);
        folder = shared + "-dashboard";
        std::filesystem::remove_all(folder);
        std::filesystem::copy(shared, folder, std::filesystem::copy_options::recursive);
        AppController::Services services;
        services.clock = &clock;
        controller = std::make_unique<AppController>(staff::app(), DocumentFolder(staff::app().id, folder), services);
        controller->start();
        window.resize(1280, 720);
        page = new screens::DashboardPage(nav, *controller, {}, {}, &window);
        page->setGeometry(window.rect());
        window.show();
        benchmark::DoNotOptimize(window.grab());
    }

    // One small edit, as a user makes it: an employee's designation, saved through the controller.
    void change(int i) {
        auto it = controller->store().table("employees").begin();
        for (int n = (i * 37) % kEmployees; n > 0; --n)
            ++it;
        Record edited = *it;
        edited.values.set("designation", "Changed " + std::to_string(i));
        controller->saveRecord(edited);
    }
};

// What the window does on the notification that follows a change: the page rebuilt and drawn.
void BM_DashboardRebuildAfterChange(benchmark::State& state) {
    Business b;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.change(i++); // the store's revision moves: every cache of the rules is stale
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        b.page->rebuild();
        benchmark::DoNotOptimize(b.window.grab());
    }
}
BENCHMARK(BM_DashboardRebuildAfterChange)->Unit(benchmark::kMillisecond);

// The parts of it: each card's value and each list's items right after a change (the rules' caches
// cold), and the page rebuilt and drawn with nothing changed (the caches warm).
void BM_CardsAndListsAfterChange(benchmark::State& state) {
    Business b;
    const MoneyFormat money = b.controller->moneyFormat();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.change(i++);
        state.ResumeTiming();
        for (const DashboardCard& card : b.controller->definition().dashboardCards)
            benchmark::DoNotOptimize(card.value(b.controller->store(), money));
        for (const DashboardList& list : b.controller->definition().dashboardLists)
            benchmark::DoNotOptimize(list.items(b.controller->store()));
    }
}
BENCHMARK(BM_CardsAndListsAfterChange)->Unit(benchmark::kMillisecond);

void BM_DashboardRebuildUnchanged(benchmark::State& state) {
    Business b;
    for (auto _ : state) {
        b.page->rebuild();
        benchmark::DoNotOptimize(b.window.grab());
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DashboardRebuildUnchanged)->Unit(benchmark::kMillisecond);

// The same with the save itself (checks, the employees document written) inside the time.
void BM_SaveThenDashboardRebuilt(benchmark::State& state) {
    Business b;
    Subscription rebuildOnChange = b.controller->addListener([&b] { b.page->rebuild(); });
    int i = 0;
    for (auto _ : state) {
        b.change(i++);
        benchmark::DoNotOptimize(b.window.grab());
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveThenDashboardRebuilt)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallivant

int main(int argc, char** argv) {
    return tallivant::bench::runScreenBenchmarks(argc, argv);
}
