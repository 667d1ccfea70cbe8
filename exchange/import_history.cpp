/*
 * Keeps a list, per table, of the records its last import made, and uses it to take that import
 * back later. The list lives in one JSON document in the data folder; nothing is held in memory
 * between calls, so each use starts by reading the document afresh. Whether an import can be
 * undone is decided by comparing the remembered fingerprints with the records as they are now.
 * rememberImport must therefore be given the records with their values as stored, or they would
 * count as changed from the start.
 */
#include "import_history.h"

#include "core/controller.h"
#include "core/errors.h"
#include "core/json.h"
#include "import_undo.h"

#include <cstdint>

namespace tallivant {

namespace {

// One object with a list of [id, fingerprint] pairs under each table's key. The tables share the
// document, so writing one table's entry means carrying the others along.
constexpr const char* kDocument = "imports.json";

struct Remembered {
    std::string id;
    std::string fingerprint;
};

// FNV-1a over the record's values as stored: a change to any value gives another fingerprint.
std::string fingerprint(const RecordMap& values) {
    // The offset basis of 64-bit FNV, with its prime below; the product wraps modulo 2^64, as
    // unsigned arithmetic does. If encodeObject came to write the same values differently, imports
    // remembered earlier would look changed.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : encodeObject(values)) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static const char* const kHex = "0123456789abcdef";
    std::string out(16, '0');
    // Filled from the last digit back, so the width stays 16 with leading zeros: a hash of 0x2f
    // gives fourteen zeros, then "2f".
    for (int i = 15; i >= 0; --i, hash >>= 4)
        out[static_cast<std::size_t>(i)] = kHex[hash & 15];
    return out;
}

Json::Object readAll(AppController& controller) {
    std::optional<Json> json = controller.folder().readJson(kDocument);
    // A missing document, or one that is not an object, reads as no imports at all, so callers
    // need no case for it.
    if (!json || !json->isObject()) return {};
    return std::move(json->object());
}

std::vector<Remembered> remembered(const Json::Object& all, const std::string& table) {
    std::vector<Remembered> out;
    for (const auto& [key, entry] : all) {
        if (key != table || !entry.isArray()) continue;
        for (const Json& item : entry.array()) {
            // The shape is checked before std::get, which throws on another type; an item that
            // does not fit is passed over and the rest still count.
            if (!item.isArray() || item.array().size() != 2 || !item.array()[0].isString() ||
                !item.array()[1].isString())
                continue;
            out.push_back({std::get<std::string>(item.array()[0].data), std::get<std::string>(item.array()[1].data)});
        }
    }
    return out;
}

void writeAll(AppController& controller, const Json::Object& all) {
    std::string text = "{";
    for (const auto& [key, entry] : all) {
        if (!entry.isArray()) continue;
        // Longer than "{" means an entry has been written. Counting loop turns instead would put a
        // comma first when the leading entry is skipped.
        if (text.size() > 1) text += ',';
        appendJsonString(text, key);
        text += ":[";
        bool first = true;
        for (const Json& item : entry.array()) {
            if (!item.isArray() || item.array().size() != 2) continue;
            text += first ? "[" : ",[";
            first = false;
            appendJsonString(text, std::get<std::string>(item.array()[0].data));
            text += ',';
            appendJsonString(text, std::get<std::string>(item.array()[1].data));
            text += ']';
        }
        text += ']';
    }
    text += '}';
    controller.folder().writeText(kDocument, text);
}

// The stored records of the remembered import, when every one still stored is unchanged.
std::optional<std::vector<Record>> unchanged(const AppController& controller, const std::string& table,
                                             const std::vector<Remembered>& items, const Record** changed) {
    std::vector<Record> records;
    for (const Remembered& item : items) {
        const Record* now = controller.store().find(table, item.id);
        // A record deleted since does not block the undo. When every one is gone the result is an
        // empty list, which both callers treat as nothing to undo.
        if (!now) continue;
        if (fingerprint(now->values) != item.fingerprint) {
            if (changed) *changed = now;
            return std::nullopt;
        }
        records.push_back(*now);
    }
    return records;
}

} // namespace

void rememberImport(AppController& controller, const std::string& table, const std::vector<Record>& records) {
    // An import that added nothing leaves the one before it as the last that can be undone.
    if (records.empty()) return;
    try {
        Json::Object all = readAll(controller);
        Json::Array items;
        items.reserve(records.size());
        for (const Record& record : records)
            items.push_back(Json{Json::Array{Json{record.id}, Json{fingerprint(record.values)}}});
        // The old entry goes before the new one is added, so a table has one entry and the other
        // tables keep theirs.
        std::erase_if(all, [&](const auto& entry) { return entry.first == table; });
        all.emplace_back(table, Json{std::move(items)});
        writeAll(controller, all);
    } catch (const std::exception&) {
        // The import itself is saved; only undoing it later is lost.
    }
}

std::optional<std::size_t> undoableImport(const AppController& controller, const std::string& table) {
    auto& c = const_cast<AppController&>(controller); // reading the folder changes nothing
    const std::vector<Remembered> items = remembered(readAll(c), table);
    if (items.empty()) return std::nullopt;
    const std::optional<std::vector<Record>> records = unchanged(controller, table, items, nullptr);
    if (!records || records->empty()) return std::nullopt;
    // Counts what the import made, not what is left: of 5 records with 2 deleted since and 3
    // unchanged, this gives 5.
    return items.size();
}

std::string undoLastImport(AppController& controller, const std::string& table) {
    Json::Object all = readAll(controller);
    const std::vector<Remembered> items = remembered(all, table);
    const Record* changed = nullptr;
    const std::optional<std::vector<Record>> records = unchanged(controller, table, items, &changed);
    // Tested before `records`, which is also empty in this case; the other way round the user
    // would be told there is nothing to undo.
    if (changed)
        throw UserError(controller.translate("The import was not undone: {name} has changed since.",
                                             {{"name", controller.recordTitle(changed)}}));
    if (!records || records->empty()) throw UserError(controller.translate("There is no import to undo."));
    // Comes before the entry is erased: if undoImport throws, the document still names the import
    // and it can be tried again.
    const std::string message = undoImport(controller, table, *records);
    std::erase_if(all, [&](const auto& entry) { return entry.first == table; });
    try {
        writeAll(controller, all);
    } catch (const std::exception&) {
        // Its records are gone, so it cannot be offered again anyway.
    }
    return message;
}

void forgetImports(AppController& controller) {
    try {
        controller.folder().remove(kDocument);
    } catch (const std::exception&) {
        // What it names no longer matches the records, so it is never offered.
    }
}

} // namespace tallivant
