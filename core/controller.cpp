#include "controller.h"

#include "errors.h"
#include "translate.h"

#include <algorithm>
#include <cctype>

namespace tallivant {

// The store as the sync engine sees it. The coordinator calls it on the UI thread only; it looks
// the store up on every call because loading and restoring replace it.
class AppController::Adapter : public StoreAdapter {
public:
    explicit Adapter(AppController& c)
        : m_c(c) {}
    std::vector<std::pair<std::string, std::string>> snapshot() override { return m_c.store().snapshot(); }
    void applyRemote(const std::string& key, const std::optional<std::string>& text) override {
        m_c.store().applyRemote(key, text);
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
                                               [](std::exception_ptr e) { std::rethrow_exception(e); }}) {}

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

std::size_t AppController::addListener(std::function<void()> listener) {
    m_listeners.emplace_back(++m_nextListener, std::move(listener));
    return m_nextListener;
}

void AppController::removeListener(std::size_t id) {
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(), [&](auto& l) { return l.first == id; }),
                      m_listeners.end());
}

void AppController::notify() {
    auto listeners = m_listeners; // a listener may remove itself
    for (auto& l : listeners)
        l.second();
}

void AppController::start() {
    m_folder.removeStaleTemporaries();
    loadAll();
    if (SyncEngine* engine = syncEngine()) {
        engine->loadState();
        if (engine->isOn()) {
            startPeriodicTimer();
            syncNow();
        }
    }
}

void AppController::loadAll() {
    auto store = std::make_unique<RecordStore>(*m_app, *m_services.clock);
    if (auto settings = m_folder.readJson("settings.json"); settings && settings->isObject())
        store->setSettings(toRecordMap(std::move(settings->object())));
    if (auto counters = m_folder.readJson("counters.json"); counters && counters->isObject()) {
        // A counter that is not a number is skipped on its own; the others still load.
        for (const auto& [key, value] : counters->object())
            if (value.isNumber()) store->setCounter(key, counterValue(value));
    }
    for (const TableDef& table : m_app->tables) {
        auto text = m_folder.readText(table.key + ".json");
        if (!text || text->empty()) continue;
        std::vector<Record> records;
        records.reserve(text->size() / 128);
        bool valid = parseRecordArray(*text, [&](Value* id, RecordMap&& values) {
            // A record without an id is kept under "null", the text of a missing value.
            records.push_back(Record{table.key, id && !isNone(*id) ? valueText(*id) : "null", std::move(values)});
        });
        if (!valid) continue; // not JSON or not an array: the table starts empty
        store->reserveTable(table.key, records.size());
        for (Record& r : records)
            store->put(std::move(r));
    }
    store->takeDirty(); // what was just read needs no writing
    m_store = std::move(store);
    m_loaded = true;
    notify();
}

void AppController::writeDocument(const std::string& name) {
    const RecordStore& s = *m_store;
    std::string text;
    if (name == "_counters") {
        m_folder.writeText("counters.json", encodeCounters(s.counters()));
    } else if (name == "_settings") {
        m_folder.writeText("settings.json", encodeObject(s.settings()));
    } else {
        const RecordTable& table = s.table(name);
        text.reserve(table.size() * 160 + 2);
        appendTableArray(text, table);
        m_folder.writeText(name + ".json", text);
    }
}

void AppController::persist() {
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
    if (!dirty.empty()) m_syncCoordinator.localChange();
    notify();
    if (firstError) std::rethrow_exception(firstError);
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

Record AppController::saveRecord(Record& record) {
    const TableDef& table = tableByKey(*m_app, record.table);
    if (isNew(record) && table.numberPrefix && record.text("number").empty())
        record.values.set("number", m_store->nextNumber(table.key));
    for (const FieldDef& field : table.fields) {
        if (!field.required) continue;
        if (trim(record.text(field.key)).empty())
            throw UserError(translate("{field} is required.", {{"field", translate(field.label)}}));
    }
    if (table.validate) {
        if (auto message = table.validate(record, *m_store)) throw UserError(translate(*message));
    }
    m_store->put(record);
    persist();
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

void AppController::deleteRecord(const Record& target) {
    const Record record = target; // the caller's reference may point into the store
    const TableDef& ownTable = tableByKey(*m_app, record.table);
    std::vector<Reference> refs = references(record);
    std::vector<Reference> blocking;
    for (const Reference& ref : refs)
        if (!parentFieldOf(*ref.table, ownTable)) blocking.push_back(ref);
    if (!blocking.empty()) {
        std::string what = translate(blocking.front().table->singularLabel);
        for (char& c : what)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        throw UserError(translate(
            "This record is used by {n} other records ({what} {name}). Delete or change those first.",
            {{"n", std::to_string(blocking.size())}, {"what", what}, {"name", recordTitle(blocking.front().record)}}));
    }
    std::vector<std::pair<std::string, std::string>> children;
    for (const Reference& ref : refs)
        children.emplace_back(ref.table->key, ref.record->id);
    for (const auto& [table, id] : children)
        m_store->remove(table, id);
    m_store->remove(record.table, record.id);
    persist();
}

void AppController::saveSettings(RecordMap settings) {
    m_store->setSettings(std::move(settings));
    persist();
}

void AppController::addSampleData() {
    if (m_app->loadSampleData) m_app->loadSampleData(*m_store);
    for (const TableDef& table : m_app->tables)
        m_store->markDirty(table.key);
    persist();
}

void AppController::replaceStore(std::unique_ptr<RecordStore> store) {
    m_store = std::move(store);
}

SyncEngine* AppController::syncEngine() {
    return m_syncCoordinator.engine();
}

bool AppController::isSyncOn() {
    return m_syncCoordinator.isSyncOn();
}

void AppController::startPeriodicTimer() {
    m_syncCoordinator.startPeriodicTimer();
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

namespace {
AskForValues& askHook() {
    static AskForValues hook;
    return hook;
}
} // namespace

void setAskForValues(AskForValues hook) {
    askHook() = std::move(hook);
}

std::optional<RecordMap> askForValues(ScreenContext* screen, AppController& controller, const std::string& title,
                                      const std::vector<FieldDef>& fields, const std::string& submitLabel,
                                      const RecordMap& initial) {
    if (!askHook()) return std::nullopt;
    return askHook()(screen, controller, title, fields, submitLabel, initial);
}

} // namespace tallivant
