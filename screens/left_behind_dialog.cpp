/*
 * Turns the controller's finding about left-behind records into a question and the person's answer
 * into a three-way result. The caller's function asks the controller first and opens the dialog
 * only if there is something to ask. The dialog's result code then tells removing, keeping and
 * closing apart.
 */
#include "left_behind_dialog.h"

#include "dialogs.h"
#include "ui_text.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallivant::screens {

LeftBehindDialog::LeftBehindDialog(AppController& c, const LeftBehind& behind, QWidget* parent)
    : QDialog(parent) {
    setObjectName("leftBehindDialog");
    const QString question = shown(c, behind.question, {{"n", std::to_string(behind.records.size())}});
    QVBoxLayout* column = startQuestionBox(*this, question, &m_question);
    auto* list = new QLabel(qs(behind.list));
    list->setObjectName("list");
    // Plain text, so record values that look like markup are shown as they are.
    list->setTextFormat(Qt::PlainText);
    list->setWordWrap(true);
    list->setProperty("role", "muted");

    column->addWidget(list);
    auto [keep, remove] = addAnswerButtons(column, shown(c, "Keep them"), "keep", shown(c, "Remove them"), "remove");
    // kKeep is 2, distinct from QDialog's Rejected (0) and Accepted (1), so keeping is not taken
    // for closing.
    connect(keep, &QPushButton::clicked, this, [this] { done(kKeep); });
    connect(remove, &QPushButton::clicked, this, &QDialog::accept);
}

QString LeftBehindDialog::question() const {
    return m_question->text();
}

std::optional<bool> askAboutLeftBehind(AppController& c, const Record& record, bool deleting, QWidget* parent) {
    const std::optional<LeftBehind> behind = c.leftBehind(record, deleting);
    if (!behind) return false;
    LeftBehindDialog dialog(c, *behind, parent);
    const int answer = runDialog(dialog);
    if (answer == QDialog::Accepted) return true;
    if (answer == LeftBehindDialog::kKeep) return false;
    // Any other result, such as Escape, means no answer, which callers must tell apart from false.
    return std::nullopt;
}

} // namespace tallivant::screens
