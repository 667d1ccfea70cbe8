#include "app_root.h"

#include "core/errors.h"
#include "l10n/update_check.h"
#include "platform/link_opener.h"
#include "platform/system_theme.h"
#include "screens/form_page.h"
#include "screens/import_review_page.h"
#include "screens/notice.h"
#include "screens/shell.h"
#include "screens/standard_pages.h"
#include "screens/ui_text.h"
#include "staff/app.h"
#include "sync/engine_factory.h"
#include "ui_language.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace tallivant::screens {

namespace {

// Another program of ours may be finishing a write; it holds the lock for a moment only.
constexpr std::chrono::seconds kLockWait{3};
// How long the tables wait for the window's first frame at most.
constexpr std::chrono::milliseconds kStartAnyway{1000};

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The application's assets are compiled in under their own paths.
std::optional<std::string> readResource(const std::string& path) {
    QFile file(QStringLiteral(":/") + QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    return bytes.toStdString();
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
    services.executor = &m_syncWorker;
    const AppDefinition& app = staff::app();
    services.syncEngineFactory = sync::systemEngineFactory(app.id, *services.clock);
    services.syncFailed = [this](std::exception_ptr error) { showSyncFailure(error); };
    m_controller = std::make_unique<AppController>(app, DocumentFolder(app.id, std::move(dataFolder)), services);
    m_secureStore = systemSecureStore();
    l10n::Localization::Services languages;
    languages.readAsset = readResource;
    languages.secure = m_secureStore.get();
    languages.executor = &m_preferencesWorker;
    languages.dispatcher = &m_dispatcher;
    // The language is a preference, kept in a plain file where the platform keeps such settings.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!config.isEmpty()) languages.preferencesFile = (config + QStringLiteral("/preferences.json")).toStdString();
    // So are the column matchings chosen for imports.
    if (!config.isEmpty()) setImportMatchingFile((config + QStringLiteral("/import-matching.json")).toStdString());
    languages.preferred = [] {
        std::vector<std::string> out;
        for (const QString& tag : QLocale::system().uiLanguages())
            out.push_back(tag.toStdString());
        return out;
    };
    m_localization = std::make_unique<l10n::Localization>(*m_controller, std::move(languages));
    // Registered before the shell, so the direction, Qt's texts and the fonts have changed by the
    // time it rebuilds.
    m_uiLanguage = m_localization->addListener([this] { applyUiLanguage(m_localization->currentLanguage()); });
    const bool ready = startStep([this] {
        m_controller->folder().checkAccessible();
        if (!m_controller->folder().lock(kLockWait))
            throw UserError("Another Tallivant program is changing this data folder. Close it, then start Tallivant "
                            "again.");
    });
    if (!ready) return;
    // The tables are read once the window is on screen: until then it shows an empty page.
    m_startPending = true;
}

void AppRoot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_startPending || m_watchedWindow) return;
    m_watchedWindow = window()->windowHandle();
    if (m_watchedWindow) m_watchedWindow->installEventFilter(this);
    // A window started minimised is not exposed: its tables are read all the same.
    QTimer::singleShot(kStartAnyway, this, &AppRoot::finishStart);
}

bool AppRoot::eventFilter(QObject* watched, QEvent* event) {
    // The window paints its first frame while it handles its first expose; the tables are read
    // after that, so the window appears at once, with the page colour, even on a big data folder.
    if (watched == m_watchedWindow && event->type() == QEvent::Expose && m_watchedWindow->isExposed()) {
        m_watchedWindow->removeEventFilter(this);
        QTimer::singleShot(0, this, &AppRoot::finishStart);
    }
    return QWidget::eventFilter(watched, event);
}

void AppRoot::finishStart() {
    if (!m_startPending) return;
    m_startPending = false;
    if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
    if (!startStep([this] { m_controller->start(); })) return;
    // The language is chosen before the home screen shows any text.
    m_localization->startLocalization();
    ShellServices services;
    services.localization = m_localization.get();
    const std::string appId = m_controller->definition().id;
    services.checkForUpdate = [appId] { return l10n::checkForUpdate(appId); };
    services.installerLink = l10n::installerLink(l10n::downloadSite(), appId);
    services.links = &systemLinkOpener();
    m_shell = new Shell(*m_controller, m_pages, this, services);
    installFormPrompt(*m_controller, *m_shell);
    layout()->addWidget(m_shell);
    connect(m_systemTheme, &SystemTheme::changed, m_shell, &Shell::setThemeMode);
}

AppRoot::~AppRoot() {
    // The shell listens to the controller; it goes first.
    delete m_shell;
    m_shell = nullptr;
    finishSync();
}

void AppRoot::finishSync() {
    // A run in flight ends normally and what it brought in is written, so closing the window during
    // a run loses nothing. Its calls to the store wait for this thread, so they are served here;
    // joining the worker without that would wait forever. Each request gives up after 30 seconds.
    SyncCoordinator& sync = m_controller->syncCoordinator();
    while (sync.busy()) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        QThread::msleep(5);
    }
}

void AppRoot::showSyncFailure(std::exception_ptr error) {
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const SyncError& e) {
        text = shownError(*m_controller, e);
    } catch (...) {
        // Not a user's problem to fix, and its text may be anything: the sync section shows the
        // same words.
        text = shown(*m_controller, "Sync failed.");
    }
    if (m_shell) m_shell->showMessage(text);
}

bool AppRoot::startStep(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const UserError& e) {
        showProblem(shownError(*m_controller, e));
    } catch (const std::exception& e) {
        showProblem(qs(m_controller->translate("The data folder cannot be opened: {problem}",
                                               {{"problem", shownMessage(e, m_controller->translator())}})));
    }
    return false;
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
