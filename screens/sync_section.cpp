#include "sync_section.h"

#include "core/errors.h"
#include "flow_layout.h"
#include "icons.h"
#include "sync/sync_status.h"
#include "ui_text.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallivant::screens {

namespace {

QPushButton* button(const QString& text, const char* name, bool filled) {
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("kind", filled ? "filled" : "outlined");
    if (filled) {
        b->setIcon(icon(QStringLiteral("sync"), Role::onPrimary, 20));
        b->setIconSize(QSize(20, 20));
    }
    return b;
}

QLabel* plainLabel(const QString& text, const char* name, const char* role) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText); // the service's own error text is shown as it came
    label->setWordWrap(true);
    if (role) label->setProperty("role", role);
    return label;
}

} // namespace

SyncSection::SyncSection(Navigator& navigator, AppController& controller, QWidget* parent)
    : QWidget(parent)
    , m_navigator(navigator)
    , m_c(controller) {
    setObjectName("syncSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    rebuild();
    // A run starts and ends without anything on this page being touched.
    m_subscription = m_c.addListener([this] { rebuild(); });
}

void SyncSection::rebuild() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(plainLabel(shown(m_c, "Sync between your devices"), "syncHeading", "section"));
    column->addWidget(plainLabel(shown(m_c, "Keep this business the same in your browser, on your Windows PC and on "
                                            "your Android phone. Records are encrypted on the device before they are "
                                            "sent."),
                                 "syncText", "muted"));

    // While the worker has the engine (a run, turning on) only the coordinator's flags may be read.
    const bool busy = m_c.syncCoordinator().busy();
    sync::SyncStatus status;
    status.on = m_c.isSyncOn();
    status.syncing = busy;
    if (SyncEngine* engine = busy ? nullptr : m_c.syncEngine()) {
        status.error = engine->syncErrorText();
        if (std::optional<std::int64_t> last = engine->lastSyncTime()) status.lastSynced = sync::localMoment(*last);
    }
    const std::optional<std::string> line = sync::syncStatusText(status, m_c.clock().today(), m_c.translator());

    if (status.on) {
        column->addWidget(plainLabel(qs(line.value_or("")), "syncStatus", nullptr));
        auto* row = new QWidget;
        auto* flow = new FlowLayout(row, 10, 10);
        QPushButton* now = button(shown(m_c, "Sync now"), "syncNow", true);
        now->setEnabled(!busy);
        QPushButton* off = button(shown(m_c, "Turn off on this device"), "turnSyncOff", false);
        QPushButton* fresh = button(shown(m_c, "Forgot the password? Set a new one"), "newSyncPassword", false);
        connect(now, &QPushButton::clicked, this, &SyncSection::syncNow);
        connect(off, &QPushButton::clicked, this, &SyncSection::turnOff);
        connect(fresh, &QPushButton::clicked, this, [this] { turnOn(SyncPasswordDialog::Mode::newPassword); });
        flow->addWidget(now);
        flow->addWidget(off);
        flow->addWidget(fresh);
        column->addWidget(row);
    } else {
        if (line) {
            // What turned sync off, in the error colour at the size of the text above it.
            QLabel* error = plainLabel(qs(*line), "syncError", "error");
            error->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; }"));
            column->addWidget(error);
        }
        QPushButton* on = button(shown(m_c, "Turn on sync"), "turnSyncOn", true);
        // Turning on is under way: a second press must not start another.
        on->setEnabled(!busy);
        connect(on, &QPushButton::clicked, this, [this] { turnOn(SyncPasswordDialog::Mode::turnOn); });
        column->addWidget(on, 0, Qt::AlignLeft);
        if (busy) {
            QProgressBar* progress = progressLine();
            progress->setObjectName("syncProgress");
            progress->setMaximumWidth(on->sizeHint().width());
            column->addWidget(progress);
        }
    }

    if (m_body) {
        // It may hold the button being pressed: it goes once the press is over.
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_body = body;
    layout()->addWidget(body);
}

void SyncSection::turnOn(SyncPasswordDialog::Mode mode) {
    QPointer<SyncSection> self(this);
    // The dialog hangs on the window: the page may be replaced (a theme change) while it is open.
    std::optional<SyncEnableArgs> args = SyncPasswordDialog::ask(m_c, mode, window());
    if (!self || !args) return;
    start(*args);
}

void SyncSection::start(const SyncEnableArgs& args) {
    try {
        m_c.turnSyncOn(args);
    } catch (const SyncError& e) {
        m_navigator.showMessage(shownError(m_c, e));
        return;
    }
    // The notice waits for the first run, which can outlast this page; it goes to the window for as
    // long as that is there.
    QObject* anchor = dynamic_cast<QObject*>(&m_navigator);
    QPointer<QObject> alive(anchor ? anchor : this);
    Navigator* navigator = &m_navigator;
    AppController* c = &m_c;
    m_c.syncCoordinator().whenIdle([alive, navigator, c] {
        if (!alive) return;
        std::optional<std::string> failure = c->syncCoordinator().lastSyncError();
        // A run that ended in an unexpected error says so in the engine's state.
        if (!failure && c->isSyncOn())
            if (SyncEngine* engine = c->syncEngine()) failure = engine->syncErrorText();
        if (failure)
            navigator->showMessage(shown(*c, *failure));
        else if (c->isSyncOn())
            navigator->showMessage(shown(*c, "Sync is on."));
    });
}

void SyncSection::syncNow() {
    m_c.syncNow();
}

void SyncSection::turnOff() {
    try {
        m_c.turnSyncOff();
    } catch (const SyncError& e) {
        m_navigator.showMessage(shownError(m_c, e));
    }
}

} // namespace tallivant::screens
