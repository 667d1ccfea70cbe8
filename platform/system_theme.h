#pragma once

#include <optional>

namespace tallivant {

// Whether the system asks programs for a dark look: true dark, false light, nothing when this OS
// keeps no such setting where we can read it (Windows: the user's AppsUseLightTheme; elsewhere the
// window asks the desktop portal itself).
std::optional<bool> systemPrefersDark();

} // namespace tallivant
