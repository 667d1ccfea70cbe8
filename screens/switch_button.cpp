/*
 * Paints a two-state button by hand from its checked, enabled and focus state, and leaves the
 * toggling to QAbstractButton. The drawing uses absolute coordinates that fit the size hint, and
 * the fixed size policy keeps a layout from stretching the widget away from them.
 */
#include "switch_button.h"

#include "theme.h"

#include <QPainter>
#include <QPainterPath>

namespace tallivant::screens {

Switch::Switch(QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Switch::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 because the 2-wide pen straddles the edge: the outline then covers exactly 0 to
    // 52 by 0 to 32.
    const QRectF track(1, 1, 50, 30);
    const bool on = isChecked();
    QColor fill = on ? t.colour(Role::primary) : t.colour(Role::surfaceContainerHighest);
    QColor border = on ? t.colour(Role::primary) : t.colour(Role::outline);
    if (!isEnabled()) {
        fill = withAlpha(fill, 0.38);
        border = withAlpha(border, 0.38);
    }
    p.setPen(QPen(border, 2));
    p.setBrush(fill);
    p.drawRoundedRect(track, 15, 15);
    p.setPen(Qt::NoPen);
    if (on) {
        p.setBrush(t.colour(Role::onPrimary));
        // The centre of the right-hand cap: 51 - 15 = 36. The off handle mirrors it at 1 + 15 =
        // 16.
        p.drawEllipse(QPointF(36, 16), 12, 12);
    } else {
        p.setBrush(t.colour(Role::outline));
        p.drawEllipse(QPointF(16, 16), 8, 8);
    }
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(t.colour(Role::primary), 0.5), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 0), 16, 16);
    }
}

} // namespace tallivant::screens
