#include "message_bar.h"

#include "theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace tallivant::screens {

MessageBar::MessageBar(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this)) {
    setObjectName(QStringLiteral("messageBar"));
    m_label->setObjectName(QStringLiteral("messageText"));
    // Messages carry file names and stored values; none of it is markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(m_label);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kShownFor);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_label->clear();
        hide();
    });
    parent->installEventFilter(this);
    hide();
}

void MessageBar::showMessage(const QString& text) {
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(theme().colour(Role::inverseOnSurface).name()));
    m_label->setText(text);
    place();
    show();
    raise();
    m_timer.start();
}

QString MessageBar::text() const {
    return isVisible() || m_timer.isActive() ? m_label->text() : QString();
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize && isVisible()) place();
    return QWidget::eventFilter(watched, event);
}

void MessageBar::place() {
    const QWidget* host = parentWidget();
    const int width = std::min(host->width() - 32, 560);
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
