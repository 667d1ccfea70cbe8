/*
 * Adds the sample records through the controller and reports the outcome through the navigator,
 * with an Undo that takes back just the records this call added. Only a store that already holds
 * something leads to a question first.
 */
#include "sample_data_action.h"

#include "dialogs.h"
#include "exchange/import_undo.h"
#include "question_dialog.h"
#include "ui_text.h"

#include <memory>

namespace tallivant::screens {

void addSampleDataWithUndo(Navigator& navigator, AppController& controller, QWidget* parent) {
    if (!controller.store().isEmpty()) {
        QuestionDialog question(
            shown(controller,
                  "Add six sample employees, with their attendance, a leave request and an advance, to your records?"),
            shown(controller, "Add sample data"), shown(controller, "Cancel"), parent);
        if (runDialog(question) != QDialog::Accepted) return;
    }
    try {
        // Undo may be clicked long after this function has returned, so the handler shares
        // ownership of the list. The navigator and controller are held by reference and must
        // outlive the message.
        auto added = std::make_shared<const std::vector<Record>>(controller.addSampleData());
        navigator.showMessageWithAction(shown(controller, "Sample data added."), shown(controller, "Undo"),
                                        [&navigator, &controller, added] {
                                            // The outer try has ended by the time Undo runs, so
                                            // its errors need a handler of their own.
                                            try {
                                                navigator.showMessage(qs(undoSampleData(controller, *added)));
                                            } catch (const std::exception& e) {
                                                navigator.showMessage(shownError(controller, e));
                                            }
                                        });
    } catch (const std::exception& e) {
        navigator.showMessage(shownError(controller, e));
    }
}

} // namespace tallivant::screens
