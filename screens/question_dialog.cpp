#include "question_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallivant::screens {

QuestionDialog::QuestionDialog(const QString& question, const QString& yes, const QString& no, QWidget* parent)
    : QDialog(parent) {
    setObjectName("questionDialog");
    setWindowTitle(question);
    setMinimumWidth(400);
    setMaximumWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    m_question = new QLabel(question);
    m_question->setObjectName("question");
    m_question->setTextFormat(Qt::PlainText);
    m_question->setProperty("role", "title");
    m_question->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* noButton = new QPushButton(no);
    noButton->setObjectName("no");
    noButton->setProperty("kind", "text");
    auto* yesButton = new QPushButton(yes);
    yesButton->setObjectName("yes");
    yesButton->setProperty("kind", "filled");
    connect(noButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(yesButton, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(noButton);
    buttons->addWidget(yesButton);
    column->addWidget(m_question);
    column->addLayout(buttons);
}

QString QuestionDialog::question() const {
    return m_question->text();
}

} // namespace tallivant::screens
