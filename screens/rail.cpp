/*
 * Paints and manages a column of destinations of which at most one is checked. setDestinations()
 * builds a button for each entry and registers it in an exclusive button group under its index, so
 * the group holds the selection and the same number serves current(), button() and selected(). A
 * click travels from the button through the group's idClicked to selected(); a choice made in code
 * does not. The mode is fixed at construction and decides the width, the margins and which of the
 * two looks the buttons paint.
 */
#include "rail.h"

#include "icons.h"
#include "theme.h"

#include <QButtonGroup>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tallivant::screens {

DestinationButton::DestinationButton(const Destination& destination, Look look, QWidget* parent)
    : QAbstractButton(parent)
    , m_destination(destination)
    , m_look(look) {
    setCheckable(true);
    setText(destination.label);
    // The tool tip gives the full label even where paintEvent() has to cut it.
    setToolTip(destination.label);
    setAccessibleName(destination.label);
    setCursor(Qt::PointingHandCursor);
    // A click does not take the focus, so the focus ring drawn below does not appear for mouse
    // users.
    setFocusPolicy(Qt::TabFocus);
    // Extended buttons stretch to the column: the drawer gives them 300 - 2 * 12 = 276 px, more
    // than the 216 they ask for.
    setSizePolicy(m_look == Look::extended ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize DestinationButton::sizeHint() const {
    return m_look == Look::extended ? QSize(216, 56) : QSize(56, 64);
}

void DestinationButton::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool on = isChecked();
    const QColor fg = on ? t.colour(Role::onSecondaryContainer) : t.colour(Role::onSurfaceVariant);
    QFont font(uiFontFamily());
    font.setWeight(on ? QFont::DemiBold : QFont::Normal);
    if (m_look == Look::extended) {
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect()), 28, 28);
        if (on)
            p.fillPath(pill, t.colour(Role::secondaryContainer));
        else if (underMouse())
            p.fillPath(pill, withAlpha(t.colour(Role::onSurface), 0.06));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // An inset of 16 on each side centres the 24 px icon in the 56 px row. Right to left it is
        // measured from the other edge: at width 216 the icon starts at 176.
        const QRect iconRect = rtl ? QRect(width() - 16 - 24, 16, 24, 24) : QRect(16, 16, 24, 24);
        paintIcon(p, iconRect, m_destination.icon, fg, 24, layoutDirection());
        font.setPixelSize(14);
        p.setFont(font);
        p.setPen(fg);
        // The text keeps 52 px clear on the icon's side (16 inset, 24 icon, 12 gap) and 16 px on
        // the other, leaving 148 of 216 px.
        const QRect textRect =
            rtl ? QRect(16, 0, width() - 16 - 52, height()) : QRect(52, 0, width() - 52 - 16, height());
        // The side is already chosen by hand; without AlignAbsolute Qt would mirror it a second
        // time in a right-to-left layout.
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetrics(font).elidedText(m_destination.label, Qt::ElideRight, textRect.width()));
    } else {
        // The pill surrounds the icon alone and is centred: in the 80 px rail it starts at x = 12.
        const QRect pillRect((width() - 56) / 2, 4, 56, 32);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(pillRect), 16, 16);
        if (on)
            p.fillPath(pill, t.colour(Role::secondaryContainer));
        else if (underMouse())
            p.fillPath(pill, withAlpha(t.colour(Role::onSurface), 0.06));
        paintIcon(p, pillRect, m_destination.icon, fg, 24, layoutDirection());
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(on ? t.colour(Role::onSurface) : t.colour(Role::onSurfaceVariant));
        // Labels under the icons may take two lines ("Leave / requests") before they are cut.
        const QRect textRect(2, 38, width() - 4, 32);
        const QFontMetrics fm(font);
        // The measured rectangle may grow taller than textRect, which shows that the wrapped label
        // does not fit. It is then cut to a single line of that width.
        const QRect needed = fm.boundingRect(textRect, Qt::AlignHCenter | Qt::TextWordWrap, m_destination.label);
        const QString shown = needed.height() <= textRect.height()
                                  ? m_destination.label
                                  : fm.elidedText(m_destination.label, Qt::ElideRight, textRect.width());
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, shown);
    }
    if (hasFocus()) {
        p.setPen(QPen(t.colour(Role::primary), 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on its path, so an inset of 1 keeps the whole ring inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
}

NavigationRail::NavigationRail(Mode mode, QWidget* parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_layout(new QVBoxLayout(this))
    , m_group(new QButtonGroup(this)) {
    setObjectName(mode == Mode::drawer ? QStringLiteral("drawerList") : QStringLiteral("rail"));
    m_group->setExclusive(true);
    setFocusPolicy(Qt::StrongFocus);
    if (mode == Mode::compact)
        m_layout->setContentsMargins(0, 8, 0, 8);
    else
        m_layout->setContentsMargins(12, 8, 12, 8);
    m_layout->setSpacing(4);
    // The stretch stays last, since buttons are inserted ahead of it, and holds them at the top.
    m_layout->addStretch(1);
    setFixedWidth(mode == Mode::compact ? kCompactWidth : mode == Mode::extended ? kExtendedWidth : kDrawerWidth);
    connect(m_group, &QButtonGroup::idClicked, this, &NavigationRail::selected);
}

void NavigationRail::setDestinations(const std::vector<Destination>& destinations, int current) {
    // buttons() returns a list of its own, so the group can shrink during the loop.
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    const auto look = m_mode == Mode::compact ? DestinationButton::Look::compact : DestinationButton::Look::extended;
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        auto* b = new DestinationButton(destinations[i], look, this);
        b->setObjectName(QStringLiteral("destination%1").arg(i));
        m_group->addButton(b, static_cast<int>(i));
        m_layout->insertWidget(static_cast<int>(i), b);
    }
    // An index without a button leaves nothing checked, and current() then returns -1.
    if (QAbstractButton* b = m_group->button(current)) b->setChecked(true);
}

int NavigationRail::current() const {
    return m_group->checkedId();
}
int NavigationRail::count() const {
    return static_cast<int>(m_group->buttons().size());
}
// Null when no destination has this index.
QAbstractButton* NavigationRail::button(int index) const {
    return m_group->button(index);
}

void NavigationRail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The drawer lies over the page on a scrim and is raised one tone, as sheets are.
    p.fillRect(rect(), theme().colour(m_mode == Mode::drawer ? Role::surfaceContainerLow : Role::surface));
}

} // namespace tallivant::screens
