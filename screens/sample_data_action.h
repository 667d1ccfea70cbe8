#pragma once

#include "core/controller.h"
#include "page.h"

namespace tallivant::screens {

// "Add sample data": asks first when the folder already holds records (made-up employees would be
// paid with the real ones), then adds them and offers Undo in the message bar, as an import does.
void addSampleDataWithUndo(Navigator& navigator, AppController& controller, QWidget* parent);

} // namespace tallivant::screens
