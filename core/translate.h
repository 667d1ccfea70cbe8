#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallivant {

using TextValues = std::vector<std::pair<std::string, std::string>>;

// Fills "{name}" placeholders of an English text with the given values.
std::string fillPlaceholders(std::string_view text, const TextValues& values);

// The one hook through which every shown English text passes. Until a language is installed it
// only fills in the placeholders.
using TranslateHook = std::function<std::string(std::string_view text, const TextValues& values)>;
void setTranslateHook(TranslateHook hook);
std::string translate(std::string_view text, const TextValues& values = {});

} // namespace tallivant
