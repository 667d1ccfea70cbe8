/*
 * Shows pages in a real window and runs the registered benchmarks under a QApplication.
 */
#include "bench_window.h"

#include "screens/theme.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace tallivant::bench {

WindowNavigator::WindowNavigator() {
    m_window.resize(1280, 720);
    m_window.show();
}

void WindowNavigator::pushPage(screens::Page* page) {
    page->setParent(&m_window);
    page->setGeometry(m_window.rect());
    page->show();
    m_top = page;
}

void WindowNavigator::closePage(screens::Page* page) {
    page->hide();
    // The page may be closing itself from one of its own handlers, so its deletion waits for the
    // event loop.
    page->deleteLater();
    if (m_top == page) m_top = nullptr;
}

int runScreenBenchmarks(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    screens::applyTheme(screens::ThemeMode::light);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace tallivant::bench
