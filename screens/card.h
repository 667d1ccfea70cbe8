#pragma once

#include <QFrame>

namespace tallivant::screens {

// A card: no elevation, corners of radius 14, a 1-pixel border in the outline colour at 60%
// opacity, on the surface colour. A tinted card (the figures of a record) lays the primary
// container colour at 35% over it. Put a layout into it like into any frame.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);
    void setTinted(bool tinted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_tinted = false;
};

} // namespace tallivant::screens
