#include "popups.h"

#include "icons.h"
#include "theme.h"

#include <QCalendarWidget>
#include <QSpinBox>
#include <QTextCharFormat>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

namespace tallivant::screens {

QPoint insideWindow(const QWidget* anchor, QPoint wanted, QSize size) {
    const QWidget* window = anchor->window();
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    QPoint at = wanted;
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - size.width())));
    // Below the anchor when it fits, else above it, else as high as the window lets it.
    if (at.y() + size.height() > area.bottom() + 1) {
        const int above = anchor->mapToGlobal(QPoint(0, 0)).y() - size.height();
        at.setY(above >= area.top() ? above : std::max(area.top(), area.bottom() + 1 - size.height()));
    }
    return at;
}

void dressCalendar(QCalendarWidget* calendar) {
    const Theme& t = theme();
    const bool rtl = calendar->layoutDirection() == Qt::RightToLeft;
    // Qt names the parts of its calendar; the arrows are its own images otherwise, green in some
    // styles, and do not follow the theme.
    if (auto* previous = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        previous->setIcon(
            icon(rtl ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left"), Role::onSurfaceVariant));
    if (auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(
            icon(rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"), Role::onSurfaceVariant));
    for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"})
        if (auto* arrow = calendar->findChild<QToolButton*>(QString::fromLatin1(name)))
            arrow->setIconSize(QSize(24, 24));
    // The year picker is a spin box Qt hides behind the year until it is clicked; its arrows say it
    // can be changed.
    if (auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"))) {
        year->setIcon(icon(QStringLiteral("arrow_drop_down"), Role::onSurfaceVariant));
        year->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        year->setLayoutDirection(rtl ? Qt::LeftToRight : Qt::RightToLeft); // the arrow behind the year
    }
    if (auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"))) {
        month->setIcon(icon(QStringLiteral("arrow_drop_down"), Role::onSurfaceVariant));
        month->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        month->setLayoutDirection(rtl ? Qt::LeftToRight : Qt::RightToLeft);
    }
    // Room for a finger or a careless click on each day.
    calendar->setMinimumSize(336, 300);
    // Weekends in the text colour like every other day: red Saturdays read as holidays.
    QTextCharFormat days;
    days.setForeground(t.colour(Role::onSurface));
    calendar->setWeekdayTextFormat(Qt::Saturday, days);
    calendar->setWeekdayTextFormat(Qt::Sunday, days);
    QTextCharFormat header;
    header.setForeground(t.colour(Role::onSurfaceVariant));
    calendar->setHeaderTextFormat(header);
}

} // namespace tallivant::screens
