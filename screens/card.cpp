/*
 * Paints a rounded panel in the theme's colours, read afresh at each paint, behind whatever layout
 * is put into it.
 */
#include "card.h"

#include "theme.h"

#include <QPainter>
#include <QPainterPath>

namespace tallivant::screens {

Card::Card(QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("card"));
    setAttribute(Qt::WA_StyledBackground, false);
}

void Card::setTinted(bool tinted) {
    m_tinted = tinted;
    update();
}

void Card::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the border's width, so that the whole line lies inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 14, 14);
    p.fillPath(path, t.colour(Role::surface));
    // Laid over the opaque surface and under the border, which keeps its colour.
    if (m_tinted) p.fillPath(path, withAlpha(t.colour(Role::primaryContainer), 0.35));
    p.setPen(QPen(withAlpha(t.colour(Role::outline), 0.6), 1));
    p.drawPath(path);
}

} // namespace tallivant::screens
