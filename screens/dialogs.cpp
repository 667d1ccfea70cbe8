#include "dialogs.h"

#include <QDialog>
#include <QFileDialog>

namespace tallivant::screens {

namespace {

// Each answer is used once, so a forgotten one cannot answer a later, unrelated dialog twice.
std::optional<std::optional<QString>>& nextFileName() {
    static std::optional<std::optional<QString>> next;
    return next;
}

std::function<int(QDialog&)>& nextDialogAnswer() {
    static std::function<int(QDialog&)> next;
    return next;
}

std::optional<QString> takeNextFileName(bool& answered) {
    auto& next = nextFileName();
    answered = next.has_value();
    if (!answered) return std::nullopt;
    std::optional<QString> path = *next;
    next.reset();
    return path;
}

std::optional<QString> nonEmpty(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path;
}

} // namespace

std::optional<QString> chooseSaveFile(QWidget* parent, const QString& caption, const QString& suggestedName,
                                      const QString& filter) {
    bool answered = false;
    std::optional<QString> given = takeNextFileName(answered);
    if (answered) return given;
    return nonEmpty(QFileDialog::getSaveFileName(parent, caption, suggestedName, filter));
}

std::optional<QString> chooseOpenFile(QWidget* parent, const QString& caption, const QString& filter) {
    bool answered = false;
    std::optional<QString> given = takeNextFileName(answered);
    if (answered) return given;
    return nonEmpty(QFileDialog::getOpenFileName(parent, caption, QString(), filter));
}

int runDialog(QDialog& dialog) {
    if (auto answer = std::exchange(nextDialogAnswer(), nullptr)) return answer(dialog);
    return dialog.exec();
}

namespace testing {

void setNextFileName(std::optional<QString> path) {
    nextFileName() = std::move(path);
}

void setNextDialogAnswer(std::function<int(QDialog&)> answer) {
    nextDialogAnswer() = std::move(answer);
}

} // namespace testing

} // namespace tallivant::screens
