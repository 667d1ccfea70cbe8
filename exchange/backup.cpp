#include "backup.h"

#include "core/controller.h"
#include "core/errors.h"
#include "core/file_system.h"
#include "core/json.h"
#include "core/record_store.h"
#include "core/translate.h"
#include "import_history.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>

namespace tallivant {

namespace {

std::string formatTag(const AppDefinition& app) {
    return "quorbel-" + app.id + "-backup";
}

// The least a record takes in its table's document: a table is refused as soon as its records pass
// the document limit, before the rest of it is built (a backup of empty objects is a tenth the size
// of the table it makes).
std::size_t encodedSizeAtLeast(const std::string& id, const RecordMap& values) {
    std::size_t bytes = id.size() + 10; // {"id":"…"} and a comma
    for (auto entry : values) {
        bytes += entry.first.size() + 4; // ,"key":
        const auto* text = std::get_if<std::string>(&entry.second);
        bytes += text ? text->size() + 2 : 1;
    }
    return bytes;
}

// Builds the store a backup describes while reading it, without a tree of the whole file: a big
// backup then costs its text and the new store, not several times that. Of repeated members the
// last one counts, as in the JSON readers of other tools that may have touched the file.
std::unique_ptr<RecordStore> storeFromBackup(const AppController& controller, std::string_view text,
                                             std::size_t sizeLimit) {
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
            std::size_t bytes = 2;
            return records.records([&](Value* id, RecordMap&& values) {
                // Records without an id each get a new one instead of replacing each other.
                std::string recordId = id && !isNone(*id) ? valueText(*id) : store->newId();
                bytes += encodedSizeAtLeast(recordId, values);
                if (bytes > sizeLimit)
                    throw UserError(
                        controller.translate("The backup's {table} table is larger than the 64 MB a document may hold.",
                                             {{"table", table->key}}));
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
        if (!valid && jsonNestedTooDeeply(text)) throw UserError("The file's JSON is nested too deeply to be read.");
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
            if (counterValue(value) > kMaxCounter)
                throw UserError(controller.translate("The backup's counter \"{name}\" is larger than {max}.",
                                                     {{"name", name}, {"max", std::to_string(kMaxCounter)}}));
            store->setCounter(name, counterValue(value));
        }
    }
    // A counter behind the numbers its table holds would give those numbers out a second time.
    for (const TableDef& table : app.tables) {
        if (!table.numberPrefix) continue;
        const std::int64_t highest = store->highestNumber(table.key);
        const std::int64_t* counter = store->counters().find(table.key);
        if (highest > 0 && (!counter || *counter < highest)) store->setCounter(table.key, highest);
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
    const std::string name = prefix + timestampText(controller.clock().nowMicros());
    // Copies made within one second are numbered on from the last of that second (never into a
    // gap that pruning left), so that the newest always sorts last.
    long last = 0;
    for (const std::string& entry : fs.listFolder(undoFolder)) {
        if (entry == name + ".json") last = std::max(last, 1L);
        if (!entry.starts_with(name + "-") || !entry.ends_with(".json")) continue;
        long n = 0;
        for (char c : std::string_view(entry).substr(name.size() + 1, entry.size() - name.size() - 6))
            n = c >= '0' && c <= '9' && n < 1000000 ? n * 10 + (c - '0') : n;
        last = std::max(last, n);
    }
    const std::string file =
        undoFolder + "/" + name + (last == 0 ? std::string() : "-" + std::to_string(last + 1)) + ".json";
    replaceFile(fs, file, buildBackup(controller.store()));
    return file;
}

namespace {

// The kept copies, newest first: the time stamp orders them, and of two made in the same
// microsecond the one with a "-n" ending came later.
std::vector<std::string> keptCopies(FileSystem& fs, const std::string& undoFolder, const std::string& prefix) {
    std::vector<std::string> stems;
    for (const std::string& entry : fs.listFolder(undoFolder))
        if (entry.starts_with(prefix) && entry.ends_with(".json") && !entry.ends_with(".json.tmp"))
            stems.push_back(entry.substr(0, entry.size() - 5));
    std::sort(stems.begin(), stems.end(), [&](const std::string& a, const std::string& b) {
        const std::size_t stamp = prefix.size() + 15; // YYYYMMDD-HHMMSS
        const std::string_view sa(a), sb(b);
        if (sa.substr(0, stamp) != sb.substr(0, stamp)) return sa.substr(0, stamp) > sb.substr(0, stamp);
        auto n = [&](std::string_view s) {
            long value = s.size() > stamp + 1 ? 0 : 1;
            for (char c : s.substr(std::min(s.size(), stamp + 1)))
                value = c >= '0' && c <= '9' && value < 1000000 ? value * 10 + (c - '0') : value;
            return value;
        };
        return n(sa) > n(sb);
    });
    for (std::string& stem : stems)
        stem = undoFolder + "/" + stem + ".json";
    return stems;
}

} // namespace

void pruneRestoreUndo(AppController& controller) {
    DocumentFolder& folder = controller.folder();
    FileSystem& fs = folder.fileSystem();
    const std::string undoFolder = folder.path() + "/" + kRestoreUndoFolder;
    // Copies of the same data count once: an older copy of bytes that a newer one holds goes
    // first, and a copy is never removed while it is the only one of its data among the newest.
    // Only copies of equal size are read and compared, so a restore rarely reads them at all.
    struct Seen {
        std::uintmax_t size;
        std::string file;
    };
    std::vector<Seen> distinct;
    for (const std::string& file : keptCopies(fs, undoFolder, controller.definition().id + "-before-restore-")) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        if (ec) continue; // what cannot be looked at cannot be compared: it stays
        bool duplicate = false;
        std::optional<std::string> bytes;
        for (const Seen& seen : distinct) {
            if (seen.size != size) continue;
            if (!bytes) {
                ReadResult copy = fs.read(file, maxBackupBytes(controller.definition()));
                if (copy.status != ReadStatus::ok) break;
                bytes = std::move(copy.bytes);
            }
            ReadResult other = fs.read(seen.file, maxBackupBytes(controller.definition()));
            if (other.status == ReadStatus::ok && other.bytes == *bytes) {
                duplicate = true;
                break;
            }
        }
        if (duplicate || distinct.size() >= kRestoreUndoKept) {
            fs.remove(file);
            continue;
        }
        distinct.push_back({size, file});
    }
}

std::string applyBackup(AppController& controller, std::string_view text) {
    std::unique_ptr<RecordStore> store = storeFromBackup(controller, text, controller.folder().sizeLimit());
    // Restoring the wrong file must cost nothing: the data it replaces is kept as a backup first.
    const std::string kept = keepCurrentData(controller);
    try {
        AppController::Change change = controller.begin();
        controller.replaceStore(std::move(store));
        change.commit();
    } catch (const PartialWriteError&) {
        throw; // some documents were replaced for a moment: the copy may be all that is whole
    } catch (...) {
        // Nothing changed, so the copy repeats what the documents still hold; dropping it keeps
        // refused restores from crowding older copies out.
        controller.folder().fileSystem().remove(kept);
        throw;
    }
    // Only a restore that went through makes room, so a run of failed ones never costs the way back.
    pruneRestoreUndo(controller);
    // The imports it replaced can no longer be taken back one by one.
    forgetImports(controller);
    return kept;
}

std::size_t maxBackupBytes(const AppDefinition& app) {
    // The wrapping around the documents ("tables", names, brackets) is far below a megabyte.
    constexpr std::size_t kWrapping = 1024 * 1024;
    return (app.tables.size() + 1) * DocumentFolder::kMaxDocumentBytes + kWrapping;
}

std::string restoreBackupFile(AppController& controller, const std::string& path, std::optional<std::size_t> limit) {
    const std::size_t maxBytes = limit ? *limit : maxBackupBytes(controller.definition());
    const std::string tooLarge =
        controller.translate("The file is larger than {n} MB.", {{"n", std::to_string(maxBytes / (1024 * 1024))}});
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > maxBytes) throw UserError(tooLarge);
    try {
        ReadResult file = nativeFileSystem().read(path, maxBytes);
        // Also refused here: a file that grew past the limit after its size was checked.
        if (file.status == ReadStatus::tooLarge) throw UserError(tooLarge);
        if (file.status != ReadStatus::ok) throw UserError("The file cannot be read.");
        if (!isValidUtf8(file.bytes)) throw UserError("The file is not valid UTF-8 text.");
        return applyBackup(controller, file.bytes);
    } catch (const std::bad_alloc&) {
        // The restore is one change: running out of memory part-way changed nothing.
        throw UserError("Not enough memory to read {file}.",
                        {{"file", std::filesystem::path(path).filename().string()}});
    }
}

} // namespace tallivant
