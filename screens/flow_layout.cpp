/*
 * Gathers items into a row until the next one would pass the right edge, then positions that row
 * and starts another below it. Items belong to the layout from addItem until takeAt hands them
 * out, and those still held are deleted with it.
 */
#include "flow_layout.h"

#include <QWidget>

namespace tallivant::screens {

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    // The widest and the tallest item set the minimum, not their sum, because in the narrowest
    // case each item can have a row to itself.
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int x = 0;
    int y = area.y();
    int lineHeight = 0;
    // Items of one line are centred vertically on the line (those added with Qt::AlignTop sit at its
    // top, like form fields of which some show a message under them), so place them once the line
    // is known.
    QList<QPair<QLayoutItem*, QRect>> line;
    auto flush = [&] {
        for (auto& [item, r] : line) {
            QRect placed = r;
            if (!(item->alignment() & Qt::AlignTop)) placed.moveTop(r.top() + (lineHeight - r.height()) / 2);
            // Mirrors the item within the area. QRect::right() is left + width - 1, hence the + 1:
            // in an area from 0 to 99, an item at 0 that is 30 wide moves to 99 - 0 - 30 + 1 = 70.
            if (rtl) placed.moveLeft(area.right() - (placed.left() - area.left()) - placed.width() + 1);
            if (apply) item->setGeometry(placed);
        }
        line.clear();
    };
    for (QLayoutItem* item : m_items) {
        // Hidden widgets count as empty and take neither room nor spacing.
        if (item->isEmpty()) continue;
        QSize size = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
        size.setWidth(std::min(size.width(), area.width()));
        // The x > 0 test keeps an item as wide as the area from leaving an empty row above it.
        // With width 100 and spacing 10, items of 45, 45 and 20 put the second at 55, ending
        // exactly at 100, and wrap the third.
        if (x > 0 && x + size.width() > area.width()) {
            flush();
            y += lineHeight + m_vSpacing;
            x = 0;
            lineHeight = 0;
        }
        line.append({item, QRect(QPoint(area.x() + x, y), size)});
        x += size.width() + m_hSpacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    flush();
    const QMargins m = contentsMargins();
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace tallivant::screens
