/*
 * Draws a short text as a rounded chip, either as a widget or straight onto another painter. The
 * wrapping, the size and the painting share one font and one inner width: sizeFor() wraps the text
 * to find the chip's size, and paint() asks sizeFor() for that size and wraps again to draw the
 * lines. A change to the font, padding or line height must reach both, or the text no longer fits
 * its outline.
 */
#include "badge_chip.h"

#include "theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace tallivant::screens {

namespace {

constexpr int kPadX = 10;
constexpr int kPadY = 4;
constexpr int kLineHeight = 16;

} // namespace

QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines) {
    QFontMetrics fm(font);
    if (fm.horizontalAdvance(text) <= width) return {text};
    QStringList lines;
    QString rest = text;
    // Room is kept for the closing line, so with two lines allowed this runs once at most, and
    // with one the whole text goes to the ellipsis.
    while (lines.size() + 1 < maxLines && fm.horizontalAdvance(rest) > width) {
        QTextLayout layout(rest, font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(width);
        layout.endLayout();
        // At least one character is taken, so each pass moves on through the text.
        const int cut = std::max(1, line.textLength());
        lines << rest.left(cut).trimmed();
        rest = rest.mid(cut).trimmed();
    }
    lines << fm.elidedText(rest, Qt::ElideRight, width);
    return lines;
}

BadgeChip::BadgeChip(const QString& text, const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_colour(colour) {
    setObjectName(QStringLiteral("badge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(text);
}

QFont BadgeChip::font() {
    QFont f(uiFontFamily());
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize BadgeChip::sizeFor(const QString& text) {
    const QFont f = font();
    const int inner = kMaxWidth - 2 * kPadX;
    const QStringList lines = wrappedLines(text, f, inner);
    int w = 0;
    QFontMetrics fm(f);
    for (const QString& line : lines)
        w = std::max(w, fm.horizontalAdvance(line));
    // The layout breaks between words, so one long word can measure wider than the inner width;
    // the smaller value holds the chip in. One line gives a height of 16 + 8 + 2 = 26, two give
    // 42.
    return {std::min(w, inner) + 2 * kPadX + 2, static_cast<int>(lines.size()) * kLineHeight + 2 * kPadY + 2};
}

void BadgeChip::paint(QPainter& p, const QRect& at, const QString& text, const QColor& colour) {
    const QSize size = sizeFor(text);
    // The half pixel puts the 1-pixel border on pixel centres, where antialiasing does not smear
    // it over two.
    const QRectF r(at.left() + 0.5, at.top() + 0.5, size.width() - 1, size.height() - 1);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(r, 20, 20);
    p.fillPath(path, withAlpha(colour, 0.12));
    p.setPen(QPen(withAlpha(colour, 0.4), 1));
    p.setBrush(Qt::NoBrush); // a row painter may still hold its avatar's brush
    p.drawPath(path);
    p.setFont(font());
    p.setPen(colour);
    const QStringList lines = wrappedLines(text, font(), kMaxWidth - 2 * kPadX);
    int y = at.top() + kPadY + 1;
    for (const QString& line : lines) {
        p.drawText(QRect(at.left() + kPadX + 1, y, size.width() - 2 * kPadX - 2, kLineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, line);
        y += kLineHeight;
    }
    p.restore();
}

void BadgeChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), m_text, m_colour);
}

} // namespace tallivant::screens
