#pragma once

#include <functional>

class QDialog;

namespace tallivant::screens {

// Runs a modal dialog and gives its result (QDialog::Accepted or Rejected). Tests answer the next
// one instead of a person through setNextDialogAnswer.
int runDialog(QDialog& dialog);

namespace testing {
// The next modal dialog is handed to `answer`, which gives its result, instead of being shown.
void setNextDialogAnswer(std::function<int(QDialog&)> answer);
} // namespace testing

} // namespace tallivant::screens
