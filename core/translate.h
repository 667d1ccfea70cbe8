#pragma once

#include "text.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallivant {

using TextValues = std::vector<std::pair<std::string, std::string>>;

// Marks, where it is written, an English text that reaches the translator later through a variable
// or a table, so that scripts/check-translations.py, which reads literals at translate calls, finds
// it too. It changes nothing.
constexpr const char* uiText(const char* text) {
    return text;
}

// Fills "{name}" placeholders of an English text with the given values.
std::string fillPlaceholders(std::string_view text, const TextValues& values);

// What every shown English text passes through. A default-made translator, or one given no
// lookup, leaves the text in English and only fills in the placeholders; that is also the form
// for printed documents, CSV files and backups, which stay in English. Each controller holds the
// one for its interface language, so no process-wide state is shared with a worker thread.
class Translator {
public:
    using Lookup = std::function<std::string(std::string_view text, const TextValues& values)>;

    Translator() = default;
    explicit Translator(Lookup lookup)
        : m_lookup(std::move(lookup)) {}

    std::string operator()(std::string_view text, const TextValues& values = {}) const {
        return m_lookup ? m_lookup(text, values) : fillPlaceholders(text, values);
    }

    // A table's label inside a sentence ("New {what}"). Its lower-case English form is a text of
    // its own, so that each language words it as its sentences need: German keeps its nouns
    // capitalised, Russian lower-cases them, Japanese has no case to change.
    std::string noun(std::string_view label) const { return (*this)(lowerText(label)); }

    // A sentence about a table's records, written with "{what}" for its noun ("New {what}",
    // "Imported {n} {what}."). A language may word the sentence whole for one table ("New
    // employee": "Nouvel employé", where gender rules out one form for every noun); that entry is
    // looked up first, and the general form with the noun filled in only when there is none.
    std::string sentence(std::string_view pattern, std::string_view label, TextValues values = {}) const;

private:
    Lookup m_lookup;
};

} // namespace tallivant
