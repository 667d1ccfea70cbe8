#pragma once

#include "core/controller.h"

#include <QString>
#include <functional>

namespace tallivant::screens {

class Shell;

// Runs an import of a small staff file on the employees list, as a person would from the More
// menu, and hands the window to `save` in the states worth a picture: "import-progress" while the
// file is read, "import-review" as the file's columns were matched automatically,
// "import-review-matched" once the person has matched the rest, and "import-undo" with the outcome
// and its Undo. The imported records are taken
// back afterwards. Used by the screenshot renderer.
void renderImportStates(Shell& shell, const std::function<void(const QString& name)>& save);

} // namespace tallivant::screens
