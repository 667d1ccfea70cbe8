#include "sync_coordinator.h"

#include "errors.h"

#include <atomic>

namespace tallivant {

namespace {

// Thrown into the engine when the coordinator went away during a run: nobody is left to take the
// run's result, and the store may be gone.
struct RunAbandoned : std::exception {
    const char* what() const noexcept override { return "sync run abandoned"; }
};

} // namespace

// What a task on the worker needs after the coordinator may be gone: the engine with the folder it
// keeps its state in, and whether the coordinator still lives. `alive` is cleared on the UI thread
// and checked there before anything touches the coordinator or the store; the worker reads it
// too, but only to give up early.
struct SyncCoordinator::Shared {
    explicit Shared(DocumentFolder f)
        : folder(std::move(f)) {}
    DocumentFolder folder;
    std::unique_ptr<SyncEngine> engine;
    std::atomic<bool> alive{true};
};

// The store as the engine sees it on the worker: each call is carried to the UI thread and waited
// for.
class SyncCoordinator::UiStore : public StoreAdapter {
public:
    UiStore(SyncCoordinator& owner, const Shared& shared, Dispatcher& dispatcher, StoreAdapter* store)
        : m_owner(owner)
        , m_shared(shared)
        , m_dispatcher(dispatcher)
        , m_store(store) {}

    std::vector<std::pair<std::string, std::string>> snapshot() override {
        std::vector<std::pair<std::string, std::string>> out;
        onUiThread([&](StoreAdapter& store) { out = store.snapshot(); });
        return out;
    }
    void applyRemote(const std::string& key, const std::optional<std::string>& text) override {
        onUiThread([&](StoreAdapter& store) { store.applyRemote(key, text); });
        ++m_applied;
    }
    Settled settleArrived(const std::vector<std::string>& arrived) override {
        Settled out;
        onUiThread([&](StoreAdapter& store) { out = store.settleArrived(arrived); });
        if (!out.changed.empty()) ++m_applied; // the store changed: what it changed must be written
        return out;
    }
    // How many documents reached the store, whatever became of the run afterwards.
    int applied() const { return m_applied; }
    // Reached only while the coordinator lives (checked on the UI thread), so its flag and hooks
    // are safe to use there.
    void persistApplied() override {
        onUiThread([&](StoreAdapter&) {
            m_owner.m_applyingRemote = true;
            try {
                m_owner.m_hooks.persist();
            } catch (...) {
                m_owner.m_applyingRemote = false;
                throw;
            }
            m_owner.m_applyingRemote = false;
        });
    }

private:
    SyncCoordinator& m_owner;
    const Shared& m_shared;
    Dispatcher& m_dispatcher;
    StoreAdapter* m_store;
    int m_applied = 0;

    template <class F> void onUiThread(F&& use) {
        if (!m_shared.alive) throw RunAbandoned();
        std::exception_ptr error;
        bool ran = false;
        m_dispatcher.runAndWait([&] {
            ran = true;
            // Checked again here, where it cannot change underneath: the coordinator and the store
            // may have gone while this call waited for the UI thread.
            if (!m_shared.alive) {
                error = std::make_exception_ptr(RunAbandoned());
                return;
            }
            // A dispatcher need not carry an exception back to the waiting thread, so it travels
            // by hand.
            try {
                use(*m_store);
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error) std::rethrow_exception(error);
        // The UI thread dropped the call (Qt does so when the object it was queued for goes away):
        // nothing was read or applied, and an empty result must not stand for the store's.
        if (!ran) throw RunAbandoned();
    }
};

SyncCoordinator::SyncCoordinator(DocumentFolder folder, EngineFactory factory, Scheduler& scheduler,
                                 Dispatcher& dispatcher, Executor& executor, Hooks hooks)
    : m_shared(std::make_shared<Shared>(std::move(folder)))
    , m_factory(std::move(factory))
    , m_scheduler(scheduler)
    , m_dispatcher(dispatcher)
    , m_executor(executor)
    , m_hooks(std::move(hooks)) {}

SyncCoordinator::~SyncCoordinator() {
    m_shared->alive = false;
    cancel(m_periodicTimer);
    cancel(m_debounceTimer);
}

void SyncCoordinator::cancel(std::optional<Scheduler::TimerId>& timer) {
    if (timer) m_scheduler.cancel(*timer);
    timer.reset();
}

SyncEngine* SyncCoordinator::engine() {
    if (!m_shared->engine && m_factory) m_shared->engine = m_factory(m_shared->folder);
    return m_shared->engine.get();
}

bool SyncCoordinator::isSyncOn() {
    if (m_resetWaiting) return false;
    if (!busy()) {
        SyncEngine* e = engine();
        m_on = e && e->isOn();
    }
    return m_on;
}

void SyncCoordinator::start() {
    SyncEngine* e = engine();
    if (!e) return;
    e->loadState();
    if (isSyncOn()) {
        startPeriodicTimer();
        syncNow();
    }
}

void SyncCoordinator::startPeriodicTimer() {
    cancel(m_periodicTimer);
    m_periodicTimer = m_scheduler.startRepeating(kPeriodicSync, [this] { syncNow(); });
}

void SyncCoordinator::localChange() {
    // What a run itself brought in is already on the service; writing it must not plan another run.
    if (m_applyingRemote || !isSyncOn()) return;
    cancel(m_debounceTimer);
    m_debounceTimer = m_scheduler.startOnce(kDebounceSync, [this] {
        m_debounceTimer.reset();
        syncNow();
    });
}

void SyncCoordinator::syncNow() {
    startRun();
}

bool SyncCoordinator::startRun() {
    if (busy() || !isSyncOn()) return false;
    m_syncing = true;
    m_hooks.notify();
    m_executor.run([this, shared = m_shared, dispatcher = &m_dispatcher, store = m_hooks.store] {
        if (!shared->alive) return;
        RunOutcome outcome;
        UiStore adapter(*this, *shared, *dispatcher, store);
        try {
            shared->engine->run(adapter);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        // Counted by what reached the store, not by what the run returned: a run that applied
        // documents and then failed (a push refused, the connection cut) has already moved its
        // shadow and cursor past them, so they must be written or they are lost.
        outcome.applied = adapter.applied();
        if (!shared->alive) return; // only a shortcut: the UI thread checks again
        // Moved, so that the error's last owner is the UI thread, which reads it.
        dispatcher->post([this, shared, outcome = std::move(outcome)] {
            if (shared->alive) finishRun(outcome);
        });
    });
    return true;
}

void SyncCoordinator::finishRun(const RunOutcome& outcome) {
    std::exception_ptr unexpected;
    try {
        if (outcome.applied > 0) {
            m_applyingRemote = true;
            m_hooks.persist();
        }
    } catch (...) {
        unexpected = std::current_exception();
    }
    try {
        if (outcome.error) std::rethrow_exception(outcome.error);
        if (!unexpected) m_lastSyncError.reset();
    } catch (const SyncError& e) {
        // The engine keeps the message for the sync screen; the run just ends.
        m_lastSyncError = e.what();
    } catch (...) {
        unexpected = std::current_exception();
    }
    if (unexpected)
        if (SyncEngine* e = engine()) e->recordUnexpectedFailure();
    m_applyingRemote = false;
    m_syncing = false;
    settle(unexpected);
}

void SyncCoordinator::turnSyncOn(const SyncEnableArgs& args) {
    if (!engine()) throw SyncError("Sync is not available in this build.");
    if (busy()) {
        m_enableWaiting = args; // the latest wish wins
        return;
    }
    startEnable(args);
}

void SyncCoordinator::startEnable(const SyncEnableArgs& args) {
    m_enabling = true;
    m_hooks.notify();
    // Enabling talks to the service and derives keys: worker work, like a run.
    m_executor.run([this, shared = m_shared, dispatcher = &m_dispatcher, args] {
        if (!shared->alive) return;
        std::exception_ptr error;
        try {
            shared->engine->enable(args);
        } catch (...) {
            error = std::current_exception();
        }
        if (!shared->alive) return;
        dispatcher->post([this, shared, error = std::move(error)] {
            if (shared->alive) finishEnable(error);
        });
    });
}

void SyncCoordinator::finishEnable(std::exception_ptr error) {
    m_enabling = false;
    if (error) {
        std::exception_ptr unexpected;
        try {
            std::rethrow_exception(error);
        } catch (const SyncError& e) {
            m_lastSyncError = e.what();
        } catch (...) {
            unexpected = error;
        }
        settle(unexpected);
        return;
    }
    m_lastSyncError.reset();
    if (!m_resetWaiting) { // not turned off again meanwhile
        startPeriodicTimer();
        if (startRun()) return; // the run settles when it ends
    }
    settle(nullptr);
}

void SyncCoordinator::turnSyncOff() {
    cancel(m_periodicTimer);
    cancel(m_debounceTimer);
    m_enableWaiting.reset();
    if (busy()) {
        // The engine is the worker's until it is done; isSyncOn() already says off.
        m_resetWaiting = true;
        m_hooks.notify();
        return;
    }
    resetEngine();
}

void SyncCoordinator::resetEngine() {
    if (SyncEngine* e = engine()) e->reset();
    m_lastSyncError.reset();
    m_hooks.notify();
}

void SyncCoordinator::whenIdle(std::function<void()> fn) {
    if (busy())
        m_idleWaiters.push_back(std::move(fn));
    else
        fn();
}

// The worker has let go of the engine: tell the listeners, then do what waited for it, turning
// off before turning on as the user asked them in that order. An unexpected error goes last, so
// that passing it on cannot leave anything undone.
void SyncCoordinator::settle(std::exception_ptr unexpected) {
    m_hooks.notify();
    if (!busy() && m_resetWaiting) {
        m_resetWaiting = false;
        // Called from the UI thread's queue, where nothing may be thrown: a turning off that
        // failed is passed on like any other failure.
        try {
            resetEngine();
        } catch (...) {
            if (!unexpected) unexpected = std::current_exception();
        }
    }
    if (!busy() && m_enableWaiting) {
        SyncEnableArgs args = std::move(*m_enableWaiting);
        m_enableWaiting.reset();
        startEnable(args);
    }
    while (!busy() && !m_idleWaiters.empty()) {
        std::function<void()> fn = std::move(m_idleWaiters.front());
        m_idleWaiters.pop_front();
        fn();
    }
    if (!unexpected) return;
    if (m_hooks.unexpectedError)
        m_hooks.unexpectedError(unexpected);
    else
        std::rethrow_exception(unexpected);
}

} // namespace tallivant
