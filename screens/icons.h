#pragma once

#include "theme.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;
class QPushButton;
class QPainter;
class QRect;
class QWidget;

namespace tallivant::screens {

// Icons are words of the outlined Material icon font ("add", "how_to_reg", "chevron_right"),
// drawn through the font's ligatures, so an icon is a name in the code and no image files exist.

// Draws the icon centred in `rect` at `pixelSize`. Direction-dependent icons (arrows, chevrons) are
// mirrored in a right-to-left layout.
void paintIcon(QPainter& painter, const QRect& rect, const QString& name, const QColor& colour, int pixelSize,
               Qt::LayoutDirection direction = Qt::LeftToRight);
QPixmap iconPixmap(const QString& name, const QColor& colour, int pixelSize);
QIcon icon(const QString& name, const QColor& colour, int pixelSize = 24);
QIcon icon(const QString& name, Role role, int pixelSize = 24);
// A label showing just the icon, `pixelSize` square.
QLabel* iconLabel(const QString& name, const QColor& colour, int pixelSize, QWidget* parent = nullptr);
// A push button with an icon before its text, drawn at its full 20 pixels (the style would shrink
// it to 16, too small beside the button's text).
QPushButton* iconTextButton(const QString& name, Role role, const QString& text);

} // namespace tallivant::screens
