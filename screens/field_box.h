#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QHBoxLayout;

namespace tallivant::screens {

// An outlined box with its label floating on the top border, around one editor: the look of every
// text box and drop-down of the forms and the settings page.
class FieldBox : public QFrame {
    Q_OBJECT
public:
    FieldBox(const QString& label, QWidget* editor, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    // Something shown in front of the editor (a currency symbol) or behind it ("%", an icon).
    void setLeading(QWidget* widget);
    void setTrailing(QWidget* widget);
    // Draws the border and the label in the danger colour.
    void setInvalid(bool invalid);
    bool invalid() const { return m_invalid; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_label;
    QWidget* m_editor;
    QHBoxLayout* m_row;
    bool m_invalid = false;
    bool m_focused = false;
};

} // namespace tallivant::screens
