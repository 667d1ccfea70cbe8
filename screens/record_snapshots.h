#pragma once

#include "core/controller.h"
#include "page.h"

#include <QString>
#include <functional>

namespace tallivant::screens {

// Shows the record pages in the states worth a picture, one after the other, over `navigator`
// (the shell), and hands each to `save` with its name: "employee-detail" (the first employee),
// "employee-form-errors" (a new employee saved with a missing name and an unreadable salary),
// "leave-form-notice" (a leave request refused by its table's rule, so the error notice shows) and
// "delete-dialog" (the dialog for the first employee, with what goes along). Each page is closed
// again afterwards. Used by the screenshot renderer.
void renderRecordPages(Navigator& navigator, AppController& controller,
                       const std::function<void(const QString& name, QWidget& shown)>& save);

} // namespace tallivant::screens
