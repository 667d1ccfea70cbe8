#pragma once

#include "core/controller.h"

#include <QDialog>

class QLabel;

namespace tallivant::screens {

// Asks whether the records a change leaves behind go with it ("Its 3 leave days are in
// attendance. Remove them too?"): Remove them accepts, Keep them ends with kKeep, closing the
// dialog rejects (nothing is saved).
class LeftBehindDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kKeep = 2;
    LeftBehindDialog(AppController& controller, const LeftBehind& behind, QWidget* parent = nullptr);
    QString question() const;

private:
    QLabel* m_question;
};

// What to do about what saving or deleting `record` leaves behind: nothing when there is nothing to
// ask about or the person chose to keep it, true to remove it with the change; none when the person
// closed the question (the change does not happen).
std::optional<bool> askAboutLeftBehind(AppController& controller, const Record& record, bool deleting, QWidget* parent);

} // namespace tallivant::screens
