#pragma once

#include "page_factory.h"

namespace tallivant::screens {

// The pages of the finished program: what the window opens for a record, a new record, a report,
// the dashboard and the settings. The program and the screenshots use the same set.
PageFactory standardPages();

} // namespace tallivant::screens
