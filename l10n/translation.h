#pragma once

#include "core/translate.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tallivant::l10n {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// English source text to its translation. Empty for English.
using TranslationTable = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// The table of a translation file: a JSON object of English texts and their translations. Entries
// whose value is not a text, or is empty, are left out, so those texts stay English. Nothing when
// the file is not a JSON object.
std::optional<TranslationTable> parseTranslationTable(std::string_view json);

// The text to show for `text` in the language of `table`, with its placeholders filled. A text
// missing from the table is looked up once more with its first number as "{n}", so one entry
// serves every count or status code; only when no values are given, since a text with values has
// its numbers in placeholders already.
std::string translateWith(const TranslationTable& table, std::string_view text, const TextValues& values = {});

} // namespace tallivant::l10n
