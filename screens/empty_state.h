#pragma once

#include <QWidget>

class QLabel;

namespace tallivant::screens {

// An empty list or page: a large muted icon (56 px), a title and a muted message under it, centred.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& icon, const QString& title, const QString& message, QWidget* parent = nullptr);
    void set(const QString& icon, const QString& title, const QString& message);
    QString title() const;
    QString message() const;

private:
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_message;
};

} // namespace tallivant::screens
