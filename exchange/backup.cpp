#include "backup.h"

#include "core/controller.h"
#include "core/errors.h"
#include "core/file_system.h"
#include "core/json.h"
#include "core/record_store.h"
#include "core/translate.h"

#include <filesystem>

namespace tallivant {

namespace {

std::string formatTag(const AppDefinition& app) {
    return "quorbel-" + app.id + "-backup";
}

// The text that names a record: a text id as it is, a number or other value in its text form, and
// "null" for a record without one, as the stored documents do.
std::string recordId(Json::Object& object) {
    std::optional<std::string> id;
    for (auto& [key, value] : object) {
        if (key != "id") continue;
        Value v = toValue(std::move(value));
        id = isNone(v) ? std::string("null") : valueText(v); // a repeated "id": the last one counts
    }
    return id.value_or("null");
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
                std::string id = recordId(object);
                store->put(Record{table.key, std::move(id), recordValues(std::move(object))});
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

void applyBackup(AppController& controller, std::string_view text) {
    const AppDefinition& app = controller.definition();
    std::optional<Json> backup = parseJson(text);
    if (!backup) throw UserError("The file is not valid JSON.");
    const Json* format = member(*backup, "format");
    if (!format || !format->isString() || std::get<std::string>(format->data) != formatTag(app))
        throw UserError(translate("This is not a {name} backup file.", {{"name", app.name}}));

    std::unique_ptr<RecordStore> store = storeFromBackup(controller, *backup);
    // Nothing above touched the controller; from here on the restored data is the data.
    controller.replaceStore(std::move(store));
    controller.persist();
}

void restoreBackupFile(AppController& controller, const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxBackupBytes) throw UserError("The file is larger than 15 MB.");
    std::optional<std::string> bytes = nativeFileSystem().readFile(path, kMaxBackupBytes);
    // Also refused here: a file that grew past the limit after its size was checked.
    if (!bytes) throw UserError("The file cannot be read.");
    if (!isValidUtf8(*bytes)) throw UserError("The file is not valid UTF-8 text.");
    applyBackup(controller, *bytes);
}

} // namespace tallivant
