#pragma once

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

class QLabel;
class QPushButton;

namespace tallivant::screens {

// Short messages at the bottom of the window (a refusal's text, a confirmation) for 4 seconds, or
// 10 seconds when they carry a button (such as "Undo"), so that there is time to press it. The bar
// floats over its parent's bottom edge; a new message replaces the shown one, its button included,
// and restarts the time.
class MessageBar : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kShownFor{4000};
    static constexpr std::chrono::milliseconds kShownWithActionFor{10000};

    explicit MessageBar(QWidget* parent);
    void showMessage(const QString& text);
    // Pressing the button hides the message and runs `action`, once.
    void showMessage(const QString& text, const QString& actionLabel, std::function<void()> action);
    // The message on show, empty when none.
    QString text() const;
    // The message's button, hidden when it has none.
    QPushButton* actionButton() const { return m_action; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void dismiss();
    QLabel* m_label;
    QPushButton* m_action;
    std::function<void()> m_onAction;
    QTimer m_timer;
};

} // namespace tallivant::screens
