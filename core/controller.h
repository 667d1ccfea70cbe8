#pragma once

#include "clock.h"
#include "document_folder.h"
#include "format.h"
#include "record_check.h"
#include "record_store.h"
#include "scheduler.h"
#include "sync_coordinator.h"
#include "sync_engine.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tallivant {

struct Reference {
    const TableDef* table;
    const Record* record;
};

// A document found at start that exists but cannot be read.
struct UnreadableDocument {
    std::string file;                  // its file name in the data folder
    std::string problem;               // why it cannot be read, in a few words, in English
    std::optional<std::string> keptAs; // the file name its bytes were moved to; none when they could not be
    // Its records did load; only entries that are not records, or records replaced by a later one
    // of the same id, were passed over, and keptAs names a copy of the whole file (the next save
    // writes the loaded records alone).
    bool partly = false;
    // The problem as an English text with placeholders, and their values: what a screen translates.
    std::string problemText = {};
    TextValues problemValues = {};
    // Not unreadable at all: a change to it was cut off before it was complete (the process was
    // killed or the machine went down), and the document was left as it was before that change.
    bool undone = false;
};

// The one app-wide state object: the declaration, the store and its folder, and the sync timers.
// Every change goes through it and ends with persist(), which writes the changed documents,
// schedules a sync and notifies the listeners.
// The form-prompt hook: shows a form over `fields` and gives the entered values, or nothing when
// the user leaves without saving. Record actions ask for input through it.
using AskForValues = std::function<std::optional<RecordMap>(
    ScreenContext* screen, AppController& controller, const std::string& title, const std::vector<FieldDef>& fields,
    const std::string& submitLabel, const RecordMap& initial)>;

// Unsubscribes its listener when destroyed.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel)
        : m_cancel(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept
        : m_cancel(std::exchange(other.m_cancel, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        reset();
        m_cancel = std::exchange(other.m_cancel, nullptr);
        return *this;
    }
    ~Subscription() { reset(); }
    void reset() {
        if (m_cancel) std::exchange(m_cancel, nullptr)();
    }

private:
    std::function<void()> m_cancel;
};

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
        // A run or turning on ended in an error that is not a SyncError; called on the UI thread
        // once the flags are cleared. None: the error is thrown on, which suits tools without an
        // event loop (an exception must never cross Qt's).
        std::function<void(std::exception_ptr)> syncFailed;
    };

    AppController(const AppDefinition& app, DocumentFolder folder);
    AppController(const AppDefinition& app, DocumentFolder folder, Services services);
    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    const AppDefinition& definition() const { return *m_app; }
    DocumentFolder& folder() { return m_folder; }
    // Read only: records change only through a Change, which checks what a person writes.
    const RecordStore& store() const { return *m_store; }
    const Clock& clock() const { return *m_services.clock; }
    bool loaded() const { return m_loaded; }
    bool syncing() const { return m_syncCoordinator.syncing(); }
    bool applyingRemote() const { return m_syncCoordinator.applyingRemote(); }
    SyncCoordinator& syncCoordinator() { return m_syncCoordinator; }
    // The store as a sync engine sees it, called straight (so on the UI thread only): for tools
    // that drive an engine of their own.
    StoreAdapter& syncStore();

    // One all-or-nothing change to the data: the store is rolled back unless commit() completes.
    // commit() writes every document the change touched (all temporary files first, then the
    // renames), bumps the revision, schedules a sync and notifies, once. Changes nest: an inner
    // commit only hands its part to the outer change.
    //
    // A change is also the only way to write records. Every record put or inserted through it
    // passes checkRecord first; a refusal throws UserError and leaves the store as it was.
    class Change : public RecordInserter {
    public:
        Change(Change&& other) noexcept;
        Change& operator=(Change&&) = delete;
        ~Change() override;
        void commit();

        const RecordStore& store() const override;
        // Stores the record under its id (replacing one in place), choice values as their options.
        Record put(Record record);
        Record insert(std::string_view table, RecordMap values, bool numbered = false) override;
        // As put, but a refusal is handed back instead of thrown, and with `numbered` the record
        // draws its number only once it passes (an import, which must not use numbers up).
        CheckResult tryPut(Record& record, const CheckOptions& options = {}, bool numbered = false);
        void remove(std::string_view table, std::string_view id);
        // Replaces the settings document.
        void setSettings(RecordMap settings);

    private:
        friend class AppController;
        explicit Change(AppController& controller);
        AppController* m_c;
        RecordStore* m_store = nullptr;
        std::size_t m_mark = 0;
        bool m_outer = false;
        bool m_open = true;
    };
    [[nodiscard]] Change begin();
    bool inChange() const { return m_changeDepth > 0; }
    // Grows once per committed change (and at load); screens rebuild when it moves.
    std::uint64_t revision() const { return m_revision; }

    // Listeners are called in registration order on every change, for as long as the returned
    // subscription lives.
    [[nodiscard]] Subscription addListener(std::function<void()> listener);
    void notify();

    // The form prompt (the window's record form; the tool answers from its command line). Kept here,
    // not in a global, so that nothing on another thread can reach or race it.
    void setAskForValues(AskForValues hook) { m_askForValues = std::move(hook); }
    // Nothing when no form can be shown or the user leaves it without saving.
    std::optional<RecordMap> askForValues(ScreenContext* screen, const std::string& title,
                                          const std::vector<FieldDef>& fields, const std::string& submitLabel = "Save",
                                          const RecordMap& initial = {});

    // The interface language's lookup (English until one is installed). Every text this controller
    // shows or throws goes through it; printed documents, CSV files and backups use English.
    void setTranslator(Translator translator) { m_translator = std::move(translator); }
    const Translator& translator() const { return m_translator; }
    std::string translate(std::string_view text, const TextValues& values = {}) const {
        return m_translator(text, values);
    }
    std::string tableNoun(std::string_view label) const { return m_translator.noun(label); }

    // The start of a process that may write: removes stale temporary files when it holds the
    // folder's lock, loads everything, moving unreadable documents aside, and starts sync.
    void start();
    // The start of a process that only reads: loads the given tables (all when none are named)
    // and the settings, changes nothing on disk, and refuses every write.
    void startReadOnly(const std::optional<std::vector<std::string>>& tables = std::nullopt);
    void loadAll();
    // Writes every dirty document one by one; a failed one stays dirty for the next try. Changes
    // use begin()/commit() instead; this remains for writing what a sync run applied.
    void persist();
    // Documents found unreadable by the last load, for a notice.
    const std::vector<UnreadableDocument>& unreadableDocuments() const { return m_unreadable; }
    bool readOnly() const { return m_readOnly; }

    Record newRecord(std::string_view table, const RecordMap& initial = {}) const;
    bool isNew(const Record& record) const;
    // Numbers (when new), checks required fields and the table's own rule, stores and persists.
    // A refusal throws UserError; `record` keeps a number drawn before the refusal.
    // With `removeLeftBehind`, what the table's leftBehind names goes in the same change.
    Record saveRecord(Record& record, bool removeLeftBehind = false);
    // What saving (or with `deleting`, deleting) the record would leave behind, or nothing.
    std::optional<LeftBehind> leftBehind(const Record& record, bool deleting) const;
    std::vector<Reference> references(const Record& record) const;
    // Refuses while records outside the record's own children refer to it; otherwise deletes the
    // children with it.
    void deleteRecord(const Record& record, bool removeLeftBehind = false);
    void saveSettings(RecordMap settings);
    MoneyFormat moneyFormat() const { return tallivant::moneyFormat(*m_store); }
    // Display texts in the interface language.
    std::string recordTitle(const Record* record) const {
        return tallivant::recordTitle(*m_store, record, m_translator);
    }
    std::string displayValue(const Record& record, std::string_view key) const {
        return tallivant::displayValue(*m_store, record, key, m_translator);
    }
    std::string formatValue(const Cell& value, bool money) const {
        return tallivant::formatValue(value, money, moneyFormat(), m_translator);
    }
    // Runs the declaration's sample-data loader in one change; gives the records it added, as
    // stored, so that they can be taken out again.
    std::vector<Record> addSampleData();
    // Swaps in a completely built store (restore). Inside a change, a rollback swaps the old one
    // back; outside one, the caller persists.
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
    bool m_readOnly = false;
    std::vector<UnreadableDocument> m_unreadable;
    int m_changeDepth = 0;
    std::vector<std::string> m_dirtyBefore;     // the dirty set when the outer change began
    std::unique_ptr<RecordStore> m_storeBefore; // the store a change replaced, until it ends
    std::unique_ptr<RecordChecker> m_checker;   // for the open change's store, made when first needed
    std::uint64_t m_revision = 0;
    std::unique_ptr<Adapter> m_syncStore;
    SyncCoordinator m_syncCoordinator;
    using Listeners = std::vector<std::pair<std::size_t, std::function<void()>>>;
    // Shared so that a subscription that outlives the controller finds nothing to remove.
    std::shared_ptr<Listeners> m_listeners = std::make_shared<Listeners>();
    AskForValues m_askForValues;
    Translator m_translator;
    std::size_t m_nextListener = 0;

    Scheduler& scheduler();
    Dispatcher& dispatcher();
    Executor& executor();
    void load(const std::optional<std::vector<std::string>>& tables);
    // Notes a table document that loads but holds more than gets written back: entries that are
    // not records, and records replaced by a later one of the same id. True when a copy was kept.
    bool noteSkipped(const std::string& document, std::size_t skipped, std::size_t repeatedIds);
    void noteUnreadable(const std::string& document, const std::string& problem);
    // Notes the documents whose cut-off change was undone at start.
    void noteUndone(const std::vector<std::string>& documents);
    // The current text of a document (a table, "_settings" or "_counters"), made piece by piece.
    // Past the size limit it stops with a UserError that names the table.
    ContentWriter documentContent(const std::string& name) const;
    void writeDocument(const std::string& name);
    void writeChange();
    void restoreDocuments(const std::vector<PartialWriteError::Replaced>& documents);
    void rollbackChange(Change& change);
    RecordChecker& checker();
    void endChange(Change& change);
};

} // namespace tallivant
