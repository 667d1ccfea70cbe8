/*
 * Asks a yes-or-no question in a dialog whose result is the answer; askToDiscard() is a ready-made
 * one for unsaved edits.
 */
#include "question_dialog.h"

#include "dialogs.h"
#include "ui_text.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallivant::screens {

QuestionDialog::QuestionDialog(const QString& question, const QString& yes, const QString& no, QWidget* parent)
    : QDialog(parent) {
    setObjectName("questionDialog");
    // Hands back the text label through m_question, which question() reads later.
    QVBoxLayout* column = startQuestionBox(*this, question, &m_question);
    auto [noButton, yesButton] = addAnswerButtons(column, no, "no", yes, "yes");
    connect(noButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(yesButton, &QPushButton::clicked, this, &QDialog::accept);
}

QString QuestionDialog::question() const {
    return m_question->text();
}

bool askToDiscard(const AppController& c, QWidget* parent) {
    QuestionDialog dialog(shown(c, "Discard your changes?"), shown(c, "Discard"), shown(c, "Keep editing"), parent);
    dialog.setObjectName("discardDialog");
    // Any result but Accepted, such as the one Esc gives, counts as keeping the edits.
    return runDialog(dialog) == QDialog::Accepted;
}

} // namespace tallivant::screens
