/*
 * Shows a short message over the bottom of its parent widget, with an optional action button, and
 * hides it when a timer runs out. Showing a message replaces the text, the action and the
 * countdown of the one before. The button, the timer and outside callers all end a message through
 * the same dismissal, which also drops the stored action. An event filter on the parent keeps the
 * bar in place as the parent is resized.
 */
#include "message_bar.h"

#include "theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <utility>

namespace tallivant::screens {

// The parent must not be null: the filter is installed on it and the bar's place is worked out
// from its size.
MessageBar::MessageBar(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_action(new QPushButton(this)) {
    setObjectName(QStringLiteral("messageBar"));
    m_label->setObjectName(QStringLiteral("messageText"));
    // Messages carry file names and stored values; none of it is markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    layout->addWidget(m_label, 1);
    m_action->setObjectName(QStringLiteral("messageAction"));
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->hide();
    layout->addWidget(m_action, 0, Qt::AlignVCenter);
    connect(m_action, &QPushButton::clicked, this, [this] {
        // Taken before it runs: the action may show a message of its own, which must stay.
        std::function<void()> action = std::exchange(m_onAction, nullptr);
        // Dismissing clears m_onAction, so the action has to be moved out first; running it last
        // lets its own message stay up.
        dismiss();
        if (action) action();
    });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MessageBar::dismiss);
    parent->installEventFilter(this);
    hide();
}

void MessageBar::showMessage(const QString& text) {
    showMessage(text, QString(), nullptr);
}

void MessageBar::showMessage(const QString& text, const QString& actionLabel, std::function<void()> action) {
    // Colours are read from the theme at each message, so a bar built under another theme still
    // matches.
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(theme().colour(Role::inverseOnSurface).name()));
    m_label->setText(text);
    m_onAction = std::move(action);
    if (m_onAction) {
        const QColor accent = theme().colour(Role::inversePrimary);
        QColor hover = accent;
        hover.setAlphaF(0.12f);
        // The hover colour needs the HexArgb form, because the plain name() leaves out its 12%
        // opacity.
        m_action->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                               " min-height: 36px; min-width: 0; padding: 0 8px; border-radius: 4px; }"
                                               " QPushButton:hover { background: %2; }")
                                    .arg(accent.name(), hover.name(QColor::HexArgb)));
        m_action->setText(actionLabel);
        m_action->show();
    } else {
        m_action->hide();
    }
    // The stored action decides the time, since `action` has been moved from.
    m_timer.setInterval(m_onAction ? kShownWithActionFor : kShownFor);
    place();
    show();
    raise();
    // Starting a running timer restarts it, so a replacing message gets its full time.
    m_timer.start();
}

void MessageBar::dismiss() {
    m_timer.stop();
    m_label->clear();
    // What the action held (an import's records, say) goes with the message.
    m_onAction = nullptr;
    m_action->hide();
    hide();
}

QString MessageBar::text() const {
    // The timer counts too, because isVisible() is false while the parent window is not shown.
    return isVisible() || m_timer.isActive() ? m_label->text() : QString();
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    // A hidden bar can skip the resize, as showMessage places it again. The event still reaches
    // the parent.
    if (watched == parent() && event->type() == QEvent::Resize && isVisible()) place();
    return QWidget::eventFilter(watched, event);
}

void MessageBar::place() {
    const QWidget* host = parentWidget();
    // At most 560 wide, with 16 on either side in a narrow parent: a parent 1000 wide gives 560 at
    // x 220, one 400 wide gives 368 at x 16.
    const int width = std::min(host->width() - 32, 560);
    // The height follows the wrapped text at this width; the size hint serves when no such height
    // is given.
    resize(width, heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
    move((host->width() - width) / 2, host->height() - height() - 16);
}

void MessageBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(path, theme().colour(Role::inverseSurface));
}

} // namespace tallivant::screens
