#include "app_root.h"

#include "core/errors.h"
#include "platform/system_theme.h"
#include "screens/form_page.h"
#include "screens/notice.h"
#include "screens/shell.h"
#include "screens/standard_pages.h"
#include "staff/app.h"

#include <QEvent>
#include <QVBoxLayout>

namespace tallivant::screens {

namespace {

// Another program of ours may be finishing a write; it holds the lock for a moment only.
constexpr std::chrono::seconds kLockWait{3};

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

AppRoot::AppRoot(std::optional<std::string> dataFolder, QWidget* parent)
    : QWidget(parent)
    , m_scheduler(this)
    , m_dispatcher(this)
    , m_systemTheme(new SystemTheme(&systemPrefersDark, this))
    , m_pages(standardPages()) {
    setObjectName(QStringLiteral("appRoot"));
    applyTheme(m_systemTheme->mode());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    AppController::Services services;
    services.scheduler = &m_scheduler;
    services.dispatcher = &m_dispatcher;
    const AppDefinition& app = staff::app();
    m_controller = std::make_unique<AppController>(app, DocumentFolder(app.id, std::move(dataFolder)), services);
    try {
        m_controller->folder().checkAccessible();
        if (!m_controller->folder().lock(kLockWait)) {
            showProblem(qs(m_controller->translate("Another Tallivant program is changing this data folder. Close it, "
                                                   "then start Tallivant again.")));
            return;
        }
        m_controller->start();
    } catch (const UserError& e) {
        showProblem(qs(m_controller->translate(e.what())));
        return;
    } catch (const std::exception& e) {
        showProblem(
            qs(m_controller->translate("The data folder cannot be opened: {problem}", {{"problem", e.what()}})));
        return;
    }
    m_shell = new Shell(*m_controller, m_pages, this);
    installFormPrompt(*m_controller, *m_shell);
    layout->addWidget(m_shell);
    connect(m_systemTheme, &SystemTheme::changed, m_shell, &Shell::setThemeMode);
}

AppRoot::~AppRoot() {
    // The shell listens to the controller; it goes first.
    delete m_shell;
}

void AppRoot::showProblem(const QString& text) {
    auto* notice = new Notice(Notice::Kind::error, text, this);
    notice->setObjectName(QStringLiteral("startProblem"));
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->setContentsMargins(20, 20, 20, 20);
    box->addWidget(notice);
    box->addStretch(1);
}

void AppRoot::changeEvent(QEvent* event) {
    // Windows announces a switch between light and dark app mode as a theme change.
    if (event->type() == QEvent::ThemeChange) m_systemTheme->refresh();
    QWidget::changeEvent(event);
}

} // namespace tallivant::screens
