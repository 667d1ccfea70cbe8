/*
 * Lays out the bar as one row: an optional leading button, a gap, the title, then a nested row of
 * actions at the end. The full title is stored apart from the label, which carries a shortened
 * copy that is cut again on each resize. A replacement title widget takes the label's place in the
 * row while the label stays hidden.
 */
#include "top_bar.h"

#include "icons.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace tallivant::screens {

QToolButton* iconButton(const QString& iconName, const QString& toolTip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setProperty("kind", "icon");
    b->setIcon(icon(iconName, Role::onSurfaceVariant, 24));
    b->setIconSize(QSize(24, 24));
    b->setToolTip(toolTip);
    // The button has no text, so screen readers get the tooltip's words as its name.
    b->setAccessibleName(toolTip);
    b->setFixedSize(48, 48);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

TopBar::TopBar(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_title(new QLabel(this))
    , m_actions(new QHBoxLayout) {
    setObjectName(QStringLiteral("topBar"));
    setFixedHeight(64);
    m_title->setObjectName(QStringLiteral("topBarTitle"));
    m_title->setProperty("role", "title");
    // A record's title is shown as typed, never read as markup.
    m_title->setTextFormat(Qt::PlainText);
    // Ignored keeps the text's own width out of the layout, so a long title cannot widen the bar;
    // the label gets the room that is left, and elide() cuts to that.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_layout->setContentsMargins(16, 0, 16, 0);
    m_layout->setSpacing(0);
    m_leadingGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_layout->addSpacerItem(m_leadingGap);
    m_layout->addWidget(m_title, 1);
    m_actions->setSpacing(8);
    m_layout->addLayout(m_actions);
}

QToolButton* TopBar::setLeadingIcon(const QString& iconName, const QString& toolTip) {
    delete m_leading;
    m_leading = nullptr;
    m_leadingGap->changeSize(0, 0);
    m_layout->setContentsMargins(16, 0, 16, 0);
    if (!iconName.isEmpty()) {
        m_leading = iconButton(iconName, toolTip, this);
        m_leading->setObjectName(QStringLiteral("leading"));
        m_layout->insertWidget(0, m_leading);
        m_leadingGap->changeSize(12, 0);
        m_layout->setContentsMargins(8, 0, 16, 0);
    }
    // Changing a spacer's size does not tell the layout; without this call the old gap could stay
    // in use.
    m_layout->invalidate();
    return m_leading;
}

void TopBar::setTitle(const QString& title) {
    m_fullTitle = title;
    // The wrapper makes the tooltip rich text, which breaks long lines, and the escaping keeps
    // angle brackets in a title literal.
    m_title->setToolTip(title.isEmpty() ? QString() : QStringLiteral("<qt>%1</qt>").arg(title.toHtmlEscaped()));
    elide();
}

QString TopBar::title() const {
    return m_fullTitle;
}

void TopBar::elide() {
    const int room = m_title->width() > 0 ? m_title->width() : 10000;
    m_title->setText(m_title->fontMetrics().elidedText(m_fullTitle, Qt::ElideRight, room));
}

void TopBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elide();
}

void TopBar::setTitleWidget(QWidget* widget) {
    delete m_titleWidget;
    m_titleWidget = widget;
    m_title->setVisible(widget == nullptr);
    if (widget) m_layout->insertWidget(m_layout->indexOf(m_title), widget, 1);
}

void TopBar::addAction(QWidget* widget) {
    m_actions->addWidget(widget);
}

void TopBar::clearActions() {
    while (QLayoutItem* item = m_actions->takeAt(0)) {
        // Deleted later, so that a button whose own click led here outlives its signal.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

void TopBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme().colour(Role::page));
}

} // namespace tallivant::screens
