#pragma once

#include "clock.h"
#include "document_folder.h"
#include "format.h"
#include "record_store.h"
#include "scheduler.h"
#include "sync_coordinator.h"
#include "sync_engine.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tallivant {

struct Reference {
    const TableDef* table;
    const Record* record;
};

// The one app-wide state object: the declaration, the store and its folder, and the sync timers.
// Every change goes through it and ends with persist(), which writes the changed documents,
// schedules a sync and notifies the listeners.
class AppController {
public:
    using SyncEngineFactory = std::function<std::unique_ptr<SyncEngine>(DocumentFolder&)>;
    static constexpr std::chrono::milliseconds kPeriodicSync = SyncCoordinator::kPeriodicSync;
    static constexpr std::chrono::milliseconds kDebounceSync = SyncCoordinator::kDebounceSync;

    struct Services {
        const Clock* clock = &systemClock();
        Scheduler* scheduler = nullptr;      // none: timers never fire
        Dispatcher* dispatcher = nullptr;    // none: work runs on the caller's thread
        Executor* executor = nullptr;        // none: sync runs on the caller's thread; else needs a dispatcher
        SyncEngineFactory syncEngineFactory; // none: sync is off
    };

    AppController(const AppDefinition& app, DocumentFolder folder);
    AppController(const AppDefinition& app, DocumentFolder folder, Services services);
    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    const AppDefinition& definition() const { return *m_app; }
    DocumentFolder& folder() { return m_folder; }
    RecordStore& store() { return *m_store; }
    const RecordStore& store() const { return *m_store; }
    const Clock& clock() const { return *m_services.clock; }
    bool loaded() const { return m_loaded; }
    bool syncing() const { return m_syncCoordinator.syncing(); }
    bool applyingRemote() const { return m_syncCoordinator.applyingRemote(); }
    SyncCoordinator& syncCoordinator() { return m_syncCoordinator; }

    // Listeners are called in registration order on every change.
    std::size_t addListener(std::function<void()> listener);
    void removeListener(std::size_t id);
    void notify();

    void start();
    void loadAll();
    void persist();

    Record newRecord(std::string_view table, const RecordMap& initial = {}) const;
    bool isNew(const Record& record) const;
    // Numbers (when new), checks required fields and the table's own rule, stores and persists.
    // A refusal throws UserError; `record` keeps a number drawn before the refusal.
    Record saveRecord(Record& record);
    std::vector<Reference> references(const Record& record) const;
    // Refuses while records outside the record's own children refer to it; otherwise deletes the
    // children with it.
    void deleteRecord(const Record& record);
    void saveSettings(RecordMap settings);
    MoneyFormat moneyFormat() const { return tallivant::moneyFormat(*m_store); }
    std::string recordTitle(const Record* record) const { return tallivant::recordTitle(*m_store, record); }
    std::string displayValue(const Record& record, std::string_view key) const {
        return tallivant::displayValue(*m_store, record, key);
    }
    std::string formatValue(const Cell& value, bool money) const {
        return tallivant::formatValue(value, money, moneyFormat());
    }
    void addSampleData();
    // Swaps in a completely built store (restore); the caller persists.
    void replaceStore(std::unique_ptr<RecordStore> store);

    bool isSyncOn();
    void syncNow();
    void turnSyncOn(const SyncEnableArgs& args);
    void turnSyncOff();
    // The engine, created on first use; nullptr when this build has none.
    SyncEngine* syncEngine();

private:
    class Adapter;

    const AppDefinition* m_app;
    DocumentFolder m_folder;
    Services m_services;
    NullScheduler m_nullScheduler;
    InlineDispatcher m_inlineDispatcher;
    InlineExecutor m_inlineExecutor;
    std::unique_ptr<RecordStore> m_store;
    bool m_loaded = false;
    std::unique_ptr<Adapter> m_syncStore;
    SyncCoordinator m_syncCoordinator;
    std::vector<std::pair<std::size_t, std::function<void()>>> m_listeners;
    std::size_t m_nextListener = 0;

    Scheduler& scheduler();
    Dispatcher& dispatcher();
    Executor& executor();
    void startPeriodicTimer();
    void writeDocument(const std::string& name);
};

// The form-prompt hook: shows a form over `fields` and gives the entered values, or nothing when
// the user leaves without saving. Record actions ask for input through it.
using AskForValues = std::function<std::optional<RecordMap>(
    ScreenContext* screen, AppController& controller, const std::string& title, const std::vector<FieldDef>& fields,
    const std::string& submitLabel, const RecordMap& initial)>;
void setAskForValues(AskForValues hook);
std::optional<RecordMap> askForValues(ScreenContext* screen, AppController& controller, const std::string& title,
                                      const std::vector<FieldDef>& fields, const std::string& submitLabel = "Save",
                                      const RecordMap& initial = {});

} // namespace tallivant
