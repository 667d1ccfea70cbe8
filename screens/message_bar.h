#pragma once

#include <QTimer>
#include <QWidget>
#include <chrono>

class QLabel;

namespace tallivant::screens {

// Short messages at the bottom of the window (a refusal's text, a confirmation) for 4 seconds. The
// bar floats over its parent's bottom edge; a new message replaces the shown one and restarts the
// time.
class MessageBar : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kShownFor{4000};

    explicit MessageBar(QWidget* parent);
    void showMessage(const QString& text);
    // The message on show, empty when none.
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    QLabel* m_label;
    QTimer m_timer;
};

} // namespace tallivant::screens
