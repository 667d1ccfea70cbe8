#include "dialogs.h"

#include <QDialog>
#include <utility>

namespace tallivant::screens {

namespace {

// Used once, so that a forgotten answer cannot answer a later, unrelated dialog.
std::function<int(QDialog&)>& nextDialogAnswer() {
    static std::function<int(QDialog&)> next;
    return next;
}

} // namespace

int runDialog(QDialog& dialog) {
    if (auto answer = std::exchange(nextDialogAnswer(), nullptr)) return answer(dialog);
    return dialog.exec();
}

namespace testing {

void setNextDialogAnswer(std::function<int(QDialog&)> answer) {
    nextDialogAnswer() = std::move(answer);
}

} // namespace testing

} // namespace tallivant::screens
