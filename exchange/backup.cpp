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

// The text that names a record: a text id as it is, a number or other value in its text form, and
// nothing for a record without one (null or missing).
std::optional<std::string> recordId(Json::Object& object) {
    std::optional<std::string> id;
    for (auto& [key, value] : object) {
        if (key != "id") continue;
        Value v = toValue(std::move(value));
        // A repeated "id": the last one counts.
        id = isNone(v) ? std::nullopt : std::optional<std::string>(valueText(v));
    }
    return id;
}

RecordMap recordValues(Json::Object&& object) {
    Json::Object values;
    values.reserve(object.size());
    for (auto& member : object)
        if (member.first != "id") values.push_back(std::move(member));
    return toRecordMap(std::move(values));
}

// The member `key` of an object, open for moving its contents out; nullptr when absent. Of repeated
// names the last counts, as in the JSON readers of other tools that may have touched the file.
Json* member(Json& object, std::string_view key) {
    if (!object.isObject()) return nullptr;
    Json* found = nullptr;
    for (auto& m : object.object())
        if (m.first == key) found = &m.second;
    return found;
}

std::unique_ptr<RecordStore> storeFromBackup(const AppController& controller, Json& backup) {
    const AppDefinition& app = controller.definition();
    auto store = std::make_unique<RecordStore>(app, controller.clock());

    // Absent or malformed settings restore the defaults rather than keeping the old values: the
    // backup describes the whole state.
    Json* settings = member(backup, "settings");
    store->setSettings(settings && settings->isObject() ? toRecordMap(std::move(settings->object())) : RecordMap{});

    if (Json* counters = member(backup, "counters"); counters && counters->isObject()) {
        for (const auto& [name, value] : counters->object()) {
            if (!value.isNumber()) throw UserError("The backup's counter \"" + name + "\" is not a number.");
            store->setCounter(name, counterValue(value));
        }
    }

    Json* tables = member(backup, "tables");
    for (const TableDef& table : app.tables) {
        Json* records = tables ? member(*tables, table.key) : nullptr;
        if (records && records->isArray()) {
            for (Json& element : records->array()) {
                if (!element.isObject()) continue;
                Json::Object& object = element.object();
                // Records without an id each get a new one instead of replacing each other.
                std::optional<std::string> id = recordId(object);
                store->put(Record{table.key, id ? std::move(*id) : store->newId(), recordValues(std::move(object))});
            }
        }
        store->markDirty(table.key);
    }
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
    const AppDefinition& app = controller.definition();
    std::optional<Json> backup = parseJson(text);
    if (!backup) throw UserError("The file is not valid JSON.");
    const Json* format = member(*backup, "format");
    if (!format || !format->isString() || std::get<std::string>(format->data) != formatTag(app))
        throw UserError(translate("This is not a {name} backup file.", {{"name", app.name}}));

    std::unique_ptr<RecordStore> store = storeFromBackup(controller, *backup);
    backup.reset();
    // Restoring the wrong file must cost nothing: the data it replaces is kept as a backup first.
    const std::string kept = keepCurrentData(controller);
    AppController::Change change = controller.begin();
    controller.replaceStore(std::move(store));
    change.commit();
    return kept;
}

std::string restoreBackupFile(AppController& controller, const std::string& path, std::size_t maxBytes) {
    const std::string tooLarge =
        translate("The file is larger than {n} MB.", {{"n", std::to_string(maxBytes / (1024 * 1024))}});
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
