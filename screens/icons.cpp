/*
 * Draws icons by writing their names in the icon font, and wraps the result as pixmaps, icons,
 * labels and buttons. All of them go through paintIcon. Colours are fixed when a pixmap is drawn,
 * so a change of theme needs new icons.
 */
#include "icons.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace tallivant::screens {

namespace {

bool mirrors(const QString& name) {
    // Only names listed here are flipped; a new directional icon has to be added to follow a
    // right-to-left layout.
    static const QStringList directional = {QStringLiteral("arrow_back"), QStringLiteral("arrow_forward"),
                                            QStringLiteral("chevron_right"), QStringLiteral("chevron_left")};
    return directional.contains(name);
}

} // namespace

void paintIcon(QPainter& painter, const QRect& rect, const QString& name, const QColor& colour, int pixelSize,
               Qt::LayoutDirection direction) {
    QFont font(iconFontFamily());
    font.setPixelSize(pixelSize);
    // Keeps Qt from taking glyphs from another font when this one lacks them.
    font.setStyleStrategy(QFont::NoFontMerging);
    // Font, pen and any flip are undone at the end, so the caller's painter comes back unchanged.
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    if (direction == Qt::RightToLeft && mirrors(name)) {
        painter.translate(rect.center().x() * 2 + 1, 0);
        painter.scale(-1, 1);
    }
    painter.drawText(rect, Qt::AlignCenter, name);
    painter.restore();
}

QPixmap iconPixmap(const QString& name, const QColor& colour, int pixelSize) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Sized in device pixels but drawn in logical ones: 24 at a ratio of 2 gives 48 by 48 pixels,
    // still addressed as 24 by 24.
    QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintIcon(painter, QRect(0, 0, pixelSize, pixelSize), name, colour, pixelSize, QGuiApplication::layoutDirection());
    return pixmap;
}

QIcon icon(const QString& name, const QColor& colour, int pixelSize) {
    QIcon result;
    result.addPixmap(iconPixmap(name, colour, pixelSize), QIcon::Normal);
    // Gives the disabled state its own theme colour, where Qt would otherwise derive one from the
    // normal pixmap.
    result.addPixmap(iconPixmap(name, theme().colour(Role::onSurfaceVariant), pixelSize), QIcon::Disabled);
    return result;
}

QIcon icon(const QString& name, Role role, int pixelSize) {
    return icon(name, theme().colour(role), pixelSize);
}

QLabel* iconLabel(const QString& name, const QColor& colour, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(iconPixmap(name, colour, pixelSize));
    label->setFixedSize(pixelSize, pixelSize);
    return label;
}

QPushButton* iconTextButton(const QString& name, Role role, const QString& text) {
    constexpr int size = 20;
    // The style leaves 4 pixels between a button's icon and its text; the design has 8. The icon
    // is drawn with 4 clear pixels on either side, so the gap is right in either direction.
    constexpr int pad = 4;
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap padded(QSize(size + 2 * pad, size) * ratio);
    padded.setDevicePixelRatio(ratio);
    padded.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the icon.
        QPainter p(&padded);
        paintIcon(p, QRect(pad, 0, size, size), name, theme().colour(role), size);
    }
    auto* button = new QPushButton(QIcon(padded), text);
    button->setIconSize(QSize(size + 2 * pad, size));
    return button;
}

} // namespace tallivant::screens
