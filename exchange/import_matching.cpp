/*
 * Stores which column fed which field for the spreadsheets imported so far, and finds that
 * matching again for a file with the same headers. The preferences file holds one object with a
 * list of entries per table, newest first. Columns and fields are written by key, not by position,
 * so a matching survives reordered columns or fields. Both functions read the file through
 * readFile and compare header sets in sorted form.
 */
#include "import_matching.h"

#include "core/json.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tallivant {

namespace {

// Paths are UTF-8 in the program; a path made from a narrow string would read the ANSI code page on
// Windows.
std::filesystem::path utf8Path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Sets of headers kept per table; the oldest goes first.
constexpr std::size_t kKeptPerTable = 20;

// Missing, unreadable and malformed files, and JSON that is not an object, all give nothing;
// rememberMatching then starts from an empty object.
std::optional<Json> readFile(const std::string& file) {
    std::ifstream in(utf8Path(file), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    std::optional<Json> json = parseJson(text.str());
    if (!json || !json->isObject()) return std::nullopt;
    return json;
}

// Works on its own copy: the caller's order is the file's column order and must stay as it is.
std::vector<std::string> sorted(std::vector<std::string> keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
}

// An entry: {"keys": [...], "fields": [...]}, the field fed by each key ("" for none).
std::optional<std::vector<std::pair<std::string, std::string>>> entryPairs(const Json& entry) {
    const Json* keys = entry.member("keys");
    const Json* fields = entry.member("fields");
    // An entry is taken whole or not at all, since keys and fields belong together by position.
    if (!keys || !fields || !keys->isArray() || !fields->isArray() || keys->array().size() != fields->array().size())
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < keys->array().size(); ++i) {
        if (!keys->array()[i].isString() || !fields->array()[i].isString()) return std::nullopt;
        out.emplace_back(std::get<std::string>(keys->array()[i].data), std::get<std::string>(fields->array()[i].data));
    }
    return out;
}

std::vector<std::string> keysOf(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> keys;
    for (const auto& [key, field] : pairs)
        keys.push_back(key);
    return sorted(keys);
}

} // namespace

std::optional<FieldMapping> rememberedMatching(const std::string& file, const TableDef& table,
                                               const std::vector<std::string>& keys) {
    if (file.empty()) return std::nullopt;
    const std::optional<Json> json = readFile(file);
    if (!json) return std::nullopt;
    const Json* entries = json->member(table.key);
    if (!entries || !entries->isArray()) return std::nullopt;
    const std::vector<std::string> wanted = sorted(keys);
    for (const Json& entry : entries->array()) {
        const auto pairs = entryPairs(entry);
        if (!pairs || keysOf(*pairs) != wanted) continue;
        FieldMapping mapping(table.fields.size());
        for (const auto& [key, field] : *pairs) {
            // The column is looked up in this file's keys, not taken from the entry's order. With
            // "name", "phone" stored and a file holding "phone", "name", "name" gives column 1.
            // The lookup finds it because the sorted sets are equal. A stored field the table no
            // longer has matches nothing, and its column stays free.
            const auto column = std::find(keys.begin(), keys.end(), key) - keys.begin();
            for (std::size_t f = 0; f < table.fields.size(); ++f)
                if (!field.empty() && table.fields[f].key == field)
                    setColumnField(mapping, static_cast<std::size_t>(column), f);
        }
        return mapping;
    }
    return std::nullopt;
}

void rememberMatching(const std::string& file, const TableDef& table, const std::vector<std::string>& keys,
                      const FieldMapping& mapping) {
    if (file.empty()) return;
    std::optional<Json> json = readFile(file);
    Json::Object all = json ? std::move(json->object()) : Json::Object{};
    Json::Array kept;
    Json::Array keyTexts, fieldTexts;
    for (std::size_t c = 0; c < keys.size(); ++c) {
        const std::optional<std::size_t> field = fieldOfColumn(mapping, c);
        keyTexts.push_back(Json{keys[c]});
        // An empty text marks a column that feeds no field; rememberedMatching skips it.
        fieldTexts.push_back(Json{field ? table.fields[*field].key : std::string()});
    }
    // The new entry goes in first, so the limit below drops entries from the old end.
    kept.push_back(Json{Json::Object{{"keys", Json{std::move(keyTexts)}}, {"fields", Json{std::move(fieldTexts)}}}});
    const std::vector<std::string> mine = sorted(keys);
    auto old = std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.first == table.key; });
    if (old != all.end() && old->second.isArray()) {
        for (Json& entry : old->second.array()) {
            const auto pairs = entryPairs(entry);
            // Leaves out damaged entries and the former one for these headers. The new entry
            // counts too, so at most 19 older ones stay beside it.
            if (!pairs || keysOf(*pairs) == mine || kept.size() >= kKeptPerTable) continue;
            kept.push_back(std::move(entry));
        }
    }
    if (old != all.end())
        old->second = Json{std::move(kept)};
    else
        all.emplace_back(table.key, Json{std::move(kept)});
    try {
        const std::filesystem::path path = utf8Path(file);
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        // Written beside the real file and then renamed over it, so a write that fails halfway
        // leaves the former preferences in place. The inner block closes the stream first, because
        // Windows does not rename a file that is open this way.
        const std::filesystem::path temporary = utf8Path(file + ".tmp");
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << encodeJson(Json{std::move(all)});
            if (!out.flush()) return;
        }
        std::filesystem::rename(temporary, path);
    } catch (const std::exception&) {
        // This file's matching is used now; it is just not remembered.
    }
}

} // namespace tallivant
