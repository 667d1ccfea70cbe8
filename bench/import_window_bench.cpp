// Importing the 200,000-row workbook (bench/import_data.py) from the employees list of the window,
// as a person does it: the file is read on a worker thread while the UI thread keeps drawing, the
// review page shows the first rows and works through the rest a slice at a time, and "Import" adds
// the rows on the UI thread as one change. Reported per run:
//   read_ms           from choosing the file to the rows being read
//   first_preview_ms  from choosing the file to the review page showing its first rows
//   checked_ms        from choosing the file to every row having been checked (problems shown)
//   max_gap_ms        the largest gap between two turns of the UI thread's event loop while reading
//                     and reviewing (a 10 ms timer stands for the frames; the target is under 100 ms)
//   add_ms            adding the rows and writing the table (the UI thread is busy for this long)
// The files are made once by bench/import.sh, or: /usr/bin/python3 bench/import_data.py FOLDER
#include "bench_window.h"
#include "core/clock.h"
#include "core/controller.h"
#include "screens/file_dialogs.h"
#include "screens/import_review_page.h"
#include "screens/message_bar.h"
#include "screens/record_list_page.h"
#include "screens/shell.h"
#include "screens/standard_pages.h"
#include "screens/theme.h"
#include "staff/app.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>

namespace tallivant {
namespace {

QString workbook() {
    const char* env = std::getenv("TALLIVANT_IMPORT_BENCH");
    return QString::fromLocal8Bit(env ? env : "/tmp/tallivant-import-bench") + QStringLiteral("/staff.xlsx");
}

class Answer : public screens::FileDialogs {
public:
    std::optional<QString> saveFile(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> openFile(QWidget*, const QString&, const QString&) override { return workbook(); }
};

void BM_ImportWorkbookInTheWindow(benchmark::State& state) {
    if (!std::filesystem::exists(workbook().toStdString())) {
        state.SkipWithError("no workbook: run bench/import_data.py first");
        return;
    }
    Answer dialogs;
    screens::setFileDialogs(&dialogs);
    double readMs = 0, firstMs = 0, checkedMs = 0, addMs = 0, maxGapMs = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        FixedDayClock clock(Date{2026, 12, 4});
        AppController::Services services;
        services.clock = &clock;
        AppController controller(staff::app(), DocumentFolder(staff::app().id, folder.path().toStdString()), services);
        controller.start();
        controller.addSampleData();
        screens::Shell shell(controller, screens::standardPages());
        shell.resize(1280, 720);
        shell.show();
        shell.selectSection(1);
        QApplication::processEvents();
        auto reading = [&] { return shell.findChild<QWidget*>(QStringLiteral("importProgress")) != nullptr; };
        auto review = [&] { return qobject_cast<screens::ImportReviewPage*>(shell.topPage()); };
        auto previewShown = [&] { return review() && review()->findChild<QWidget*>(QStringLiteral("importPreview")); };

        QElapsedTimer clockTimer;
        qint64 lastTurn = 0, largestGap = 0;
        QTimer frames;
        frames.setInterval(10);
        QObject::connect(&frames, &QTimer::timeout, [&] {
            const qint64 now = clockTimer.nsecsElapsed();
            largestGap = std::max(largestGap, now - lastTurn);
            lastTurn = now;
        });
        clockTimer.start();
        frames.start();
        shell.sectionPage()->findChild<QAction*>(QStringLiteral("importCsv"))->trigger();
        lastTurn = clockTimer.nsecsElapsed();
        qint64 readEnd = 0, firstPreview = 0;
        while (!previewShown()) {
            if (reading()) readEnd = clockTimer.nsecsElapsed();
            if (!reading() && !review()) break; // refused
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        firstPreview = clockTimer.nsecsElapsed();
        while (review() && review()->checking())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 checked = clockTimer.nsecsElapsed();
        frames.stop();
        auto* button = shell.findChild<QPushButton*>(QStringLiteral("importRows"));
        if (!review() || !button || !button->isEnabled()) {
            static std::string problem;
            problem = "no review to import from: " + shell.messageBar()->text().toStdString();
            state.SkipWithError(problem.c_str());
            break;
        }
        const qint64 addStart = clockTimer.nsecsElapsed();
        button->click();
        const qint64 added = clockTimer.nsecsElapsed();
        if (!shell.messageBar()->text().startsWith(QStringLiteral("Imported 199999 employees."))) {
            // Kept past the benchmark: the report reads it afterwards.
            static std::string problem;
            problem = "unexpected outcome: " + shell.messageBar()->text().toStdString();
            state.SkipWithError(problem.c_str());
            break;
        }
        readMs += static_cast<double>(readEnd) / 1e6;
        firstMs += static_cast<double>(firstPreview) / 1e6;
        checkedMs += static_cast<double>(checked) / 1e6;
        addMs += static_cast<double>(added - addStart) / 1e6;
        maxGapMs = std::max(maxGapMs, static_cast<double>(largestGap) / 1e6);
    }
    screens::setFileDialogs(nullptr);
    const double runs = static_cast<double>(state.iterations());
    state.counters["read_ms"] = readMs / runs;
    state.counters["first_preview_ms"] = firstMs / runs;
    state.counters["checked_ms"] = checkedMs / runs;
    state.counters["add_ms"] = addMs / runs;
    state.counters["max_gap_ms"] = maxGapMs;
}
BENCHMARK(BM_ImportWorkbookInTheWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace tallivant

int main(int argc, char** argv) {
    return tallivant::bench::runScreenBenchmarks(argc, argv);
}
