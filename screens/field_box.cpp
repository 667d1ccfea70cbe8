/*
 * Paints a rounded outline around one editor widget, with the label set into a gap in the top
 * border. The constructor reserves room above the box for half the label, and painting measures
 * the same label font again, so both agree on where the border runs. Focus arrives through an
 * event filter on the editor and validity through setInvalid; both end as flags that the next
 * repaint reads.
 */
#include "field_box.h"

#include "theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tallivant::screens {

namespace {

constexpr int kBoxHeight = 56;
constexpr int kRadius = 10;
constexpr int kLabelInset = 12;

QFont labelFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(12);
    return f;
}

} // namespace

FieldBox::FieldBox(const QString& label, QWidget* editor, QWidget* parent)
    : QFrame(parent)
    , m_label(label)
    , m_editor(editor) {
    setObjectName("fieldBox");
    // The border runs through the middle of the label, so half the label's height is added above
    // the box. A label 15 px high gives 7, which makes the widget 63 px high around a 56 px box,
    // and the same top margin keeps the editor centred in the box.
    const int labelHalf = QFontMetrics(labelFont(font())).height() / 2;
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, labelHalf, 12, 0);
    m_row->setSpacing(6);
    m_row->addWidget(editor, 1);
    setFixedHeight(kBoxHeight + labelHalf);
    editor->installEventFilter(this);
    // The box draws the outline; the editor inside it draws none of the application's own.
    setStyleSheet(QStringLiteral("QLineEdit, QComboBox, QPlainTextEdit { border: none; background: transparent;"
                                 " min-height: 0; padding: 0; }"));
    setFocusProxy(editor);
}

void FieldBox::setLeading(QWidget* widget) {
    m_row->insertWidget(0, widget);
}

void FieldBox::setTrailing(QWidget* widget) {
    m_row->addWidget(widget);
}

void FieldBox::setInvalid(bool invalid) {
    if (m_invalid == invalid) return;
    m_invalid = invalid;
    update();
}

bool FieldBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The filter only watches: the event goes on to the editor, which still needs it for its
        // cursor.
        m_focused = event->type() == QEvent::FocusIn;
        update();
    }
    return QFrame::eventFilter(watched, event);
}

void FieldBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont small = labelFont(font());
    const QFontMetrics fm(small);
    const int labelHalf = fm.height() / 2;
    // The half pixel puts the centre of a 1 px pen on pixel centres, which keeps the line sharp
    // and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, labelHalf + 0.5, -0.5, -0.5);

    const Theme& t = theme();
    QColor border = t.colour(Role::outline);
    qreal width = 1.0;
    // Invalid wins over focused, so a refused entry keeps its error colour, and the thin line,
    // while it is being edited.
    if (m_invalid) {
        border = t.colour(Role::error);
    } else if (m_focused) {
        border = t.colour(Role::primary);
        width = 2.0;
    }

    QPainterPath outline;
    outline.addRoundedRect(box, kRadius, kRadius);
    p.fillPath(outline, t.colour(Role::surface));

    // The border stops where the label sits on it.
    QRectF labelRect;
    if (!m_label.isEmpty()) {
        const int textWidth = fm.horizontalAdvance(m_label);
        // The label sits on the border at the start of the box: on the right in a right-to-left layout.
        const qreal labelWidth = textWidth + 8;
        // With a box 300 px wide and a label 48 px wide, x is 12 from left to right and 300 - 12 -
        // 48 = 240 from right to left.
        const qreal labelX =
            layoutDirection() == Qt::RightToLeft ? rect().width() - kLabelInset - labelWidth : kLabelInset;
        labelRect = QRectF(labelX, 0, labelWidth, fm.height());
        QPainterPath clip;
        clip.addRect(QRectF(rect()));
        QPainterPath gap;
        gap.addRect(labelRect);
        p.setClipPath(clip.subtracted(gap));
    }
    p.setPen(QPen(border, width));
    p.drawPath(outline);
    // The label lies in the area cut out of the clip, so it would not appear if clipping stayed
    // on.
    p.setClipping(false);

    if (!m_label.isEmpty()) {
        p.setFont(small);
        p.setPen(m_invalid || m_focused ? border : t.colour(Role::onSurfaceVariant));
        p.drawText(labelRect, Qt::AlignCenter, m_label);
    }
}

} // namespace tallivant::screens
