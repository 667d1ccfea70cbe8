/*
 * Reads a JSON object of texts into a lookup table and translates one text at a time with it.
 * Parsing keeps just the non-empty string values, so a miss in the table, both for the exact text
 * and for its number pattern, leaves the source text to be shown.
 */
#include "translation.h"

#include "core/json.h"

namespace tallivant::l10n {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    // The search resumes after the inserted text, so a replacement that itself contains the
    // pattern is not replaced again.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

std::optional<TranslationTable> parseTranslationTable(std::string_view json) {
    std::optional<Json> parsed = parseJson(json);
    if (!parsed || !parsed->isObject()) return std::nullopt;
    TranslationTable table;
    table.reserve(parsed->object().size());
    for (auto& [source, value] : parsed->object()) {
        // Moves the text out of the parsed JSON, which is a local that nobody reads afterwards.
        auto* text = std::get_if<std::string>(&value.data);
        if (!text || text->empty()) continue;
        table.insert_or_assign(source, std::move(*text));
    }
    return table;
}

std::string translateWith(const TranslationTable& table, std::string_view text, const TextValues& values) {
    auto found = table.find(text);
    if (found == table.end() && values.empty() && !table.empty()) {
        // The first stretch that starts with a digit and runs on over digits, "," and ".", so
        // that 1,250.50 is taken whole.
        std::size_t start = 0;
        while (start < text.size() && !isDigit(text[start]))
            ++start;
        if (start < text.size()) {
            std::size_t end = start + 1;
            // For "Error 404 at 10" the run is "404" and the pattern "Error {n} at 10"; later
            // numbers stay literal. Closing punctuation joins the run: "Found 3." looks up "Found
            // {n}" and puts "3." back.
            while (end < text.size() && (isDigit(text[end]) || text[end] == ',' || text[end] == '.'))
                ++end;
            std::string pattern(text.substr(0, start));
            pattern += "{n}";
            pattern += text.substr(end);
            if (auto general = table.find(pattern); general != table.end()) {
                std::string out = general->second;
                replaceAll(out, "{n}", text.substr(start, end - start));
                return out;
            }
        }
    }
    return fillPlaceholders(found != table.end() ? std::string_view(found->second) : text, values);
}

} // namespace tallivant::l10n
