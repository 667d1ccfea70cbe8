#pragma once

#include "core/controller.h"
#include "page.h"

#include <QString>
#include <functional>

namespace tallivant::screens {

// Shows every report page of the declaration over `navigator` (the shell) and hands each to `save`
// as "report-" and the report's id; then the payroll page with its menu open ("report-menu") and
// the system print dialog opened from it ("print-dialog", cancelled afterwards). Each page is
// closed again. Used by the screenshot renderer.
void renderReportPages(Navigator& navigator, AppController& controller,
                       const std::function<void(const QString& name, QWidget& shown)>& save);

} // namespace tallivant::screens
