#pragma once

#include "core/controller.h"
#include "core/executor.h"
#include "core/secure_store.h"
#include "l10n/localization.h"
#include "screens/page_factory.h"
#include "screens/qt_services.h"
#include "screens/system_theme.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>

namespace tallivant::screens {

class Shell;

// What fills the main window: the controller with its Qt timers, the theme that follows the
// system, and the shell. Holds the data folder's lock for as long as it lives.
class AppRoot : public QWidget {
    Q_OBJECT
public:
    // `dataFolder` replaces the per-user data folder (benchmarks and tests).
    explicit AppRoot(std::optional<std::string> dataFolder = std::nullopt, QWidget* parent = nullptr);
    ~AppRoot() override;
    // The shell exists once the tables are read, just after the window's first frame.
    Shell* shell() const { return m_shell; }
    AppController* controller() const { return m_controller.get(); }
    // The interface language; its listeners hear every switch, the first one at start.
    l10n::Localization& localization() const { return *m_localization; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reads the tables and builds the home screen.
    void finishStart();
    // Runs one step of the start; a failure shows its message in place of the home screen.
    bool startStep(const std::function<void()>& step);
    void showProblem(const QString& text);
    // A sync run or turning on failed with something the coordinator could not turn into a
    // message; it must not reach Qt's event loop.
    void showSyncFailure(std::exception_ptr error);
    // Serves the sync worker's calls to the UI thread until its work is done.
    void finishSync();

    QtScheduler m_scheduler;
    QtDispatcher m_dispatcher;
    ThreadExecutor m_syncWorker; // sync runs and turning on; outlives the controller
    std::unique_ptr<AppController> m_controller;
    std::unique_ptr<SecureStore> m_secureStore;
    // Reads the language an earlier version kept in the secure store, once, away from the window;
    // joined before the store goes.
    ThreadExecutor m_preferencesWorker;
    std::unique_ptr<l10n::Localization> m_localization;
    Subscription m_uiLanguage;
    SystemTheme* m_systemTheme;
    PageFactory m_pages;
    Shell* m_shell = nullptr;
    bool m_startPending = false;
    QPointer<QWindow> m_watchedWindow;
};

} // namespace tallivant::screens
