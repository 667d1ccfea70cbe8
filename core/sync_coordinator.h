#pragma once

#include "document_folder.h"
#include "executor.h"
#include "scheduler.h"
#include "sync_engine.h"

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tallivant {

// Runs the sync engine on a worker while its timers and flags stay on the UI thread.
//
// Every public function is for the UI thread. The engine is used by one thread at a time: by the
// worker while a run or turning on is in flight (busy()), otherwise by the UI thread. The store is
// reached only on the UI thread: the engine's store calls travel there through the dispatcher and
// the worker waits for them. Turning sync on or off while the worker has the engine waits for it
// to finish, so a run never writes its results into a state that was replaced meanwhile.
class SyncCoordinator {
public:
    using EngineFactory = std::function<std::unique_ptr<SyncEngine>(DocumentFolder&)>;
    static constexpr std::chrono::milliseconds kPeriodicSync{10 * 60 * 1000};
    static constexpr std::chrono::milliseconds kDebounceSync{8 * 1000};

    struct Hooks {
        StoreAdapter* store = nullptr; // the store itself; called on the UI thread only
        std::function<void()> persist; // writes what a run applied
        std::function<void()> notify;
        // A run or turning on failed with something other than a SyncError; called last, after
        // the flags are cleared and the listeners told.
        std::function<void(std::exception_ptr)> unexpectedError;
    };

    // The scheduler, dispatcher and executor must outlive every task this coordinator hands to the
    // worker, which may finish after the coordinator is gone. `folder` is the engine's own copy,
    // kept for as long as the engine lives.
    SyncCoordinator(DocumentFolder folder, EngineFactory factory, Scheduler& scheduler, Dispatcher& dispatcher,
                    Executor& executor, Hooks hooks);
    // Safe while a run is in flight: the timers stop, and what the worker still does ends without
    // touching the store or this object.
    ~SyncCoordinator();
    SyncCoordinator(const SyncCoordinator&) = delete;
    SyncCoordinator& operator=(const SyncCoordinator&) = delete;

    // The engine, created on first use; nullptr when this build has none. Use it only while
    // busy() is false.
    SyncEngine* engine();
    // What the engine said when it was last free; false at once after turnSyncOff.
    bool isSyncOn();
    bool syncing() const { return m_syncing; }
    bool applyingRemote() const { return m_applyingRemote; }
    // The worker has the engine: a run or turning on is in flight.
    bool busy() const { return m_syncing || m_enabling; }
    // The SyncError message that the last turning on or run ended with; nothing after one that
    // completed.
    const std::optional<std::string>& lastSyncError() const { return m_lastSyncError; }

    // The sync part of starting: load the engine's state and, when sync is on, run once and start
    // the periodic timer.
    void start();
    // One run on the worker; returns at once. Does nothing while the worker has the engine or
    // sync is off.
    void syncNow();
    // Enables sync on the worker, then starts the periodic timer and one run. Throws SyncError at
    // once when this build has no engine; later failures end up in lastSyncError().
    void turnSyncOn(const SyncEnableArgs& args);
    // Stops both timers and resets the engine, once the worker has finished with it.
    void turnSyncOff();
    // Something local was written: plan a run 8 seconds after the last such change.
    void localChange();
    void startPeriodicTimer();
    // Calls `fn` on the UI thread once the worker has finished with the engine, including what
    // waited for it (a run that turning on started): at once when it is free.
    void whenIdle(std::function<void()> fn);

private:
    struct Shared;
    class UiStore;
    struct RunOutcome {
        int applied = 0;
        std::exception_ptr error;
    };

    std::shared_ptr<Shared> m_shared; // the worker keeps it alive until its task ends
    EngineFactory m_factory;
    Scheduler& m_scheduler;
    Dispatcher& m_dispatcher;
    Executor& m_executor;
    Hooks m_hooks;
    std::optional<Scheduler::TimerId> m_periodicTimer;
    std::optional<Scheduler::TimerId> m_debounceTimer;
    bool m_syncing = false;
    bool m_applyingRemote = false;
    bool m_enabling = false;
    bool m_on = false; // isOn() as the engine last said while free
    bool m_resetWaiting = false;
    std::optional<SyncEnableArgs> m_enableWaiting;
    std::optional<std::string> m_lastSyncError;
    std::deque<std::function<void()>> m_idleWaiters;

    bool startRun();
    void startEnable(const SyncEnableArgs& args);
    void finishRun(const RunOutcome& outcome);
    void finishEnable(std::exception_ptr error);
    void settle(std::exception_ptr unexpected);
    void resetEngine();
    void cancel(std::optional<Scheduler::TimerId>& timer);
};

} // namespace tallivant
