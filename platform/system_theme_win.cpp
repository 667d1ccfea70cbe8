/*
 * Answers from one registry value of the current user, read afresh on each call.
 */
#include "system_theme.h"

#include <windows.h>

namespace tallivant {

std::optional<bool> systemPrefersDark() {
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // A missing value, or one that is not a DWORD, means no known preference.
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value == 0;
}

} // namespace tallivant
