/*
 * Shows a centred icon, title and message where there is nothing else to display; set() replaces
 * all three at once, and the constructor fills them through it.
 */
#include "empty_state.h"

#include "icons.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tallivant::screens {

EmptyState::EmptyState(const QString& icon, const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_message(new QLabel(this)) {
    setObjectName(QStringLiteral("emptyState"));
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    m_message->setObjectName(QStringLiteral("emptyMessage"));
    m_title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    m_message->setProperty("role", "muted");
    m_title->setTextFormat(Qt::PlainText);
    m_message->setTextFormat(Qt::PlainText);
    for (QLabel* l : {m_icon, m_title, m_message}) {
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    // Stretches of 1 above and 2 below place the content above the middle: of 300 spare pixels,
    // 100 go above and 200 below.
    layout->addStretch(1);
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addStretch(2);
    set(icon, title, message);
}

void EmptyState::set(const QString& icon, const QString& title, const QString& message) {
    // The icon is drawn in the theme's colour at this moment, so a later theme change shows only
    // after another set().
    m_icon->setPixmap(iconPixmap(icon, theme().colour(Role::onSurfaceVariant), 56));
    m_title->setText(title);
    m_message->setText(message);
}

// The label itself is the only store of the text.
QString EmptyState::title() const {
    return m_title->text();
}
QString EmptyState::message() const {
    return m_message->text();
}

} // namespace tallivant::screens
