#pragma once

#include "theme.h"

#include <QFrame>

class QLabel;

namespace tallivant::screens {

// A boxed message: corners of radius 10, 12 px inner space, the status colour at 8% as background
// and 40% as border, an icon in the status colour and the text. Errors use the danger colour and an
// error sign; other notices the warning colour and an information sign.
class Notice : public QFrame {
    Q_OBJECT
public:
    enum class Kind { error, warning };

    Notice(Kind kind, const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    Kind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour() const;
    Kind m_kind;
    QLabel* m_icon;
    QLabel* m_text;
};

} // namespace tallivant::screens
