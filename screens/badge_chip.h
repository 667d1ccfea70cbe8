#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;
class QRect;

namespace tallivant::screens {

// The text in at most `maxLines` lines of `width`, the last cut with an ellipsis when the text goes
// on.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines = 2);

// A record's badge: the text in the badge colour, 12 px semi-bold, at most 130 px wide and two
// lines, on the colour at 12% opacity with a border of it at 40% and corners of radius 20. The list
// delegate paints it with paint() and sizeFor(); pages use the widget.
class BadgeChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 130;

    BadgeChip(const QString& text, const QColor& colour, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QColor colour() const { return m_colour; }

    static QFont font();
    static QSize sizeFor(const QString& text);
    // Paints the chip with its top-left corner at `rect`'s, at its own size.
    static void paint(QPainter& painter, const QRect& rect, const QString& text, const QColor& colour);

    QSize sizeHint() const override { return sizeFor(m_text); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_colour;
};

} // namespace tallivant::screens
