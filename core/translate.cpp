/*
 * Fills named placeholders and words sentences about a table, trying a translation of the whole
 * sentence before the general pattern with a translated noun.
 */
#include "translate.h"

namespace tallivant {

// A name without a value stays as written: "{a} of {n}" with n = 3 gives "{a} of 3". Inserted
// values are not scanned again.
std::string fillPlaceholders(std::string_view text, const TextValues& values) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '{') {
            std::size_t close = text.find('}', i + 1);
            if (close != std::string_view::npos) {
                std::string_view name = text.substr(i + 1, close - i - 1);
                bool replaced = false;
                for (const auto& [key, value] : values) {
                    if (key == name) {
                        out += value;
                        replaced = true;
                        break;
                    }
                }
                if (replaced) {
                    i = close + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

std::string Translator::sentence(std::string_view pattern, std::string_view label, TextValues values) const {
    std::string whole(pattern);
    const std::string english = lowerText(label);
    // The search resumes behind the inserted label, so a label that itself contains "{what}"
    // cannot loop forever.
    for (std::size_t at = whole.find("{what}"); at != std::string::npos; at = whole.find("{what}", at + english.size()))
        whole.replace(at, 6, english);
    if (m_lookup) {
        // A translation differs from the English it was looked up by; an entry missing from the
        // language gives the English back.
        std::string found = m_lookup(whole, values);
        // Both sides have their values filled in, so they compare like with like.
        if (found != fillPlaceholders(whole, values)) return found;
    }
    values.emplace_back("what", noun(label));
    return (*this)(pattern, values);
}

} // namespace tallivant
