// The window on the 2,000-employee folder (60,000 attendance days): the start up to the first frame
// drawn and up to the home screen drawn, and a keystroke in the attendance list's search box up to the list painted
// again; switching the interface language up to the whole window drawn again.
#include "app_root.h"
#include "bench_data.h"
#include "entry.h"
#include "screens/record_list_model.h"
#include "screens/record_list_page.h"
#include "screens/shell.h"
#include "screens/theme.h"
#include "staff/app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <filesystem>

using namespace tallivant;

namespace {

const std::string& folder() {
    static const std::string f = bench::sharedDataFolder(2000, 60000, 2000, 2000);
    return f;
}

// The program finds its data under XDG_DATA_HOME/quorbel/Holmcrest/tallivant.
void useBenchFolder() {
    const std::string home = folder() + "-home";
    const std::string data = home + "/quorbel/Holmcrest/tallivant";
    if (!std::filesystem::exists(data)) {
        std::filesystem::create_directories(std::filesystem::path(data).parent_path());
        std::filesystem::create_directory_symlink(folder(), data);
    }
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home));
}

// The 1280 x 720 window holmcrest makes, filled with the app's content (data folder locked).
struct HostWindow {
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    screens::AppRoot* root = static_cast<screens::AppRoot*>(tallivantStart(0, nullptr));

    HostWindow() {
        window.resize(1280, 720);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(root);
    }
    // As on screen: the first expose starts reading the tables; waits for the home screen (or the
    // start's problem).
    void showUntilStarted() {
        window.show();
        while (!root->shell() && !root->findChild<QWidget*>(QStringLiteral("startProblem")))
            QApplication::processEvents();
    }
    void draw() {
        layout->activate();
        benchmark::DoNotOptimize(window.grab());
    }
};

// What holmcrest does before it shows its window: the app's content made (data folder locked),
// laid out in the 1280 x 720 window and drawn once off screen; with `home`, also what follows the
// first frame: the tables read and the home screen built and drawn.
void startWindow(benchmark::State& state, bool home) {
    useBenchFolder();
    for (auto _ : state) {
        HostWindow host;
        host.draw();
        if (home) {
            host.showUntilStarted();
            host.draw();
        }
    }
}
void BM_StartToFirstFrame(benchmark::State& state) {
    startWindow(state, false);
}
void BM_StartToHomeScreen(benchmark::State& state) {
    startWindow(state, true);
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartToHomeScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

struct AttendanceList {
    AttendanceList() {
        AppController::Services services;
        controller = std::make_unique<AppController>(staff::app(), DocumentFolder(staff::app().id, folder()), services);
        controller->startReadOnly();
        shell = std::make_unique<screens::Shell>(*controller, screens::PageFactory{});
        shell->resize(1280, 720);
        shell->show();
        shell->selectSection(2);
        page = qobject_cast<screens::RecordListPage*>(shell->sectionPage());
        search = page->findChild<QLineEdit*>("search");
        list = page->findChild<QListView*>("records");
        QApplication::processEvents();
    }
    // Types one key and paints the list as the event loop would.
    void key(Qt::Key k) {
        QTest::keyClick(search, k, Qt::NoModifier);
        list->viewport()->repaint();
    }
    std::unique_ptr<AppController> controller;
    std::unique_ptr<screens::Shell> shell;
    screens::RecordListPage* page;
    QLineEdit* search;
    QListView* list;
};

// One keystroke once the list has its search texts: "a" typed after "t", then taken back.
void BM_SearchKeystroke(benchmark::State& state) {
    AttendanceList a;
    a.key(Qt::Key_T);
    bool typed = false;
    for (auto _ : state) {
        a.key(typed ? Qt::Key_Backspace : Qt::Key_A);
        typed = !typed;
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// The search texts of every record, gathered in pieces while the window is idle after a change.
void BM_GatherSearchTextsWhileIdle(benchmark::State& state) {
    AttendanceList a;
    for (auto _ : state) {
        a.page->rebuild();
        while (!a.page->model()->searchReady())
            QApplication::processEvents();
    }
}
BENCHMARK(BM_GatherSearchTextsWhileIdle)->Unit(benchmark::kMillisecond)->Iterations(5);

// A keystroke at once after a change, before the idle gathering ran: it gathers every record's
// search texts itself (the worst case).
void BM_FirstKeystrokeAfterAChange(benchmark::State& state) {
    AttendanceList a;
    for (auto _ : state) {
        a.page->rebuild();
        a.key(Qt::Key_T);
        state.PauseTiming();
        a.search->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstKeystrokeAfterAChange)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole window drawn again after a switch of the interface language, on the home screen and on
// the employees list: direction, Qt's texts and fonts changed, every section rebuilt.
void BM_SwitchLanguage(benchmark::State& state, const char* from, const char* to, int section) {
    useBenchFolder();
    HostWindow host;
    host.showUntilStarted();
    if (!host.root->shell()) {
        state.SkipWithError("the window did not start");
        return;
    }
    host.root->shell()->selectSection(section);
    // loadLanguage, not setLanguage: the choice must not reach the user's secure store.
    l10n::Localization& languages = host.root->localization();
    for (auto _ : state) {
        state.PauseTiming();
        languages.loadLanguage(from);
        host.draw();
        state.ResumeTiming();
        languages.loadLanguage(to);
        host.draw();
    }
    languages.loadLanguage("en");
}
BENCHMARK_CAPTURE(BM_SwitchLanguage, dashboard_en_to_ar, "en", "ar", 0)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_SwitchLanguage, dashboard_ar_to_de, "ar", "de", 0)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_SwitchLanguage, employees_en_to_ar, "en", "ar", 1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_SwitchLanguage, employees_ar_to_de, "ar", "de", 1)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    screens::applyTheme(screens::ThemeMode::light);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
