#pragma once

#include "core/controller.h"
#include "screens/page_factory.h"
#include "screens/qt_services.h"
#include "screens/system_theme.h"

#include <QWidget>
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
    Shell* shell() const { return m_shell; }
    AppController* controller() const { return m_controller.get(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showProblem(const QString& text);

    QtScheduler m_scheduler;
    QtDispatcher m_dispatcher;
    std::unique_ptr<AppController> m_controller;
    SystemTheme* m_systemTheme;
    PageFactory m_pages;
    Shell* m_shell = nullptr;
};

} // namespace tallivant::screens
