#pragma once

#include <QString>
#include <functional>
#include <utility>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tallivant::screens {

// Runs a modal dialog and gives its result (QDialog::Accepted or Rejected). Every dialog of the
// program looks the same through it: a rounded card without the system's frame, over a dimmed
// window. Tests answer the next one instead of a person through setNextDialogAnswer.
int runDialog(QDialog& dialog);

// The start every question box shares: 24-pixel margins, the question as the box's title line and
// window title, 400 to 560 pixels wide. Gives the column to add the box's texts to.
QVBoxLayout* startQuestionBox(QDialog& dialog, const QString& question, QLabel** questionLabel);
// The answers at the box's end: `no` as a text button, `yes` filled, both named for tests. The
// caller connects them.
std::pair<QPushButton*, QPushButton*> addAnswerButtons(QVBoxLayout* column, const QString& no, const char* noName,
                                                       const QString& yes, const char* yesName);

namespace testing {
// The next modal dialog is handed to `answer`, which gives its result, instead of being shown.
void setNextDialogAnswer(std::function<int(QDialog&)> answer);
} // namespace testing

} // namespace tallivant::screens
