#include "left_behind_dialog.h"

#include "dialogs.h"
#include "ui_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallivant::screens {

LeftBehindDialog::LeftBehindDialog(AppController& c, const LeftBehind& behind, QWidget* parent)
    : QDialog(parent) {
    setObjectName("leftBehindDialog");
    const QString question = shown(c, behind.question, {{"n", std::to_string(behind.records.size())}});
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
    auto* list = new QLabel(qs(behind.list));
    list->setObjectName("list");
    list->setTextFormat(Qt::PlainText);
    list->setWordWrap(true);
    list->setProperty("role", "muted");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* keep = new QPushButton(shown(c, "Keep them"));
    keep->setObjectName("keep");
    keep->setProperty("kind", "text");
    auto* remove = new QPushButton(shown(c, "Remove them"));
    remove->setObjectName("remove");
    remove->setProperty("kind", "filled");
    connect(keep, &QPushButton::clicked, this, [this] { done(kKeep); });
    connect(remove, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(keep);
    buttons->addWidget(remove);

    column->addWidget(m_question);
    column->addWidget(list);
    column->addLayout(buttons);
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
    return std::nullopt;
}

} // namespace tallivant::screens
