/*
 * Turns a record into the texts of a list row and paints them. recordRowText does the lookups,
 * translation and formatting once; paintRecordRow then needs just that result and a rectangle, and
 * reads no record. Two callers share the painting: RecordRow, a widget that holds its own texts,
 * and paintRecordRowItem, which takes its state from a list view's style option and adds the focus
 * ring. Both therefore look alike, and a change to the layout belongs in paintRecordRow.
 */
#include "record_row.h"

#include "badge_chip.h"
#include "core/controller.h"
#include "icons.h"
#include "theme.h"
#include "ui_text.h"

#include <QPainter>

namespace tallivant::screens {

// The subtitle takes the in-list fields first and then the figures, each in the order the table
// declares them.
RecordRowText recordRowText(const AppController& c, const TableDef& table, const Record& record) {
    RecordRowText row;
    row.icon = qs(table.icon);
    row.title = qs(c.recordTitle(&record));
    QStringList parts;
    for (const FieldDef& f : table.fields) {
        if (!f.inList) continue;
        const std::string text = c.displayValue(record, f.key);
        // Empty values are left out before joining, so no separator stands beside a gap: "Sales",
        // an empty field and a figure "Balance: 120" give "Sales · Balance: 120".
        if (!text.empty()) parts << isolatedValue(qs(text));
    }
    for (const DetailFigure& figure : table.figures) {
        if (!figure.showInList || !figure.value) continue;
        const std::string value = c.formatValue(figure.value(record, c.store()), figure.isMoney);
        if (value.empty()) continue;
        parts << qs(c.translate(figure.label) + ": ") + isolatedValue(qs(value));
    }
    row.subtitle = parts.join(QStringLiteral(" · "));
    if (table.badge) {
        // A table may have no badge function, and the function may give none for this record. The
        // badge text then stays empty, which paintRecordRow takes as the sign to draw a chevron;
        // the colour is not used in that case.
        if (std::optional<Badge> badge = table.badge(record, c.store())) {
            row.badge = qs(c.translate(badge->text));
            row.badgeColour = QColor::fromRgb(badge->colour.rgb);
        }
    }
    return row;
}

void paintRecordRow(QPainter& p, const QRect& rect, const RecordRowText& row, bool hovered, bool dividerAbove,
                    Qt::LayoutDirection direction) {
    const Theme& t = theme();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (hovered) p.fillRect(rect, withAlpha(t.colour(Role::onSurface), 0.04));
    if (dividerAbove) p.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), t.colour(Role::outlineVariant));
    const bool rtl = direction == Qt::RightToLeft;
    const int pad = 20;
    // Positions are worked out left to right and mirrored for a right-to-left layout.
    auto place = [&](int x, int y, int w, int h) {
        // In a row from 0 with width 400, the avatar at x 20 and 40 wide starts at 20, or mirrored
        // at 399 - 20 - 40 + 1 = 340, 20 pixels from the right edge. The + 1 is there because
        // QRect::right() is the last pixel inside, not the edge after it.
        return rtl ? QRect(rect.right() - x - w + 1, y, w, h) : QRect(rect.left() + x, y, w, h);
    };

    const QRect avatar = place(pad, rect.top() + (rect.height() - 40) / 2, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(t.colour(Role::primaryContainer));
    p.drawEllipse(avatar);
    paintIcon(p, avatar, row.icon, t.colour(Role::onPrimaryContainer), 18, direction);

    // The width taken at the end of the row: 24 for the chevron, or the chip's own width. The text
    // width below subtracts it, so a long title cannot run under the badge.
    int trailing = 24;
    if (!row.badge.isEmpty()) {
        const QSize chip = BadgeChip::sizeFor(row.badge);
        trailing = chip.width();
        BadgeChip::paint(p,
                         place(rect.width() - pad - chip.width(), rect.top() + (rect.height() - chip.height()) / 2,
                               chip.width(), chip.height()),
                         row.badge, row.badgeColour);
    } else {
        paintIcon(p, place(rect.width() - pad - 24, rect.top() + (rect.height() - 24) / 2, 24, 24),
                  QStringLiteral("chevron_right"), t.colour(Role::onSurfaceVariant), 24, direction);
    }

    const int textX = pad + 40 + 16;
    // A row 400 wide with a chevron leaves 400 - 76 - 16 - 24 - 20 = 264 for the text. A narrow
    // row with a wide badge could go below zero, hence the floor.
    const int textW = std::max(0, rect.width() - textX - 16 - trailing - pad);
    QFont titleFont(uiFontFamily());
    titleFont.setPixelSize(16);
    QFont subFont(uiFontFamily());
    subFont.setPixelSize(14);
    const QStringList sub = row.subtitle.isEmpty() ? QStringList() : wrappedLines(row.subtitle, subFont, textW);
    // Title and subtitle are centred as one block. In a row 76 high, two subtitle lines make 24 +
    // 40 = 64 and start 6 pixels down; with no subtitle the title alone starts 26 down.
    const int blockH = 24 + static_cast<int>(sub.size()) * 20;
    int y = rect.top() + (rect.height() - blockH) / 2;
    // Absolute: a painter on a right-to-left widget would flip the side back again.
    const Qt::Alignment align = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    // The texts' own base direction, so that the parts of a subtitle run from the right.
    p.setLayoutDirection(direction);
    p.setFont(titleFont);
    p.setPen(t.colour(Role::onSurface));
    p.drawText(place(textX, y, textW, 24), align, QFontMetrics(titleFont).elidedText(row.title, Qt::ElideRight, textW));
    y += 24;
    p.setFont(subFont);
    p.setPen(t.colour(Role::onSurfaceVariant));
    for (const QString& line : sub) {
        p.drawText(place(textX, y, textW, 20), align, line);
        y += 20;
    }
    p.restore();
}

// The texts are worked out here once and the record itself is not kept, so a later change to it
// shows only in a newly made row.
RecordRow::RecordRow(const AppController& controller, const Record& record, QWidget* parent)
    : QAbstractButton(parent)
    , m_row(recordRowText(controller, tableByKey(controller.definition(), record.table), record))
    , m_id(QString::fromStdString(record.id)) {
    setObjectName(QStringLiteral("recordRow"));
    // The button's text is not painted by paintEvent, which draws from m_row; it and the
    // accessible name let other code and screen readers find the row by its title.
    setText(m_row.title);
    setAccessibleName(m_row.title);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kRecordRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Makes Qt repaint the widget when the pointer enters or leaves, which paintEvent relies on to
    // show the hover through underMouse().
    setAttribute(Qt::WA_Hover);
}

void RecordRow::setDividerAbove(bool on) {
    m_dividerAbove = on;
    update();
}

void RecordRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintRecordRow(p, rect(), m_row, underMouse(), m_dividerAbove, layoutDirection());
}

void paintRecordRowItem(QPainter& painter, const QStyleOptionViewItem& option, const RecordRowText& text, int row) {
    const bool hovered = option.state & QStyle::State_MouseOver;
    paintRecordRow(painter, option.rect, text, hovered, row > 0, option.direction);
    if (option.state & QStyle::State_HasFocus) {
        painter.save();
        painter.setPen(QPen(theme().colour(Role::primary), 2));
        // The pen is 2 pixels wide and centred on the outline, so the outline is drawn 1 pixel in:
        // in an item 400 wide its sides lie at 1 and 399 and cover 0 to 2 and 398 to 400.
        // paintRecordRow has restored the painter, so its avatar brush does not fill the ring.
        painter.drawRect(option.rect.adjusted(1, 1, -1, -1));
        painter.restore();
    }
}

} // namespace tallivant::screens
