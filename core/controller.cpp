#include "controller.h"

#include "errors.h"
#include "sync_merge.h"
#include "text.h"
#include "translate.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tallivant {

// The store as the sync engine sees it. The coordinator calls it on the UI thread only; it looks
// the store up on every call because loading and restoring replace it.
class AppController::Adapter : public StoreAdapter {
public:
    explicit Adapter(AppController& c)
        : m_c(c) {}
    std::vector<std::pair<std::string, std::string>> snapshot() override { return m_c.store().snapshot(); }
    void applyRemote(const std::string& key, const std::optional<std::string>& text) override {
        m_c.m_store->applyRemote(key, text);
    }
    Settled settleArrived(const std::vector<std::string>& arrived) override {
        Settled out;
        out.renumbered = renumberDuplicates(*m_c.m_store, arrived);
        if (out.renumbered.empty()) return out;
        for (const Renumbered& r : out.renumbered) {
            const std::size_t slash = r.key.find('/');
            if (const Record* record = m_c.m_store->find(r.key.substr(0, slash), r.key.substr(slash + 1)))
                out.changed.emplace_back(r.key, encodeObject(record->values));
        }
        out.changed.emplace_back("_counters/all", encodeCounters(m_c.m_store->counters()));
        return out;
    }

private:
    AppController& m_c;
};

AppController::AppController(const AppDefinition& app, DocumentFolder folder)
    : AppController(app, std::move(folder), Services{}) {}

AppController::AppController(const AppDefinition& app, DocumentFolder folder, Services services)
    : m_app(&app)
    , m_folder(std::move(folder))
    , m_services(std::move(services))
    , m_store(std::make_unique<RecordStore>(app, *m_services.clock))
    , m_syncStore(std::make_unique<Adapter>(*this))
    , m_syncCoordinator(m_folder, m_services.syncEngineFactory, scheduler(), dispatcher(), executor(),
                        SyncCoordinator::Hooks{m_syncStore.get(), [this] { persist(); }, [this] { notify(); },
                                               m_services.syncFailed
                                                   ? m_services.syncFailed
                                                   : [](std::exception_ptr e) { std::rethrow_exception(e); }}) {}

AppController::~AppController() = default;

Scheduler& AppController::scheduler() {
    return m_services.scheduler ? *m_services.scheduler : m_nullScheduler;
}
Dispatcher& AppController::dispatcher() {
    return m_services.dispatcher ? *m_services.dispatcher : m_inlineDispatcher;
}
Executor& AppController::executor() {
    return m_services.executor ? *m_services.executor : m_inlineExecutor;
}

Subscription AppController::addListener(std::function<void()> listener) {
    const std::size_t id = ++m_nextListener;
    m_listeners->emplace_back(id, std::move(listener));
    return Subscription([weak = std::weak_ptr<Listeners>(m_listeners), id] {
        if (auto listeners = weak.lock()) std::erase_if(*listeners, [&](auto& l) { return l.first == id; });
    });
}

void AppController::notify() {
    Listeners listeners = *m_listeners; // a listener may remove itself
    for (auto& l : listeners)
        l.second();
}

void AppController::start() {
    std::vector<std::string> undone;
    if (m_folder.isLocked()) undone = m_folder.recoverInterruptedWrites();
    loadAll();
    noteUndone(undone);
    m_syncCoordinator.start();
}

void AppController::startReadOnly(const std::optional<std::vector<std::string>>& tables) {
    m_readOnly = true;
    // A change cut off between its renames would read half old, half new: finish it first when
    // no writer is at work (a live writer finishes it itself). A folder this process cannot lock
    // is read as it is.
    std::vector<std::string> undone;
    if (m_folder.hasCommitRecord()) {
        try {
            if (m_folder.lock(std::chrono::milliseconds(0))) undone = m_folder.recoverInterruptedWrites();
        } catch (const std::exception&) {
        }
    }
    load(tables);
    noteUndone(undone);
}

void AppController::noteUndone(const std::vector<std::string>& documents) {
    for (const std::string& document : documents) {
        UnreadableDocument note{
            document + ".json", "a change to it was cut off before it was complete", std::nullopt, false, {}, {}};
        note.undone = true;
        m_unreadable.push_back(std::move(note));
    }
}

void AppController::loadAll() {
    load(std::nullopt);
}

namespace {

// The last part of a path: what a notice names.
std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void AppController::noteUnreadable(const std::string& document, const std::string& problem) {
    UnreadableDocument note{document + ".json", problem, std::nullopt, false, problem, {}};
    // Its bytes are someone's data: move them aside, or, where that is not possible (or this
    // process only reads), make sure the document is never written over.
    if (m_readOnly) {
        m_folder.block(document);
    } else if (auto kept = m_folder.setAside(document, clock().nowMicros())) {
        note.keptAs = fileNameOf(*kept);
    }
    m_unreadable.push_back(std::move(note));
}

bool AppController::noteSkipped(const std::string& document, std::size_t skipped, std::size_t repeatedIds) {
    // A whole text for each case, so that every language can word its own plurals.
    static constexpr const char* kBoth[2][2] = {
        {uiText("{skipped} entry that is not a record and {repeated} record whose id repeats an earlier one"),
         uiText("{skipped} entry that is not a record and {repeated} records whose ids repeat earlier ones")},
        {uiText("{skipped} entries that are not records and {repeated} record whose id repeats an earlier one"),
         uiText("{skipped} entries that are not records and {repeated} records whose ids repeat earlier ones")}};
    std::string text;
    if (skipped > 0 && repeatedIds > 0)
        text = kBoth[skipped == 1 ? 0 : 1][repeatedIds == 1 ? 0 : 1];
    else if (skipped > 0)
        text = skipped == 1 ? uiText("{skipped} entry that is not a record")
                            : uiText("{skipped} entries that are not records");
    else
        text = repeatedIds == 1 ? uiText("{repeated} record whose id repeats an earlier one")
                                : uiText("{repeated} records whose ids repeat earlier ones");
    TextValues values{{"skipped", std::to_string(skipped)}, {"repeated", std::to_string(repeatedIds)}};
    std::string problem = fillPlaceholders(text, values);
    UnreadableDocument note{document + ".json", std::move(problem), std::nullopt, true, text, std::move(values)};
    // Saving the table writes its records alone, so the file as found is copied first (and, once
    // copied, the table is written at the next save so that the copy is made only once); where
    // that is not possible the file is never written over.
    if (m_readOnly) {
        m_folder.block(document);
    } else if (auto kept = m_folder.keepCopy(document, clock().nowMicros())) {
        note.keptAs = fileNameOf(*kept);
    } else {
        m_folder.block(document);
    }
    const bool copied = note.keptAs.has_value();
    m_unreadable.push_back(std::move(note));
    return copied;
}

namespace {

// Why a document's text is not JSON, in a few words.
const char* jsonProblem(std::string_view text) {
    return jsonNestedTooDeeply(text) ? uiText("JSON nested too deeply") : uiText("not valid JSON");
}

// How often `byte` occurs in `text` (memchr runs through it many bytes at a time).
std::size_t countByte(std::string_view text, char byte) {
    std::size_t n = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const void* hit = std::memchr(p, byte, static_cast<std::size_t>(end - p));
        if (!hit) break;
        ++n;
        p = static_cast<const char*>(hit) + 1;
    }
    return n;
}

} // namespace

void AppController::load(const std::optional<std::vector<std::string>>& only) {
    using State = DocumentFolder::Document::State;
    auto store = std::make_unique<RecordStore>(*m_app, *m_services.clock);
    m_unreadable.clear();
    std::vector<std::string> toWrite; // what loading itself repaired

    DocumentFolder::Document settings = m_folder.read("settings.json");
    if (settings.state == State::ok) {
        auto json = parseJson(settings.text);
        if (json && json->isObject())
            store->setSettings(toRecordMap(std::move(json->object())));
        else
            settings = {State::unreadable, {}, json ? uiText("not a JSON object") : jsonProblem(settings.text)};
    }
    if (settings.state == State::unreadable) noteUnreadable("settings.json", settings.problem);

    DocumentFolder::Document counters = m_folder.read("counters.json");
    if (counters.state == State::ok) {
        auto json = parseJson(counters.text);
        if (json && json->isObject()) {
            // A counter that is not a number, below zero or past any real count is skipped on its
            // own; the others still load, and the skipped one is found again from its table's
            // numbers below.
            for (const auto& [key, value] : json->object())
                if (value.isNumber() && counterValue(value) >= 0 && counterValue(value) <= kMaxCounter)
                    store->setCounter(key, counterValue(value));
        } else {
            counters = {State::unreadable, {}, json ? uiText("not a JSON object") : jsonProblem(counters.text)};
        }
    }
    if (counters.state == State::unreadable) noteUnreadable("counters.json", counters.problem);

    for (const TableDef& table : m_app->tables) {
        if (only && std::find(only->begin(), only->end(), table.key) == only->end()) continue;
        const std::string name = table.key + ".json";
        bool newIds = false;
        std::size_t repeatedIds = 0;
        RecordArrayReader reader([&](Value* id, RecordMap&& values) {
            std::string recordId;
            if (id && !isNone(*id)) {
                recordId = valueText(*id);
                if (store->table(table.key).find(recordId)) ++repeatedIds; // the later one wins
            } else {
                // Records without an id would all fall onto one id and replace each other.
                recordId = store->newId();
                newIds = true;
            }
            store->put(Record{table.key, std::move(recordId), std::move(values)});
        });
        // The document is read a megabyte at a time and never held whole.
        bool first = true;
        DocumentFolder::Document doc = m_folder.readPieces(name, [&](std::string_view piece, std::size_t size) {
            if (first) {
                // Records look alike, so the first piece tells how many the document holds (every
                // record opens with a brace). Growing the table as it loads would hold two copies
                // of its slots at once. A document of braces alone must not reserve a record per
                // byte: the records this program writes are longer than 32 bytes, and shorter
                // ones only load a little slower.
                first = false;
                const double perByte = static_cast<double>(countByte(piece, '{')) / static_cast<double>(piece.size());
                const auto estimate = static_cast<std::size_t>(perByte * static_cast<double>(size) * 1.05);
                store->reserveTable(table.key, std::min(estimate, size / 32) + 16);
            }
            reader.feed(piece);
        });
        if (doc.state == State::unreadable) {
            store->clearTable(table.key);
            noteUnreadable(name, doc.problem);
        }
        if (doc.state != State::ok) continue;
        if (!reader.finish()) {
            store->clearTable(table.key);
            // Rare: read it once more, whole, to say why (bytes that are not UTF-8, say).
            DocumentFolder::Document whole = m_folder.read(name);
            noteUnreadable(name, whole.state == State::unreadable  ? whole.problem
                                 : jsonNestedTooDeeply(whole.text) ? uiText("JSON nested too deeply")
                                                                   : uiText("not a JSON array of records"));
            continue;
        }
        if ((reader.skipped() > 0 || repeatedIds > 0) && noteSkipped(name, reader.skipped(), repeatedIds))
            toWrite.push_back(table.key);
        if (newIds) toWrite.push_back(table.key);
    }

    // A counter below the numbers its table holds (missing, damaged, or left behind by a file
    // edited or restored elsewhere) would hand those numbers out again.
    for (const TableDef& table : m_app->tables) {
        if (!table.numberPrefix) continue;
        const std::int64_t highest = store->highestNumber(table.key);
        const std::int64_t* counter = store->counters().find(table.key);
        if (highest > 0 && (!counter || *counter < highest)) {
            store->setCounter(table.key, highest);
            toWrite.push_back("_counters");
        }
    }

    store->takeDirty();
    for (const std::string& name : toWrite)
        store->markDirty(name);
    m_store = std::move(store);
    m_loaded = true;
    ++m_revision;
    notify();
}

ContentWriter AppController::documentContent(const std::string& name) const {
    return [this, name](const auto& emit) {
        const RecordStore& s = *m_store;
        std::size_t total = 0;
        auto put = [&](std::string_view piece) {
            total += piece.size();
            if (total > m_folder.sizeLimit()) {
                const TableDef* table = findTable(*m_app, name);
                std::string what = table ? tableNoun(table->pluralLabel) : name.substr(1);
                throw UserError(
                    translate("The {what} cannot be saved: document too large (over 64 MB).", {{"what", what}}));
            }
            emit(piece);
        };
        if (name == "_counters") return put(encodeCounters(s.counters()));
        if (name == "_settings") return put(encodeObject(s.settings()));

        // A table goes out in pieces of about a megabyte: a big one is never held whole, and
        // no fresh memory the size of the document has to be found for every save.
        constexpr std::size_t kPiece = 1 << 20;
        std::string piece;
        piece.reserve(kPiece + 4096);
        appendTableArray(piece, s.table(name), kPiece, [&](std::string& full) {
            put(full);
            full.clear();
        });
        put(piece);
    };
}

void AppController::writeDocument(const std::string& name) {
    std::string document = name == "_counters" ? "counters" : name == "_settings" ? "settings" : name;
    m_folder.writeDocument(document + ".json", documentContent(name));
}

void AppController::persist() {
    if (m_changeDepth > 0) return; // the open change writes everything when it commits
    if (m_readOnly) throw StateError("this data folder was opened only for reading");
    std::vector<std::string> dirty = m_store->takeDirty();
    std::exception_ptr firstError;
    for (const std::string& name : dirty) {
        try {
            writeDocument(name);
        } catch (...) {
            // Keep going so one bad document does not hold back the others, and keep the failed
            // one dirty so the next persist tries again instead of silently dropping the change.
            if (!firstError) firstError = std::current_exception();
            m_store->markDirty(name);
        }
    }
    if (!dirty.empty()) {
        ++m_revision;
        m_syncCoordinator.localChange();
    }
    notify();
    if (firstError) std::rethrow_exception(firstError);
}

AppController::Change::Change(AppController& controller)
    : m_c(&controller) {}

AppController::Change::Change(Change&& other) noexcept
    : m_c(other.m_c)
    , m_store(other.m_store)
    , m_mark(other.m_mark)
    , m_outer(other.m_outer)
    , m_open(other.m_open) {
    other.m_open = false;
}

AppController::Change::~Change() {
    if (m_open) m_c->rollbackChange(*this);
}

void AppController::Change::commit() {
    if (!m_open) throw std::logic_error("this change has already ended");
    if (m_outer) {
        try {
            m_c->writeChange();
        } catch (const PartialWriteError& e) {
            // Some documents already hold the new state: once the store is back, write the old
            // state over them as far as the disk allows.
            m_c->rollbackChange(*this);
            m_c->restoreDocuments(e.replaced());
            throw;
        } catch (...) {
            m_c->rollbackChange(*this);
            throw;
        }
    }
    m_c->endChange(*this);
}

AppController::Change AppController::begin() {
    if (m_readOnly) throw StateError("this data folder was opened only for reading");
    Change change(*this);
    change.m_outer = m_changeDepth == 0;
    if (change.m_outer) {
        m_dirtyBefore = m_store->dirty();
        m_checker.reset(); // made afresh from the store as it is now
    }
    change.m_store = m_store.get();
    change.m_mark = m_store->openJournal();
    ++m_changeDepth;
    return change;
}

void AppController::writeChange() {
    std::vector<std::pair<std::string, ContentWriter>> documents;
    for (const std::string& name : m_store->dirty()) {
        std::string document = name == "_counters" ? "counters" : name == "_settings" ? "settings" : name;
        documents.emplace_back(document + ".json", documentContent(name));
    }
    m_folder.writeAll(documents);
}

void AppController::restoreDocuments(const std::vector<PartialWriteError::Replaced>& documents) {
    for (const auto& [document, existed] : documents) {
        if (!existed) {
            m_folder.remove(document);
            continue;
        }
        std::string name = document.substr(0, document.size() - 5); // without ".json"
        if (name == "counters") name = "_counters";
        if (name == "settings") name = "_settings";
        try {
            writeDocument(name);
        } catch (...) {
            m_store->markDirty(name); // the next save tries again
        }
    }
}

void AppController::rollbackChange(Change& change) {
    change.m_open = false;
    --m_changeDepth;
    RecordStore* journaled = change.m_store;
    if (change.m_outer && m_storeBefore) {
        // A replaced store goes back whole; the journal of the old one undoes the rest.
        m_store = std::move(m_storeBefore);
    }
    journaled->rollbackTo(change.m_mark);
    m_checker.reset();
    if (change.m_outer) m_store->setDirty(std::move(m_dirtyBefore));
}

void AppController::endChange(Change& change) {
    change.m_open = false;
    --m_changeDepth;
    change.m_store->closeJournal();
    if (!change.m_outer) return;
    m_storeBefore.reset();
    m_store->takeDirty();
    ++m_revision;
    m_syncCoordinator.localChange();
    notify();
}

Record AppController::newRecord(std::string_view tableKey, const RecordMap& initial) const {
    const TableDef& table = tableByKey(*m_app, tableKey);
    Record record{table.key, m_store->newId(), {}};
    for (const FieldDef& field : table.fields) {
        if (field.defaultValue) {
            const auto* text = std::get_if<std::string>(&*field.defaultValue);
            if (text && *text == "today")
                record.values.set(field.key, dateText(clock().today()));
            else
                record.values.set(field.key, *field.defaultValue);
        } else if (field.type == FieldType::choice && !field.options.empty()) {
            record.values.set(field.key, field.options.front());
        }
    }
    record.values.merge(initial);
    return record;
}

bool AppController::isNew(const Record& record) const {
    return m_store->find(record.table, record.id) == nullptr;
}

RecordChecker& AppController::checker() {
    if (!m_checker) m_checker = std::make_unique<RecordChecker>(*m_store);
    return *m_checker;
}

const RecordStore& AppController::Change::store() const {
    return *m_c->m_store;
}

CheckResult AppController::Change::tryPut(Record& record, const CheckOptions& options, bool numbered) {
    if (!m_open) throw std::logic_error("this change has already ended");
    const TableDef& table = tableByKey(*m_c->m_app, record.table);
    CheckResult result = m_c->checker().check(table, record, m_c->m_translator, options);
    if (result.refusal) return result;
    if (numbered && table.numberPrefix && record.text("number").empty())
        record.values.set("number", m_c->m_store->nextNumber(table.key));
    m_c->m_store->put(record);
    m_c->checker().stored(table, record);
    return result;
}

Record AppController::Change::put(Record record) {
    CheckResult result = tryPut(record);
    if (result.refusal) throw UserError(*result.refusal);
    return record;
}

Record AppController::Change::insert(std::string_view table, RecordMap values, bool numbered) {
    Record record{std::string(table), m_c->m_store->newId(), std::move(values)};
    CheckResult result = tryPut(record, {}, numbered);
    if (result.refusal) throw UserError(*result.refusal);
    return record;
}

void AppController::Change::remove(std::string_view table, std::string_view id) {
    if (!m_open) throw std::logic_error("this change has already ended");
    const TableDef& def = tableByKey(*m_c->m_app, table);
    if (def.guard) {
        if (const Record* stored = m_c->m_store->find(table, id))
            if (auto refusal = def.guard(stored, nullptr, *m_c->m_store))
                throw UserError(refusal->text, refusal->values);
    }
    m_c->m_store->remove(table, id);
}

std::optional<LeftBehind> AppController::leftBehind(const Record& record, bool deleting) const {
    const TableDef& table = tableByKey(*m_app, record.table);
    const Record* stored = m_store->find(record.table, record.id);
    if (!table.leftBehind || !stored) return std::nullopt;
    return table.leftBehind(*stored, deleting ? nullptr : &record, *m_store);
}

void AppController::Change::setSettings(RecordMap settings) {
    if (!m_open) throw std::logic_error("this change has already ended");
    m_c->m_store->setSettings(std::move(settings));
}

Record AppController::saveRecord(Record& record, bool removeLeftBehind) {
    const TableDef& table = tableByKey(*m_app, record.table);
    const std::optional<LeftBehind> behind = removeLeftBehind ? leftBehind(record, false) : std::nullopt;
    Change change = begin();
    const bool drawsNumber = isNew(record) && table.numberPrefix && record.text("number").empty();
    if (drawsNumber) record.values.set("number", m_store->nextNumber(table.key));
    std::optional<std::string> refusal = change.tryPut(record).refusal;
    if (refusal) {
        // A refused save still uses up the number it drew (the form keeps showing it), so that
        // number is never handed out twice.
        if (!m_store->dirty().empty()) {
            try {
                change.commit();
            } catch (const std::exception&) {
                // The refusal is what the user needs to see; the counter is written with the next save.
            }
        }
        throw UserError(*refusal);
    }
    if (behind)
        for (const auto& [other, id] : behind->records)
            change.remove(other, id);
    try {
        change.commit();
    } catch (...) {
        // The counter went back with the change: the number must not stay on the record, or the
        // next new record would get it too.
        if (drawsNumber) record.values.erase("number");
        throw;
    }
    return record;
}

std::vector<Reference> AppController::references(const Record& record) const {
    std::vector<Reference> out;
    for (const TableDef& table : m_app->tables) {
        for (const FieldDef& field : table.fields) {
            if (field.type != FieldType::ref || field.refTable != record.table) continue;
            for (const Record& r : m_store->table(table.key)) {
                const auto* id = std::get_if<std::string>(&r.get(field.key));
                if (id && *id == record.id) out.push_back({&table, &r});
            }
        }
    }
    return out;
}

void AppController::deleteRecord(const Record& target, bool removeLeftBehind) {
    const Record record = target; // the caller's reference may point into the store
    const std::optional<LeftBehind> behind = removeLeftBehind ? leftBehind(record, true) : std::nullopt;
    const TableDef& ownTable = tableByKey(*m_app, record.table);
    std::vector<Reference> refs = references(record);
    std::vector<Reference> blocking;
    for (const Reference& ref : refs)
        if (!parentFieldOf(*ref.table, ownTable)) blocking.push_back(ref);
    if (!blocking.empty()) {
        std::string what = tableNoun(blocking.front().table->singularLabel);
        throw UserError(translate(
            "This record is used by {n} other records ({what} {name}). Delete or change those first.",
            {{"n", std::to_string(blocking.size())}, {"what", what}, {"name", recordTitle(blocking.front().record)}}));
    }
    std::vector<std::pair<std::string, std::string>> children;
    for (const Reference& ref : refs)
        children.emplace_back(ref.table->key, ref.record->id);
    Change change = begin();
    for (const auto& [table, id] : children)
        change.remove(table, id);
    change.remove(record.table, record.id);
    if (behind)
        for (const auto& [other, id] : behind->records)
            change.remove(other, id);
    change.commit();
}

void AppController::saveSettings(RecordMap settings) {
    Change change = begin();
    change.setSettings(std::move(settings));
    change.commit();
}

namespace {

// Passes the loader's inserts on and keeps what they stored.
class CollectingInserter : public RecordInserter {
public:
    explicit CollectingInserter(RecordInserter& to)
        : m_to(to) {}
    const RecordStore& store() const override { return m_to.store(); }
    Record insert(std::string_view table, RecordMap values, bool numbered) override {
        Record record = m_to.insert(table, std::move(values), numbered);
        added.push_back(record);
        return record;
    }
    std::vector<Record> added;

private:
    RecordInserter& m_to;
};

} // namespace

std::vector<Record> AppController::addSampleData() {
    Change change = begin();
    CollectingInserter inserter(change);
    if (m_app->loadSampleData) m_app->loadSampleData(inserter);
    for (const TableDef& table : m_app->tables)
        m_store->markDirty(table.key);
    change.commit();
    return std::move(inserter.added);
}

void AppController::replaceStore(std::unique_ptr<RecordStore> store) {
    m_checker.reset(); // it looked at the old store
    if (m_changeDepth > 0 && !m_storeBefore) {
        // Keep the old store until the change ends: a rollback puts it back.
        m_storeBefore = std::move(m_store);
        m_store = std::move(store);
        return;
    }
    m_store = std::move(store);
}

StoreAdapter& AppController::syncStore() {
    return *m_syncStore;
}

SyncEngine* AppController::syncEngine() {
    return m_syncCoordinator.engine();
}

bool AppController::isSyncOn() {
    return m_syncCoordinator.isSyncOn();
}

// Any error other than a SyncError is passed on after the flags are cleared: thrown from here
// when the run happens on this thread, otherwise from the UI thread's dispatched call.
void AppController::syncNow() {
    m_syncCoordinator.syncNow();
}

void AppController::turnSyncOn(const SyncEnableArgs& args) {
    m_syncCoordinator.turnSyncOn(args);
}

void AppController::turnSyncOff() {
    m_syncCoordinator.turnSyncOff();
}

std::optional<RecordMap> AppController::askForValues(ScreenContext* screen, const std::string& title,
                                                     const std::vector<FieldDef>& fields,
                                                     const std::string& submitLabel, const RecordMap& initial) {
    if (!m_askForValues) return std::nullopt;
    return m_askForValues(screen, *this, title, fields, submitLabel, initial);
}

} // namespace tallivant
