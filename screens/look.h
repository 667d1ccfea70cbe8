#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace tallivant::screens::look {

// The colour roles the record pages draw with, read from the palette the theme installs.
inline bool isDark(const QPalette& p) {
    return p.color(QPalette::Window).lightness() < 128;
}
inline QColor muted(const QPalette& p) {
    return p.color(QPalette::PlaceholderText);
}
inline QColor outline(const QPalette& p) {
    return p.color(QPalette::Mid);
}
inline QColor danger(const QPalette& p) {
    return isDark(p) ? QColor(0xFF8A7A) : QColor(0xB4382A);
}

// The outlined icon font; an icon is drawn as its name ("calendar_today") through the ligatures.
inline QFont iconFont(int pixelSize) {
    QFont f(QStringLiteral("Material Icons Outlined"));
    f.setPixelSize(pixelSize);
    return f;
}

} // namespace tallivant::screens::look
