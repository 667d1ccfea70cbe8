/*
 * Checks when the controller starts sync runs, which timers it keeps, and what is left after a run
 * ends, fails or is cut off. A scripted engine stands in for the real one: the controller gets it
 * from a factory, and everything it is asked to do lands in a SyncScript that the test reads and
 * changes as it goes. Time moves only when a test advances the manual scheduler. The first tests
 * run the engine on the calling thread. The later ones queue it for a Worker, and its store calls
 * then come back through the dispatcher, which the test thread has to serve.
 */
#include "core/controller.h"
#include "core/errors.h"
#include "support/ledger_app.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"
#include "support/worker_fakes.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace tallivant {
namespace {

using namespace std::chrono_literals;
using test::Gate;
using test::ManualScheduler;
using test::QueuedExecutor;
using test::QueueDispatcher;
using test::TempDir;
using test::Worker;

// What the fake engine was asked to do, and what it does when it runs.
struct SyncScript {
    // Answers isOn(), so a test that wants sync off sets this to false before start(). enable()
    // sets it back to true.
    bool on = true;
    int runs = 0;
    int loads = 0;
    int resets = 0;
    std::vector<SyncEnableArgs> enabled;
    // Scheduler time at the start of each run, so a test can check when a run began and not only
    // that it did.
    std::vector<std::chrono::milliseconds> runTimes;
    std::vector<std::string> calls; // "run", "enable", "reset" in order
    // Compared with the dispatcher's UI thread to show that the work really left it.
    std::thread::id runThread;
    std::thread::id enableThread;
    std::function<int(StoreAdapter&)> onRun;             // gives how many pulled changes it applied
    std::function<void(const SyncEnableArgs&)> onEnable; // may throw
};

// Holds only references, so the script, the scheduler and the folder must outlive the engine.
// Because the script is shared and not copied, a test can set onRun or onEnable after open(), and
// the next call picks it up.
class FakeSyncEngine : public SyncEngine {
public:
    FakeSyncEngine(SyncScript& script, const ManualScheduler& scheduler, DocumentFolder& folder)
        : m_script(script)
        , m_scheduler(scheduler)
        , m_folder(folder) {}
    void loadState() override { ++m_script.loads; }
    bool isOn() const override { return m_script.on; }
    int run(StoreAdapter& store) override {
        // Counted before onRun is called, so a hook sees 1 during the first run, and a run that
        // throws is counted too.
        ++m_script.runs;
        m_script.calls.push_back("run");
        m_script.runThread = std::this_thread::get_id();
        m_script.runTimes.push_back(m_scheduler.now());
        // Like the real engine, write the state document however the run ends: the folder must
        // still be there even when the controller is not.
        struct SaveState {
            DocumentFolder& folder;
            // Runs after onRun has returned or thrown, as the object is created before that call.
            // On disk the document is named sync-state.json.json.
            ~SaveState() { folder.writeText("sync-state.json", "{}"); }
        } save{m_folder};
        return m_script.onRun ? m_script.onRun(store) : 0;
    }
    void enable(const SyncEnableArgs& args) override {
        // Recorded before the hook, so an attempt that onEnable refuses still shows up in calls.
        // It leaves enabled and on untouched, since the exception skips the lines below.
        m_script.calls.push_back("enable");
        m_script.enableThread = std::this_thread::get_id();
        if (m_script.onEnable) m_script.onEnable(args);
        m_script.enabled.push_back(args);
        m_script.on = true;
    }
    // Deliberately leaves `on` alone: a test must see the timers stopped, not the engine refusing.
    void reset() override {
        ++m_script.resets;
        m_script.calls.push_back("reset");
    }

private:
    SyncScript& m_script;
    const ManualScheduler& m_scheduler;
    DocumentFolder& m_folder;
};

// The controller is declared last and so destroyed first. It holds pointers to the clock,
// scheduler, executor and dispatcher, and its engine refers to the script, so those must still
// exist while it goes away.
class SyncTimers : public ::testing::Test {
protected:
    TempDir dir;
    FixedDayClock clock{Date{2025, 3, 14}};
    ManualScheduler scheduler;
    QueuedExecutor executor;
    QueueDispatcher dispatcher;
    SyncScript script;
    std::unique_ptr<AppController> controller;

    // Without a worker the run happens on the calling thread, as in the command-line tool.
    AppController& open(bool onWorker = false) {
        // Opening only builds the controller. Each test then chooses loadAll(), which reads the
        // documents and starts no timer, or start(), which also begins syncing when sync is on.
        AppController::Services services;
        services.clock = &clock;
        services.scheduler = &scheduler;
        if (onWorker) {
            services.executor = &executor;
            services.dispatcher = &dispatcher;
        }
        // Called by the controller with its own folder, so what the engine writes ends up beside
        // the people and counters documents.
        services.syncEngineFactory = [this](DocumentFolder& folder) {
            return std::make_unique<FakeSyncEngine>(script, scheduler, folder);
        };
        // When a test opens again, the new controller is built before the assignment destroys the
        // old one. References returned by an earlier open() are dead from then on.
        controller =
            std::make_unique<AppController>(test::ledgerApp(), DocumentFolder("ledgerly", dir.path()), services);
        return *controller;
    }
    // Goes through the controller like a save from a form, which is what plans a run. Needs open()
    // first.
    void savePerson(const std::string& name) {
        RecordMap v;
        v.set("name", name);
        Record r = controller->newRecord("people", v);
        controller->saveRecord(r);
    }
    // The raw text on disk, so a match proves that the record was written and not merely held in
    // the store.
    std::string people() const { return TempDir::read(dir.file("people.json.json")); }
};

// Each save restarts the wait. The first save at 0 s would have run at 8 s, but the second at 5 s
// moves that to 13 s. At 5 s + 7.999 s nothing has run yet, and one more millisecond starts the
// only run.
TEST_F(SyncTimers, SavesWithinEightSecondsStartOneRunEightSecondsAfterTheLast) {
    AppController& c = open();
    c.loadAll();
    savePerson("Asha");
    scheduler.advance(5s);
    savePerson("Bilal");
    scheduler.advance(7999ms);
    EXPECT_EQ(script.runs, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(script.runTimes, std::vector<std::chrono::milliseconds>{13s});
    // Only loadAll() was called, so there is no periodic timer that could add a run during this
    // hour.
    scheduler.advance(1h);
    EXPECT_EQ(script.runs, 1);
    EXPECT_FALSE(c.syncing());
}

// Two separate reasons for not planning: sync is off although a record was saved, and sync is on
// but the store has nothing to write.
TEST_F(SyncTimers, NoRunIsScheduledWhileSyncIsOffOrNothingChanged) {
    script.on = false;
    AppController& c = open();
    c.start();
    savePerson("Asha");
    EXPECT_EQ(scheduler.pending(), 0u);
    c.syncNow();
    EXPECT_EQ(script.runs, 0);

    // Changed behind the controller's back. The save above was already written, so persist() finds
    // a clean store.
    script.on = true;
    c.persist(); // nothing dirty: no run planned
    EXPECT_EQ(scheduler.pending(), 0u);
}

// A pulled change makes documents dirty just as a save does. If writing them planned a run, each
// run that pulled something would lead to another one 8 s later.
TEST_F(SyncTimers, PulledChangesAreWrittenWithoutPlanningAnotherRun) {
    AppController& c = open();
    c.loadAll();
    bool applyingSeen = false;
    // The flag is up only for part of the run, so the listener remembers whether any notification
    // saw it.
    Subscription listening = c.addListener([&] { applyingSeen = applyingSeen || c.applyingRemote(); });
    script.onRun = [](StoreAdapter& store) {
        store.applyRemote("people/remote1", std::string(R"({"name":"Dana"})"));
        // The path _counters/all stands for the whole counters document, while people/remote1
        // above names a single record.
        store.applyRemote("_counters/all", std::string(R"({"items":40})"));
        return 2;
    };
    savePerson("Asha");
    scheduler.advance(8s);
    ASSERT_EQ(script.runs, 1);
    EXPECT_TRUE(applyingSeen);
    EXPECT_FALSE(c.applyingRemote());
    EXPECT_FALSE(c.syncing());
    // The id comes from the path, not from the pulled body, and is written in front of the other
    // values.
    EXPECT_NE(people().find(R"({"id":"remote1","name":"Dana"})"), std::string::npos) << people();
    EXPECT_EQ(TempDir::read(dir.file("counters.json.json")), R"({"items":40})");
    EXPECT_EQ(scheduler.pending(), 0u);
    scheduler.advance(1h);
    EXPECT_EQ(script.runs, 1);
}

// The opposite of the pulled case: a record saved by the user while the engine runs has to reach
// the other side, so it must plan a run even though syncing is in progress.
TEST_F(SyncTimers, ALocalSaveDuringARunStillPlansTheNextRun) {
    AppController& c = open();
    c.loadAll();
    script.onRun = [&](StoreAdapter&) {
        // Only the first run saves. Without the condition each run would plan the next.
        if (script.runs == 1) savePerson("Typed while syncing");
        return 0;
    };
    c.syncNow();
    EXPECT_EQ(script.runs, 1);
    scheduler.advance(8s);
    EXPECT_EQ(script.runs, 2);
}

// The second request comes from inside the run on the same thread. Without the guard, onRun and
// syncNow() would call each other without end.
TEST_F(SyncTimers, SyncNowDuringARunDoesNothing) {
    AppController& c = open();
    c.loadAll();
    std::vector<bool> syncingInside;
    script.onRun = [&](StoreAdapter&) {
        syncingInside.push_back(c.syncing());
        c.syncNow();
        return 0;
    };
    int notified = 0;
    Subscription listening = c.addListener([&] { ++notified; });
    c.syncNow();
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(syncingInside, std::vector<bool>{true});
    EXPECT_FALSE(c.syncing());
    EXPECT_EQ(notified, 2); // the run starts, the run ends
}

// A SyncError is an expected end: syncNow() swallows it and keeps its text for the screen.
// Anything else reaches the caller. Both must lower the flags, or the guard would block the later
// runs.
TEST_F(SyncTimers, FailedRunsClearTheFlags) {
    AppController& c = open();
    c.loadAll();
    script.onRun = [](StoreAdapter&) -> int { throw SyncError("The sync service cannot be reached."); };
    EXPECT_NO_THROW(c.syncNow());
    EXPECT_FALSE(c.syncing());
    EXPECT_EQ(c.syncCoordinator().lastSyncError(), "The sync service cannot be reached.");

    // Pulls a change before failing, so the run breaks off with remote data already in the store.
    script.onRun = [](StoreAdapter& store) -> int {
        store.applyRemote("people/x", std::string("{}"));
        throw std::runtime_error("disk on fire");
    };
    EXPECT_THROW(c.syncNow(), std::runtime_error);
    EXPECT_FALSE(c.syncing());
    EXPECT_FALSE(c.applyingRemote());
    // With no hook the run succeeds with 0 changes. It is the third run, which proves that neither
    // failure left the guard up, and it clears the stored message.
    script.onRun = nullptr;
    c.syncNow();
    EXPECT_EQ(script.runs, 3);
    EXPECT_EQ(c.syncCoordinator().lastSyncError(), std::nullopt);
}

// start() runs at 0 and sets a timer that repeats. The checks straddle the 10 minute mark by a
// millisecond. Advancing 20 minutes more fires at 20 and 30 minutes, which makes four runs in all.
TEST_F(SyncTimers, StartingWithSyncOnRunsOnceThenEveryTenMinutes) {
    AppController& c = open();
    c.start();
    EXPECT_TRUE(c.loaded());
    EXPECT_EQ(script.loads, 1);
    EXPECT_EQ(script.runs, 1);
    scheduler.advance(10min - 1ms);
    EXPECT_EQ(script.runs, 1);
    scheduler.advance(1ms);
    EXPECT_EQ(script.runs, 2);
    scheduler.advance(20min);
    EXPECT_EQ(script.runs, 4);
    EXPECT_EQ(script.runTimes.back(), 30min);
}

// The engine's state is loaded even when sync is off, as loads shows. Only the run and the timers
// are left out.
TEST_F(SyncTimers, StartingWithSyncOffStartsNoTimer) {
    script.on = false;
    AppController& c = open();
    c.start();
    EXPECT_EQ(script.loads, 1);
    EXPECT_EQ(scheduler.pending(), 0u);
    scheduler.advance(1h);
    EXPECT_EQ(script.runs, 0);
}

// Two timers can wait at once: the periodic one from start() and the 8 s one from the save.
// Turning off has to cancel both, since either would start a run.
TEST_F(SyncTimers, TurningSyncOffCancelsBothTimers) {
    AppController& c = open();
    c.start();
    savePerson("Asha");
    EXPECT_EQ(scheduler.pending(), 2u);
    c.turnSyncOff();
    EXPECT_EQ(script.resets, 1);
    EXPECT_EQ(scheduler.pending(), 0u);
    scheduler.advance(1h);
    EXPECT_EQ(script.runs, 1); // only the one at start
}

// Turning on while already on is allowed. It enables again and runs again, but must not leave two
// periodic timers behind.
TEST_F(SyncTimers, TurningSyncOnEnablesRunsOnceAndStartsOnePeriodicTimer) {
    script.on = false;
    AppController& c = open();
    c.start();
    c.turnSyncOn(SyncEnableArgs{"https://sync.example/api/sync/", "acct", "secret", true});
    ASSERT_EQ(script.enabled.size(), 1u);
    EXPECT_EQ(script.enabled[0].account, "acct");
    EXPECT_EQ(script.runs, 1);
    c.turnSyncOn(SyncEnableArgs{"https://sync.example/api/sync/", "acct", "secret", false});
    EXPECT_EQ(script.runs, 2);
    EXPECT_EQ(scheduler.pending(), 1u); // the second call replaced the periodic timer
    // One more run, not two, confirms that a single timer is left.
    scheduler.advance(10min);
    EXPECT_EQ(script.runs, 3);
}

// With no engine factory the controller still starts and works locally. Turning on throws to the
// caller here, as there is no engine to hand the arguments to.
TEST_F(SyncTimers, WithoutAnEngineSyncStaysOff) {
    AppController::Services services;
    services.scheduler = &scheduler;
    AppController c(test::ledgerApp(), DocumentFolder("ledgerly", dir.path()), services);
    c.start();
    EXPECT_FALSE(c.isSyncOn());
    EXPECT_THROW(c.turnSyncOn(SyncEnableArgs{"https://sync.example/api/sync/", "acct", "secret", false}), SyncError);
    EXPECT_EQ(scheduler.pending(), 0u);
}

// The same controller with the engine on a worker thread, as in the window. The test thread is the
// UI thread; Worker runs the queued task on a thread of its own.
using SyncOnAWorker = SyncTimers;

// The run is frozen halfway by two gates: engineWaiting tells the test that the engine has got
// there, and release lets it go on. In between, the UI thread saves and asks for another run as if
// nothing were going on.
TEST_F(SyncOnAWorker, TheUiThreadKeepsWorkingWhileTheEngineWaits) {
    AppController& c = open(true);
    c.loadAll();
    Gate engineWaiting;
    Gate release;
    script.onRun = [&](StoreAdapter& store) {
        // The second run, at the end of the test, has nothing to wait for and ends at once.
        if (script.runs > 1) return 0;
        store.snapshot();
        engineWaiting.open();
        EXPECT_TRUE(release.wait());
        store.applyRemote("people/remote1", std::string(R"({"name":"Dana"})"));
        return 1;
    };

    c.syncNow();
    EXPECT_TRUE(c.syncing());
    EXPECT_EQ(script.runs, 0); // handed over, not run here
    ASSERT_EQ(executor.queued(), 1u);

    Worker worker(executor, dispatcher);
    // Must come before the wait below. The engine's snapshot() is carried out on this thread, so
    // until it is served here the worker stays blocked and the gate cannot open.
    ASSERT_TRUE(dispatcher.runOne()); // the engine's snapshot
    ASSERT_TRUE(engineWaiting.wait());
    // The engine is stuck on the worker; the UI thread saves, lets time pass and asks again.
    savePerson("Typed while syncing");
    EXPECT_NE(people().find("Typed while syncing"), std::string::npos);
    // Five of the eight seconds that follow the save. The remaining three are advanced at the end
    // of the test.
    scheduler.advance(5s);
    c.syncNow();
    EXPECT_EQ(executor.queued(), 0u);
    EXPECT_TRUE(c.syncing());

    release.open();
    // Serves what the worker still posts, the applyRemote call and the result of the run, so their
    // effects are in place when it returns.
    worker.finish();
    EXPECT_FALSE(c.syncing());
    EXPECT_EQ(script.runs, 1);
    EXPECT_NE(script.runThread, dispatcher.uiThread());
    EXPECT_NE(people().find(R"({"id":"remote1","name":"Dana"})"), std::string::npos) << people();
    EXPECT_NE(people().find("Typed while syncing"), std::string::npos);

    // Writing the pulled record did not restart the timer of the save: it still fires 8 s after it.
    ASSERT_EQ(scheduler.pending(), 1u);
    // 5 s + 3 s = 8 s after the save. On a worker setup the timer only queues the run, so a second
    // Worker has to carry it out.
    scheduler.advance(3s);
    EXPECT_EQ(executor.queued(), 1u);
    Worker second(executor, dispatcher);
    second.finish();
    EXPECT_EQ(script.runs, 2);
    EXPECT_EQ(scheduler.pending(), 0u);
}

// The same checks for three ways a run can end: with a change, with a SyncError and with some
// other exception. Only the last one comes out of the dispatcher's queue on the UI thread.
TEST_F(SyncOnAWorker, EveryEndOfARunClearsTheFlagsAndTellsTheListeners) {
    struct Case {
        const char* name;
        std::function<int(StoreAdapter&)> run;
        bool passedOn; // the error comes out of the UI thread's queue
        std::optional<std::string> lastSyncError;
    };
    const Case cases[] = {
        {"completed with a pulled change",
         [](StoreAdapter& store) {
             store.applyRemote("people/remote1", std::string(R"({"name":"Dana"})"));
             return 1;
         },
         false, std::nullopt},
        {"SyncError", [](StoreAdapter&) -> int { throw SyncError("No connection. Sync will try again later."); }, false,
         "No connection. Sync will try again later."},
        {"another error",
         [](StoreAdapter& store) -> int {
             store.applyRemote("people/x", std::string("{}"));
             throw std::runtime_error("disk on fire");
         },
         true, std::nullopt},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A new controller on the same folder for each case, so every case loads what the earlier
        // ones wrote.
        AppController& c = open(true);
        c.loadAll();
        script.onRun = tc.run;
        std::vector<std::pair<bool, bool>> seen; // syncing, applyingRemote at each notification
        // Ends with the loop body, before the next open() replaces the controller it listens to.
        Subscription listening = c.addListener([&] { seen.emplace_back(c.syncing(), c.applyingRemote()); });

        c.syncNow();
        Worker worker(executor, dispatcher);
        if (tc.passedOn) {
            try {
                worker.finish();
                ADD_FAILURE() << "the error was not passed on";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "disk on fire");
                EXPECT_FALSE(c.syncing()); // cleared before the error is passed on
                ASSERT_FALSE(seen.empty());
                EXPECT_EQ(seen.back(), std::make_pair(false, false));
            }
            // The exception broke off the first finish(), so a second call completes the work.
            worker.finish();
        } else {
            worker.finish();
        }

        ASSERT_GE(seen.size(), 2u);
        // The first notification marks the start of the run, before anything has been pulled.
        EXPECT_EQ(seen.front(), std::make_pair(true, false));
        EXPECT_EQ(seen.back(), std::make_pair(false, false));
        EXPECT_FALSE(c.syncing());
        EXPECT_FALSE(c.applyingRemote());
        EXPECT_EQ(c.syncCoordinator().lastSyncError(), tc.lastSyncError);
        EXPECT_EQ(scheduler.pending(), 0u); // nothing written by the run plans another one

        c.syncNow(); // the guard is down again
        EXPECT_EQ(executor.queued(), 1u);
        // Set while the run is queued but before a Worker exists, so no other thread reads the
        // hook at the same time.
        script.onRun = nullptr;
        Worker next(executor, dispatcher);
        next.finish();
    }
    EXPECT_NE(people().find(R"({"id":"remote1","name":"Dana"})"), std::string::npos);
}

// With the run held at the gate, a tick of the periodic timer and a direct request must both be
// dropped: nothing is queued and the listeners hear nothing.
TEST_F(SyncOnAWorker, TimersAndSyncNowDuringARunDoNothing) {
    AppController& c = open(true);
    Gate engineWaiting;
    Gate release;
    script.onRun = [&](StoreAdapter&) {
        if (script.runs == 1) {
            engineWaiting.open();
            EXPECT_TRUE(release.wait());
        }
        return 0;
    };
    c.start(); // sync on: one run and the periodic timer
    ASSERT_EQ(executor.queued(), 1u);
    // Counted from here on, so the notifications of the load and of the start of the run are left
    // out and only its end is expected.
    int notified = 0;
    Subscription listening = c.addListener([&] { ++notified; });

    Worker worker(executor, dispatcher);
    ASSERT_TRUE(engineWaiting.wait());
    scheduler.advance(10min);
    c.syncNow();
    EXPECT_EQ(executor.queued(), 0u);
    EXPECT_EQ(notified, 0);
    release.open();
    worker.finish();
    EXPECT_EQ(notified, 1);

    // The dropped tick did not stop the timer: the next period queues a run as usual.
    scheduler.advance(10min);
    EXPECT_EQ(executor.queued(), 1u);
    Worker next(executor, dispatcher);
    next.finish();
    EXPECT_EQ(script.runs, 2);
}

// Turning on takes two tasks on the worker, first enable and then the first run, and counts as one
// piece of work. The coordinator stays busy between them, so whenIdle must not fire until the run
// has ended.
TEST_F(SyncOnAWorker, TurningOnEnablesOnTheWorkerAndEndsWithTheFirstRun) {
    script.on = false;
    AppController& c = open(true);
    c.start();
    const SyncEnableArgs args{"https://sync.example/api/sync/", "acct", "secret12", false};

    c.turnSyncOn(args);
    EXPECT_TRUE(script.enabled.empty()); // handed to the worker
    std::vector<int> runsWhenIdle;
    // Records how many runs were done when the callback fired: 1 means it waited for the first
    // run.
    c.syncCoordinator().whenIdle([&] { runsWhenIdle.push_back(script.runs); });
    // This Worker carries out the enable only. The first run is queued when it ends and needs a
    // Worker of its own.
    Worker enabling(executor, dispatcher);
    enabling.finish();
    ASSERT_EQ(script.enabled.size(), 1u);
    EXPECT_NE(script.enableThread, dispatcher.uiThread());
    EXPECT_TRUE(c.syncing());
    EXPECT_TRUE(runsWhenIdle.empty()); // the first run belongs to turning on
    Worker firstRun(executor, dispatcher);
    firstRun.finish();
    EXPECT_EQ(runsWhenIdle, std::vector<int>{1});
    EXPECT_EQ(c.syncCoordinator().lastSyncError(), std::nullopt);
    EXPECT_EQ(scheduler.pending(), 1u); // the periodic timer

    // A refused password: no run, the message for the screen, the timers as they were.
    script.onEnable = [](const SyncEnableArgs&) {
        throw SyncError("That is not the sync password set on your other device.");
    };
    c.turnSyncOn(args);
    Worker refused(executor, dispatcher);
    refused.finish();
    EXPECT_EQ(executor.queued(), 0u);
    EXPECT_EQ(script.runs, 1);
    EXPECT_FALSE(c.syncCoordinator().busy());
    EXPECT_EQ(c.syncCoordinator().lastSyncError(), "That is not the sync password set on your other device.");
    EXPECT_EQ(scheduler.pending(), 1u);
}

// The controller may not touch the engine while the worker uses it, so both requests are kept
// until the run ends and are then carried out in the order they were made.
TEST_F(SyncOnAWorker, TurningOffOrOnDuringARunWaitsForTheRunToEnd) {
    AppController& c = open(true);
    Gate engineWaiting;
    Gate release;
    script.onRun = [&](StoreAdapter&) {
        if (script.runs == 1) {
            engineWaiting.open();
            EXPECT_TRUE(release.wait());
        }
        return 0;
    };
    c.start();
    savePerson("Asha");
    EXPECT_EQ(scheduler.pending(), 2u);
    Worker worker(executor, dispatcher);
    ASSERT_TRUE(engineWaiting.wait());

    c.turnSyncOff();
    EXPECT_EQ(scheduler.pending(), 0u); // the timers stop at once
    // The controller answers this itself: the engine has not been reset yet and script.on is still
    // true.
    EXPECT_FALSE(c.isSyncOn());
    EXPECT_EQ(script.resets, 0); // the engine is still the worker's
    c.turnSyncOn(SyncEnableArgs{"https://sync.example/api/sync/", "acct", "secret12", true});
    EXPECT_EQ(executor.queued(), 0u);

    release.open();
    worker.finish();
    EXPECT_EQ(script.calls, (std::vector<std::string>{"run", "reset"}));
    ASSERT_EQ(executor.queued(), 1u); // turning on, after the reset
    Worker enabling(executor, dispatcher);
    enabling.finish();
    Worker firstRun(executor, dispatcher);
    firstRun.finish();
    // Reset has to come before enable. The other way round it would wipe out what was just turned
    // on.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"run", "reset", "enable", "run"}));
    EXPECT_EQ(scheduler.pending(), 1u);
}

// Destroys the controller at three points: while the engine waits at the gate, while its
// applyRemote call is queued, and while the result of the finished run is queued. The worker must
// be able to end each time without reaching the dead controller.
TEST_F(SyncOnAWorker, DestroyingTheControllerDuringARunIsSafe) {
    enum class Moment { engineWaits, storeCallWaits, resultWaits };
    for (Moment moment : {Moment::engineWaits, Moment::storeCallWaits, Moment::resultWaits}) {
        SCOPED_TRACE(static_cast<int>(moment));
        // Removed each time, so the check at the end of the loop proves that this run wrote it and
        // not an earlier one.
        std::filesystem::remove(dir.file("sync-state.json.json"));
        AppController& c = open(true);
        c.loadAll();
        Gate engineWaiting;
        Gate release;
        bool storeRefused = false;
        // Captures the gates and storeRefused by reference, so the worker has to be finished
        // before the loop body ends.
        script.onRun = [&](StoreAdapter& store) {
            store.snapshot();
            engineWaiting.open();
            EXPECT_TRUE(release.wait());
            try {
                store.applyRemote("people/remote1", std::string(R"({"name":"Dana"})"));
            } catch (const std::exception&) {
                storeRefused = true;
                // Thrown on, so the engine's run ends with an error. The fake engine still writes
                // its state document on the way out.
                throw;
            }
            return 1;
        };
        int notified = 0;
        Subscription listening = c.addListener([&] { ++notified; });
        c.syncNow();
        Worker worker(executor, dispatcher);
        ASSERT_TRUE(dispatcher.runOne()); // the snapshot
        ASSERT_TRUE(engineWaiting.wait());
        if (moment != Moment::engineWaits) {
            release.open();
            ASSERT_TRUE(dispatcher.waitForQueued(1)); // the applyRemote call
        }
        if (moment == Moment::resultWaits) {
            // Carries out applyRemote while the controller is alive, which is why the store does
            // not refuse the call in this case.
            ASSERT_TRUE(dispatcher.runOne());
            ASSERT_TRUE(dispatcher.waitForQueued(2)); // the run's result and the worker's last post
        }
        controller.reset();
        // Needed only when the engine is still held at the gate. In the other two cases it was
        // released above.
        release.open();
        worker.finish();
        EXPECT_EQ(notified, 1); // only the start of the run
        // Refused whenever the call had not been served before the controller went, whether it was
        // already queued or made afterwards.
        EXPECT_EQ(storeRefused, moment != Moment::resultWaits);
        EXPECT_FALSE(TempDir::exists(dir.file("people.json.json"))) << "nothing is written for a dead controller";
        EXPECT_TRUE(TempDir::exists(dir.file("sync-state.json.json"))); // the engine's folder outlived it
    }
}

} // namespace
} // namespace tallivant
