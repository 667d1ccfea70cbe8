#include "page_painter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPointF>

namespace tallivant {

namespace {

QPen rulePen(const QColor& colour, double width) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

} // namespace

void paintPage(const DocumentLayout& layout, const LaidOutPage& page, QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const PlacedFill& fill : page.fills)
        painter.fillRect(fill.rect, fill.colour);
    for (const PlacedRule& rule : page.rules) {
        painter.setPen(rulePen(rule.colour, rule.width));
        painter.drawLine(rule.line);
    }
    for (const PlacedFrame& frame : page.frames) {
        painter.setPen(rulePen(frame.colour, frame.width));
        painter.drawRoundedRect(frame.rect, frame.radius, frame.radius);
    }
    // Lines come grouped by style (a row's cells, a column of the header), so the font changes
    // only where the style does.
    std::optional<TextStyle> style;
    std::optional<QRgb> colour;
    for (const PlacedText& text : page.texts) {
        if (style != text.style) {
            style = text.style;
            painter.setFont(documentFont(layout.fonts, text.style.size, text.style.bold));
        }
        if (colour != text.colour.rgba()) {
            colour = text.colour.rgba();
            painter.setPen(text.colour);
        }
        painter.drawText(text.origin, text.text);
    }
}

bool paintPages(const DocumentLayout& layout, QPagedPaintDevice& device, QPointF shift) {
    // In millimetres: a page layout in points rounds A4 to 595 x 842.
    device.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device)) return false;
    // The device paints in its own pixels from the corner of its printable area.
    const QPageLayout pageLayout = device.pageLayout();
    const QRectF printable = pageLayout.paintRect(QPageLayout::Point);
    const double scaleX = device.logicalDpiX() / 72.0;
    const double scaleY = device.logicalDpiY() / 72.0;
    for (std::size_t i = 0; i < layout.pages.size(); ++i) {
        if (i > 0 && !device.newPage()) return false;
        painter.resetTransform();
        painter.scale(scaleX, scaleY);
        painter.translate(shift.x() - printable.left(), shift.y() - printable.top());
        paintPage(layout, layout.pages[i], painter);
    }
    return painter.end();
}

} // namespace tallivant
