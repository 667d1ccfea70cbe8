#pragma once

#include <string_view>

namespace tallivant {

// The per-user data folder is <per-user app data>/quorbel/Holmcrest/<app id>. Every OS's
// appSupportDirectory() builds its part from these, so that the program's data has one name
// everywhere (~/.local/share/quorbel/Holmcrest, %APPDATA%\quorbel\Holmcrest).
inline constexpr std::string_view kVendorFolder = "quorbel";
inline constexpr std::string_view kProductFolder = "Holmcrest";

} // namespace tallivant
