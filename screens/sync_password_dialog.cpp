/*
 * Builds the dialog that collects the service address, account key and password for sync, and
 * hands them back as one SyncEnableArgs without starting anything itself. The usual way in is
 * ask(), which runs the dialog and reads the fields through args() once it was confirmed. The mode
 * picks the wording and sets one flag in the result; the fields are the same in both. While the
 * dialog is open, it listens to the controller, and refresh() matches the confirming button and
 * the busy line to the sync coordinator.
 */
#include "sync_password_dialog.h"

#include "dialogs.h"
#include "field_box.h"
#include "theme.h"
#include "ui_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallivant::screens {

namespace {

// Typed characters show as "•", whatever the style's own choice.
constexpr const char* kMasked = "QLineEdit { lineedit-password-character: 8226; }";

QLineEdit* maskedEdit(const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QString::fromLatin1(kMasked));
    // Nothing typed here may leave through the clipboard or a drag either.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setDragEnabled(false);
    return edit;
}

} // namespace

QProgressBar* progressLine(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0); // busy, with no measure of how far
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    // The colours are written into the style sheet when the bar is made, so a bar already on show
    // keeps them after a theme change until it is built again.
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 2px; background: %1; }"
                                      "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                           .arg(theme().colour(Role::primaryContainer).name(), theme().colour(Role::primary).name()));
    return bar;
}

SyncPasswordDialog::SyncPasswordDialog(AppController& c, Mode mode, QWidget* parent)
    : QDialog(parent)
    , m_c(c)
    , m_mode(mode) {
    setObjectName("syncPasswordDialog");
    const bool fresh = mode == Mode::newPassword;
    setWindowTitle(shown(c, fresh ? "Set a new sync password" : "Turn on sync"));
    setMinimumWidth(420);
    setMaximumWidth(560);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* title = new QLabel(windowTitle());
    title->setObjectName("title");
    title->setProperty("role", "title");
    column->addWidget(title);
    m_text = new QLabel(shown(c, fresh ? "The copy in the cloud is replaced with the records on this device. Your "
                                         "other devices will ask for the new password."
                                       : "On your first device, choose a sync password. On your other devices, "
                                         "enter the same password. Your records are encrypted with it, so nobody "
                                         "else can read them, not even quorbel."));
    m_text->setObjectName("text");
    m_text->setProperty("role", "muted");
    m_text->setWordWrap(true);
    column->addWidget(m_text);

    m_server = new QLineEdit;
    m_server->setObjectName("server");
    m_server->setPlaceholderText(QStringLiteral("https://"));
    // Without an engine or a known address the field stays empty, showing its placeholder, and
    // takes the focus below; otherwise the focus starts at the account key.
    if (SyncEngine* engine = c.syncEngine())
        if (std::optional<std::string> server = engine->serverAddress()) m_server->setText(qs(*server));
    column->addWidget(new FieldBox(shown(c, "Sync service address"), m_server));
    m_account = maskedEdit("account");
    column->addWidget(new FieldBox(shown(c, "Account key"), m_account));

    m_password = maskedEdit("password");
    auto* passwordGroup = new QVBoxLayout;
    passwordGroup->setSpacing(4);
    passwordGroup->addWidget(new FieldBox(shown(c, "Sync password"), m_password));
    auto* help = new QLabel(shown(c, "At least 12 characters, and not a common password: the sync service keeps a "
                                     "check of your password, so a short or common one could be guessed. Write "
                                     "it down: it cannot be recovered."));
    help->setObjectName("passwordHelp");
    help->setProperty("role", "caption");
    help->setWordWrap(true);
    help->setContentsMargins(16, 0, 16, 0);
    passwordGroup->addWidget(help);
    column->addLayout(passwordGroup);

    m_progress = progressLine(this);
    m_progress->setObjectName("progress");
    column->addWidget(m_progress);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(shown(c, "Cancel"));
    cancel->setObjectName("cancel");
    cancel->setProperty("kind", "text");
    // A push button in a QDialog is auto-default and would take Enter while it has the focus. With
    // that off, Enter stays with the confirming button.
    cancel->setAutoDefault(false);
    m_confirm = new QPushButton(shown(c, fresh ? "Set new password" : "Turn on"));
    m_confirm->setObjectName("confirm");
    m_confirm->setProperty("kind", "filled");
    m_confirm->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    (m_server->text().isEmpty() ? m_server : m_account)->setFocus();
    // Work may already be running when the dialog opens, and the listener added next acts only on
    // later notifications, so the first state is set here.
    refresh();
    m_subscription = c.addListener([this] { refresh(); });
}

// Cancel stays usable while the coordinator is busy. Enter is held back too, since it works by
// clicking the default button, which does nothing while disabled.
void SyncPasswordDialog::refresh() {
    const bool busy = m_c.syncCoordinator().busy();
    m_confirm->setEnabled(!busy);
    m_progress->setVisible(busy);
}

// Reads the fields as they are now. The address and the key lose blanks at their ends, as pasting
// easily adds some, but the password is taken exactly as typed because a blank can be part of it:
// " ab " stays four characters.
SyncEnableArgs SyncPasswordDialog::args() const {
    SyncEnableArgs out;
    out.server = ss(m_server->text().trimmed());
    out.account = ss(m_account->text().trimmed());
    out.password = ss(m_password->text());
    out.newPassword = m_mode == Mode::newPassword;
    return out;
}

QString SyncPasswordDialog::text() const {
    return m_text->text();
}

// Any result but Accepted gives nothing, so Esc and the window's close button count as Cancel. The
// dialog lives on the stack, so its fields have to be read before this returns.
std::optional<SyncEnableArgs> SyncPasswordDialog::ask(AppController& c, Mode mode, QWidget* parent) {
    SyncPasswordDialog dialog(c, mode, parent);
    if (runDialog(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.args();
}

} // namespace tallivant::screens
