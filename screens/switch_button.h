#pragma once

#include <QAbstractButton>

namespace tallivant::screens {

// An on/off switch: a 52 x 32 track with a round handle; checkable, toggled by click or Space.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tallivant::screens
