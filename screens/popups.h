#pragma once

#include <QPoint>
#include <QSize>

class QCalendarWidget;
class QWidget;

namespace tallivant::screens {

// Where a pop-up of `size` goes that would open at `wanted` (global coordinates): moved the least
// that keeps it inside the window `anchor` sits in, so that a menu opened near the window's edge is
// not cut off by it or spread over another program.
QPoint insideWindow(const QWidget* anchor, QPoint wanted, QSize size);

// Draws a calendar in the theme: the month arrows from the icon font (mirrored right to left), a
// header in the page's colours, and month and year pickers that look like the buttons they are.
void dressCalendar(QCalendarWidget* calendar);

} // namespace tallivant::screens
