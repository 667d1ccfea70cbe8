#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <vector>

class QButtonGroup;
class QVBoxLayout;

namespace tallivant::screens {

struct Destination {
    QString icon;  // icon name
    QString label; // translated
};

// One destination of the rail or the drawer: an icon and a label, the chosen one on a pill.
class DestinationButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { compact, extended };
    DestinationButton(const Destination& destination, Look look, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {56, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Destination m_destination;
    Look m_look;
};

// The home screen's navigation: one destination per section. In a rail the labels stand under the
// icons (compact) or beside them (extended); the drawer lists the same destinations as rows.
class NavigationRail : public QWidget {
    Q_OBJECT
public:
    enum class Mode { compact, extended, drawer };
    static constexpr int kCompactWidth = 80;
    static constexpr int kExtendedWidth = 240;
    static constexpr int kDrawerWidth = 300;

    explicit NavigationRail(Mode mode, QWidget* parent = nullptr);
    void setDestinations(const std::vector<Destination>& destinations, int current);
    Mode mode() const { return m_mode; }
    int current() const;
    int count() const;
    QAbstractButton* button(int index) const;

Q_SIGNALS:
    void selected(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Mode m_mode;
    QVBoxLayout* m_layout;
    QButtonGroup* m_group;
};

} // namespace tallivant::screens
