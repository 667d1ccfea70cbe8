#include "core/display.h"

namespace tallivant {

// Every interactive or service session on Windows has a window station that Qt's own platform
// opens without a monitor.
bool hasDisplay() {
    return true;
}

} // namespace tallivant
