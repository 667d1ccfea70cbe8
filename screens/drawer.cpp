/*
 * Covers the parent widget with a dimmed sheet and sets a navigation list along its start edge.
 * open() refills the list and fits both to the parent, and the event filter keeps them fitted
 * while the drawer is visible. A choice, a press beside the list and Escape all end in close(),
 * but only a choice emits selected.
 */
#include "drawer.h"

#include "theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tallivant::screens {

Drawer::Drawer(QWidget* parent)
    : QWidget(parent)
    , m_list(new NavigationRail(NavigationRail::Mode::drawer, this)) {
    setObjectName(QStringLiteral("drawer"));
    connect(m_list, &NavigationRail::selected, this, [this](int index) {
        // Hidden first, so whatever the signal sets off already finds the drawer closed.
        close();
        Q_EMIT selected(index);
    });
    parent->installEventFilter(this);
    hide();
}

void Drawer::open(const std::vector<Destination>& destinations, int current) {
    m_list->setDestinations(destinations, current);
    setGeometry(parentWidget()->rect());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Needs the geometry set above, since width() and height() are read here; right to left, the
    // list ends at the right edge.
    m_list->setGeometry(rtl ? width() - NavigationRail::kDrawerWidth : 0, 0, NavigationRail::kDrawerWidth, height());
    show();
    raise();
    m_list->setFocus();
}

void Drawer::close() {
    hide();
}

bool Drawer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
        m_list->setFixedHeight(height());
    }
    return QWidget::eventFilter(watched, event);
}

void Drawer::mousePressEvent(QMouseEvent* event) {
    if (!m_list->geometry().contains(event->position().toPoint())) close();
}

void Drawer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

void Drawer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 82));
}

} // namespace tallivant::screens
