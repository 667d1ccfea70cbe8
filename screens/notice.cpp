/*
 * Shows an icon beside a wrapping text in a box it paints itself. The constructor builds both
 * labels once, and setText() changes only the words. The kind picks the icon and, through
 * colour(), the tint of icon, background and border.
 */
#include "notice.h"

#include "icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace tallivant::screens {

// colour() runs in this initializer list and reads m_kind, so m_kind must stay declared ahead of
// m_icon.
Notice::Notice(Kind kind, const QString& text, QWidget* parent)
    : QFrame(parent)
    , m_kind(kind)
    , m_icon(iconLabel(kind == Kind::error ? QStringLiteral("error") : QStringLiteral("info"), colour(), 20))
    , m_text(new QLabel(text)) {
    setObjectName(QStringLiteral("notice"));
    m_text->setObjectName(QStringLiteral("noticeText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
}

void Notice::setText(const QString& text) {
    m_text->setText(text);
}
QString Notice::text() const {
    return m_text->text();
}

QColor Notice::colour() const {
    return theme().status(m_kind == Kind::error ? Status::danger : Status::warning);
}

void Notice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Moved half a pixel inwards, the 1 px border lies on whole pixels and is not cut at the edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, withAlpha(colour(), 0.08));
    p.setPen(QPen(withAlpha(colour(), 0.4), 1));
    p.drawPath(path);
}

} // namespace tallivant::screens
