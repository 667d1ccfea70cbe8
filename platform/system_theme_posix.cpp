#include "system_theme.h"

namespace tallivant {

// A Linux desktop says it through the desktop portal, which the window asks over D-Bus.
std::optional<bool> systemPrefersDark() {
    return std::nullopt;
}

} // namespace tallivant
