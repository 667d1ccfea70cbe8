#include "backup.h"

#include "core/controller.h"
#include "core/errors.h"
#include "core/file_system.h"
#include "core/json.h"
#include "core/record_store.h"
#include "core/translate.h"

#include <algorithm>
#include <filesystem>

namespace tallivant {

namespace {

std::string formatTag(const AppDefinition& app) {
    return "quorbel-" + app.id + "-backup";
}

// Builds the store a backup describes while reading it, without a tree of the whole file: a big
// backup then costs its text and the new store, not several times that. Of repeated members the
// last one counts, as in the JSON readers of other tools that may have touched the file.
std::unique_ptr<RecordStore> storeFromBackup(const AppController& controller, std::string_view text) {
    const AppDefinition& app = controller.definition();
    auto store = std::make_unique<RecordStore>(app, controller.clock());
    std::optional<Json> format, settings, counters;

    auto readTables = [&](JsonValueReader& tables) {
        for (const TableDef& t : app.tables)
            store->clearTable(t.key); // a repeated "tables" member replaces the earlier one
        return tables.members([&](std::string_view key, JsonValueReader& records) {
            const TableDef* table = findTable(app, key);
            if (!table || records.kind() != JsonValueReader::Kind::array) return true;
            store->clearTable(table->key);
            return records.records([&](Value* id, RecordMap&& values) {
                // Records without an id each get a new one instead of replacing each other.
                std::string recordId = id && !isNone(*id) ? valueText(*id) : store->newId();
                store->put(Record{table->key, std::move(recordId), std::move(values)});
            });
        });
    };
    bool valid = streamObject(text, [&](std::string_view key, JsonValueReader& value) {
        if (key == "format") format = value.value();
        if (key == "settings") settings = value.value();
        if (key == "counters") counters = value.value();
        if (key == "tables") {
            if (value.kind() == JsonValueReader::Kind::object) return readTables(value);
            for (const TableDef& t : app.tables)
                store->clearTable(t.key);
        }
        return true;
    });
    if (!valid) {
        // Tell a file that is not JSON from JSON that is not a backup.
        std::size_t start = text.find_first_not_of(" \t\r\n");
        if (start != std::string_view::npos && text[start] != '{' && parseJson(text)) valid = true;
        if (!valid) throw UserError("The file is not valid JSON.");
        format.reset();
    }
    if (!format || !format->isString() || std::get<std::string>(format->data) != formatTag(app))
        throw UserError(controller.translate("This is not a {name} backup file.", {{"name", app.name}}));

    // Absent or malformed settings restore the defaults rather than keeping the old values: the
    // backup describes the whole state.
    store->setSettings(settings && settings->isObject() ? toRecordMap(std::move(settings->object())) : RecordMap{});
    if (counters && counters->isObject()) {
        for (const auto& [name, value] : counters->object()) {
            if (!value.isNumber())
                throw UserError(
                    controller.translate("The backup's counter \"{name}\" is not a number.", {{"name", name}}));
            store->setCounter(name, counterValue(value));
        }
    }
    for (const TableDef& table : app.tables)
        store->markDirty(table.key);
    store->markDirty("_counters");
    store->markDirty("_settings");
    return store;
}

} // namespace

std::string buildBackup(const RecordStore& store) {
    const AppDefinition& app = store.definition();
    std::size_t records = 0;
    for (const TableDef& table : app.tables)
        records += store.table(table.key).size();

    std::string out;
    out.reserve(records * 160 + 1024);
    out += "{\"format\":";
    appendJsonString(out, formatTag(app));
    out += ",\"version\":1,\"settings\":";
    out += encodeObject(store.settings());
    out += ",\"counters\":";
    out += encodeCounters(store.counters());
    out += ",\"tables\":{";
    bool firstTable = true;
    for (const TableDef& table : app.tables) {
        if (!firstTable) out += ',';
        firstTable = false;
        appendJsonString(out, table.key);
        out += ':';
        appendTableArray(out, store.table(table.key));
    }
    out += "}}";
    return out;
}

std::string backupFileName(const AppDefinition& app, const Date& today) {
    return app.id + "-backup-" + dateText(today) + ".json";
}

std::string keepCurrentData(AppController& controller) {
    DocumentFolder& folder = controller.folder();
    FileSystem& fs = folder.fileSystem();
    const std::string undoFolder = folder.path() + "/" + kRestoreUndoFolder;
    const std::string prefix = controller.definition().id + "-before-restore-";
    fs.createFolders(undoFolder);
    std::string name = prefix + timestampText(controller.clock().nowMicros());
    std::string file = undoFolder + "/" + name + ".json";
    for (int n = 2; fs.exists(file); ++n)
        file = undoFolder + "/" + name + "-" + std::to_string(n) + ".json";
    replaceFile(fs, file, buildBackup(controller.store()));

    std::vector<std::string> kept;
    for (const std::string& entry : fs.listFolder(undoFolder))
        if (entry.starts_with(prefix) && entry.ends_with(".json")) kept.push_back(entry);
    std::sort(kept.begin(), kept.end()); // the time stamp sorts them oldest first
    for (std::size_t i = 0; i + kRestoreUndoKept < kept.size(); ++i)
        fs.remove(undoFolder + "/" + kept[i]);
    return file;
}

std::string applyBackup(AppController& controller, std::string_view text) {
    std::unique_ptr<RecordStore> store = storeFromBackup(controller, text);
    // Restoring the wrong file must cost nothing: the data it replaces is kept as a backup first.
    const std::string kept = keepCurrentData(controller);
    AppController::Change change = controller.begin();
    controller.replaceStore(std::move(store));
    change.commit();
    return kept;
}

std::string restoreBackupFile(AppController& controller, const std::string& path, std::size_t maxBytes) {
    const std::string tooLarge =
        controller.translate("The file is larger than {n} MB.", {{"n", std::to_string(maxBytes / (1024 * 1024))}});
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > maxBytes) throw UserError(tooLarge);
    ReadResult file = nativeFileSystem().read(path, maxBytes);
    // Also refused here: a file that grew past the limit after its size was checked.
    if (file.status == ReadStatus::tooLarge) throw UserError(tooLarge);
    if (file.status != ReadStatus::ok) throw UserError("The file cannot be read.");
    if (!isValidUtf8(file.bytes)) throw UserError("The file is not valid UTF-8 text.");
    return applyBackup(controller, file.bytes);
}

} // namespace tallivant
