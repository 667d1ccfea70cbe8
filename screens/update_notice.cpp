/*
 * Builds the update button and the update dialog, and hands the installer's link to the opener
 * once the user agrees. offerUpdate() runs the dialog and reads its result: the download button
 * accepts, the later button rejects. The update button is returned without a click handler, so its
 * caller connects it.
 */
#include "update_notice.h"

#include "dialogs.h"
#include "icons.h"
#include "l10n/update_check.h"
#include "theme.h"
#include "ui_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallivant::screens {

QPushButton* updateButton(const AppController& controller, QWidget* parent) {
    const QColor orange = theme().status(Status::warning);
    auto* button =
        new QPushButton(icon(QStringLiteral("system_update"), orange, 20), shown(controller, "Update"), parent);
    button->setObjectName(QStringLiteral("updateButton"));
    button->setIconSize(QSize(20, 20));
    button->setProperty("kind", "text");
    // The widget's own style sheet outranks the application's for the text colour. The colour is
    // fixed here, as is the icon's, so a change of theme needs a new button.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(orange.name()));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

UpdateDialog::UpdateDialog(const AppController& c, const std::string& version, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("updateDialog"));
    const QString title = shown(c, "Update available");
    setWindowTitle(title);
    setMinimumWidth(400);
    setMaximumWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* heading = new QLabel(title);
    heading->setProperty("role", "title");
    heading->setWordWrap(true);
    // The version comes from the network: shown as text, never read as markup.
    m_text = new QLabel(shown(c,
                              "Version {v} is ready (you have {cur}). Download the new version and install it over the "
                              "one you have now. Your records stay as they are.",
                              {{"v", version}, {"cur", std::string(l10n::runningVersion())}}));
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* later = new QPushButton(shown(c, "Later"));
    later->setObjectName(QStringLiteral("later"));
    later->setProperty("kind", "text");
    auto* download = new QPushButton(shown(c, "Download update"));
    download->setObjectName(QStringLiteral("download"));
    download->setProperty("kind", "filled");
    // Enter presses this button unless another push button of the dialog has the focus.
    download->setDefault(true);
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    connect(download, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(later);
    buttons->addWidget(download);
    column->addWidget(heading);
    column->addWidget(m_text);
    column->addLayout(buttons);
}

// Gives the sentence in the interface language with both version numbers already filled in.
QString UpdateDialog::text() const {
    return m_text->text();
}

void offerUpdate(QWidget* parent, const AppController& controller, const std::string& version,
                 const std::string& installerLink, LinkOpener& links) {
    UpdateDialog dialog(controller, version, parent);
    // Escape and closing the window count as a rejection too, so the link opens after an explicit
    // yes and not otherwise.
    if (runDialog(dialog) != QDialog::Accepted) return;
    links.openLink(installerLink);
}

} // namespace tallivant::screens
