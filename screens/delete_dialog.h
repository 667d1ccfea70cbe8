#pragma once

#include "core/controller.h"

#include <QDialog>

class QLabel;

namespace tallivant::screens {

// "Delete this {what}?": the record's title, and how many records of each child table go with it.
// While sync is on, the deletion reaches the other devices as well, and the text says so.
class DeleteDialog : public QDialog {
    Q_OBJECT
public:
    DeleteDialog(AppController& controller, const Record& record, QWidget* parent = nullptr);
    QString question() const;
    QString text() const;
    // One line per child table that loses records; empty when none do.
    QString cascade() const;

private:
    QLabel* m_question;
    QLabel* m_text;
    QLabel* m_cascade;
};

} // namespace tallivant::screens
