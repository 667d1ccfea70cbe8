#pragma once

#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace tallivant::screens {

// The file and confirmation dialogs every screen opens, behind one seam so that tests can answer
// them instead of a person.

// The path chosen in the system's save-file dialog, or nothing when it was cancelled.
std::optional<QString> chooseSaveFile(QWidget* parent, const QString& caption, const QString& suggestedName,
                                      const QString& filter);
// The path chosen in the system's open-file dialog, or nothing when it was cancelled.
std::optional<QString> chooseOpenFile(QWidget* parent, const QString& caption, const QString& filter);
// Runs a modal dialog and gives its result (QDialog::Accepted or Rejected).
int runDialog(QDialog& dialog);

namespace testing {
// The next file dialog gives `path` (nothing: as if cancelled) without showing itself.
void setNextFileName(std::optional<QString> path);
// The next modal dialog is handed to `answer`, which gives its result, instead of being shown.
void setNextDialogAnswer(std::function<int(QDialog&)> answer);
} // namespace testing

} // namespace tallivant::screens
