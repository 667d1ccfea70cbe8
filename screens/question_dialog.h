#pragma once

#include <QDialog>

class QLabel;

namespace tallivant {
class AppController;
}

namespace tallivant::screens {

// A question with two answers: `yes` accepts, `no` (or closing it) rejects. Texts come translated.
class QuestionDialog : public QDialog {
    Q_OBJECT
public:
    QuestionDialog(const QString& question, const QString& yes, const QString& no, QWidget* parent = nullptr);
    QString question() const;

private:
    QLabel* m_question;
};

// Asks "Discard your changes?" before a page with unsaved edits is left: true to leave them.
bool askToDiscard(const AppController& c, QWidget* parent);

} // namespace tallivant::screens
