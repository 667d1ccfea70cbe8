#include "system_language.h"

#include <windows.h>

namespace tallivant::l10n {

std::vector<std::string> systemPreferredLanguages() {
    ULONG count = 0;
    ULONG size = 0;
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) return {};
    std::wstring buffer(size, L'\0');
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &size)) return {};
    // A run of names, each ended by a null character, the whole list by an empty name.
    std::vector<std::string> out;
    for (std::size_t at = 0; at < buffer.size() && buffer[at] != L'\0';) {
        const std::size_t end = buffer.find(L'\0', at);
        std::string name;
        for (std::size_t i = at; i < end; ++i)
            name += static_cast<char>(buffer[i] < 0x80 ? buffer[i] : L'?'); // language tags are ASCII
        out.push_back(std::move(name));
        at = end + 1;
    }
    return out;
}

} // namespace tallivant::l10n
