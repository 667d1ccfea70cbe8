#pragma once

#include "rail.h"

#include <QWidget>

namespace tallivant::screens {

// The sections of a narrow window: a panel over the window's start edge on a scrim. Choosing a row
// or the scrim closes it.
class Drawer : public QWidget {
    Q_OBJECT
public:
    explicit Drawer(QWidget* parent);
    void open(const std::vector<Destination>& destinations, int current);
    void close();
    NavigationRail* list() const { return m_list; }

Q_SIGNALS:
    void selected(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    NavigationRail* m_list;
};

} // namespace tallivant::screens
