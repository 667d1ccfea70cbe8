#include "delete_dialog.h"

#include "detail_page.h"
#include "dialogs.h"
#include "ui_text.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallivant::screens {

DeleteDialog::DeleteDialog(AppController& c, const Record& record, QWidget* parent)
    : QDialog(parent) {
    setObjectName("deleteDialog");
    const TableDef& table = tableByKey(c.definition(), record.table);
    const QString question = shownSentence(c, "Delete this {what}?", table.singularLabel);
    QVBoxLayout* column = startQuestionBox(*this, question, &m_question);
    // A record titled by the record it belongs to (an advance by its employee) is named as such:
    // "Saleem Durrani will be removed" would read as if the employee went.
    const FieldDef* titleField = fieldByKey(table, table.titleField);
    const bool titledByOwner = titleField && titleField->type == FieldType::ref;
    const TextValues values = {{"name", c.recordTitle(&record)}, {"what", what(c, table.singularLabel)}};
    const char* text = nullptr;
    if (titledByOwner)
        text = c.isSyncOn() ? uiText("This {what} of {name} will be removed from this device and from your other "
                                     "devices. This cannot be undone.")
                            : uiText("This {what} of {name} will be removed from this device. This cannot be undone.");
    else
        text = c.isSyncOn() ? uiText("{name} will be removed from this device and from your other devices. "
                                     "This cannot be undone.")
                            : uiText("{name} will be removed from this device. This cannot be undone.");
    m_text = new QLabel(shown(c, text, values));
    m_text->setObjectName("text");
    m_text->setTextFormat(Qt::PlainText); // a name like "<b>Ali</b>" is shown as typed
    m_text->setWordWrap(true);
    m_text->setProperty("role", "muted");

    // Deleting a record takes its child records along; say how many, so that nobody loses a
    // year of attendance by surprise.
    std::string list; // joined the way the language joins a list ("、" in Japanese)
    for (const CascadeCount& cascade : cascadeCounts(c, record)) {
        const std::string& label = countLabel(*cascade.table, cascade.count);
        std::string item = ss(shownSentence(c, "{n} {what}", label, {{"n", std::to_string(cascade.count)}}));
        list = list.empty() ? item : ss(shown(c, "{list}, {item}", {{"list", list}, {"item", item}}));
    }
    m_cascade = new QLabel;
    m_cascade->setObjectName("cascade");
    m_cascade->setTextFormat(Qt::PlainText);
    m_cascade->setWordWrap(true);
    if (!list.empty()) m_cascade->setText(shown(c, "Also deleted with it: {list}.", {{"list", list}}));
    m_cascade->setVisible(!list.empty());

    column->addWidget(m_text);
    column->addWidget(m_cascade);
    auto [cancel, remove] = addAnswerButtons(column, shown(c, "Cancel"), "cancel", shown(c, "Delete"), "delete");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(remove, &QPushButton::clicked, this, &QDialog::accept);
}

QString DeleteDialog::question() const {
    return m_question->text();
}
QString DeleteDialog::text() const {
    return m_text->text();
}
QString DeleteDialog::cascade() const {
    return m_cascade->text();
}

} // namespace tallivant::screens
