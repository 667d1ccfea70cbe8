#include "core/errors.h"
#include "core/sync_coordinator.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"
#include "support/worker_fakes.h"

#include <gtest/gtest.h>
#include <thread>

namespace tallivant {
namespace {

using test::Gate;
using test::QueueDispatcher;

// A store that notes the thread of every call. Applying "people/bad" fails like a broken document.
class RecordingStore : public StoreAdapter {
public:
    std::vector<std::thread::id> threads;
    std::vector<std::string> applied;

    std::vector<std::pair<std::string, std::string>> snapshot() override {
        threads.push_back(std::this_thread::get_id());
        return {{"people/1", R"({"name":"Asha"})"}};
    }
    void applyRemote(const std::string& key, const std::optional<std::string>&) override {
        threads.push_back(std::this_thread::get_id());
        if (key == "people/bad") throw std::runtime_error("not a JSON object");
        applied.push_back(key);
    }
};

struct ScriptedEngine : SyncEngine {
    bool on = true;
    int loads = 0;
    int failuresRecorded = 0;
    std::thread::id runThread;
    std::function<int(StoreAdapter&)> onRun;
    bool resetFails = false; // the secure store will not let go of the keys

    void loadState() override { ++loads; }
    bool isOn() const override { return on; }
    int run(StoreAdapter& store) override {
        runThread = std::this_thread::get_id();
        return onRun ? onRun(store) : 0;
    }
    void enable(const SyncEnableArgs&) override { on = true; }
    void reset() override {
        if (resetFails) throw SyncError("keys stuck");
        on = false;
    }
    void recordUnexpectedFailure() override { ++failuresRecorded; }
};

// The coordinator alone, with a real worker thread: the test thread is the UI thread.
class SyncCoordinatorTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ManualScheduler scheduler;
    QueueDispatcher dispatcher;
    ThreadExecutor executor;
    RecordingStore store;
    ScriptedEngine* engine = nullptr; // owned by the coordinator
    std::vector<std::thread::id> persists;
    std::vector<bool> applyingAtPersist;
    bool persistPlansRun = false; // the hook reports a local change, as the controller's persist does
    int notified = 0;
    std::vector<std::string> unexpected;
    std::unique_ptr<SyncCoordinator> coordinator;

    SyncCoordinator& make() {
        SyncCoordinator::Hooks hooks;
        hooks.store = &store;
        hooks.persist = [this] {
            persists.push_back(std::this_thread::get_id());
            applyingAtPersist.push_back(coordinator->applyingRemote());
            if (persistPlansRun) coordinator->localChange();
        };
        hooks.notify = [this] { ++notified; };
        hooks.unexpectedError = [this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                unexpected.push_back(x.what());
            }
        };
        auto factory = [this](DocumentFolder&) {
            auto e = std::make_unique<ScriptedEngine>();
            engine = e.get();
            return e;
        };
        coordinator = std::make_unique<SyncCoordinator>(DocumentFolder("ledgerly", dir.path()), factory, scheduler,
                                                        dispatcher, executor, hooks);
        coordinator->engine();
        return *coordinator;
    }
    // Serves the worker's calls on this thread until the run and what waited for it are done.
    void serveUntilIdle() {
        while (coordinator->busy())
            ASSERT_TRUE(dispatcher.runOne());
    }
};

TEST_F(SyncCoordinatorTest, TheEngineRunsOnTheWorkerAndTheStoreOnlyOnTheUiThread) {
    SyncCoordinator& c = make();
    engine->onRun = [](StoreAdapter& s) {
        s.snapshot();
        s.applyRemote("people/1", std::string("{}"));
        s.applyRemote("people/2", std::nullopt);
        return 2;
    };
    c.syncNow();
    serveUntilIdle();
    EXPECT_NE(engine->runThread, dispatcher.uiThread());
    EXPECT_EQ(store.threads, std::vector<std::thread::id>(3, dispatcher.uiThread()));
    EXPECT_EQ(store.applied, (std::vector<std::string>{"people/1", "people/2"}));
    EXPECT_EQ(persists, std::vector<std::thread::id>{dispatcher.uiThread()});
    EXPECT_EQ(notified, 2);
    EXPECT_TRUE(unexpected.empty());
}

TEST_F(SyncCoordinatorTest, AStoreFailureReachesTheEngineThenTheErrorHook) {
    SyncCoordinator& c = make();
    std::string engineSaw;
    engine->onRun = [&](StoreAdapter& s) {
        try {
            s.applyRemote("people/bad", std::string("[]"));
        } catch (const std::runtime_error& e) {
            engineSaw = e.what();
            throw;
        }
        return 1;
    };
    c.syncNow();
    serveUntilIdle();
    EXPECT_EQ(engineSaw, "not a JSON object");
    EXPECT_EQ(unexpected, std::vector<std::string>{"not a JSON object"});
    EXPECT_TRUE(persists.empty());
    EXPECT_FALSE(c.syncing());
}

// A run that applied documents and then failed has moved its shadow and cursor past them: they
// must be written however the run ended, or the next run never brings them again.
TEST_F(SyncCoordinatorTest, WhatARunAppliedIsWrittenEvenWhenTheRunFailsAfterwards) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        int failuresRecorded;
    };
    const std::vector<Case> cases = {
        {"refused push", [] { throw SyncError("The service is down for maintenance."); }, 0},
        {"unexpected", [] { throw std::runtime_error("a pulled document is not a keyed JSON object"); }, 1},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        persists.clear();
        unexpected.clear();
        SyncCoordinator& c = make();
        engine->onRun = [&](StoreAdapter& s) -> int {
            s.applyRemote("people/1", std::string("{}"));
            tc.fail();
            return 1;
        };
        c.syncNow();
        serveUntilIdle();
        EXPECT_EQ(persists, std::vector<std::thread::id>{dispatcher.uiThread()});
        EXPECT_EQ(engine->failuresRecorded, tc.failuresRecorded);
        EXPECT_EQ(unexpected.size(), static_cast<std::size_t>(tc.failuresRecorded));
        EXPECT_FALSE(c.applyingRemote());
        EXPECT_FALSE(c.syncing());
    }
}

TEST_F(SyncCoordinatorTest, TheEngineHasWhatItAppliedWrittenOnTheUiThreadWithoutPlanningARun) {
    SyncCoordinator& c = make();
    persistPlansRun = true;
    engine->onRun = [&](StoreAdapter& s) {
        s.applyRemote("people/1", std::string("{}"));
        s.persistApplied();
        return 1;
    };
    c.syncNow();
    serveUntilIdle();
    ASSERT_FALSE(persists.empty());
    EXPECT_EQ(persists.front(), dispatcher.uiThread());
    EXPECT_EQ(applyingAtPersist, std::vector<bool>(persists.size(), true));
    EXPECT_FALSE(c.applyingRemote());
    EXPECT_EQ(scheduler.pending(), 0u); // the writing planned no run
}

TEST_F(SyncCoordinatorTest, StartRunsOnceAndStartsThePeriodicTimerOnlyWhenSyncIsOn) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        SyncCoordinator& c = make();
        engine->on = on;
        c.start();
        EXPECT_EQ(engine->loads, 1);
        EXPECT_EQ(c.syncing(), on);
        EXPECT_EQ(scheduler.pending(), on ? 1u : 0u);
        serveUntilIdle();
    }
}

// Turning off waits for the run and happens from the UI thread's queue, where nothing may be thrown.
TEST_F(SyncCoordinatorTest, ATurningOffThatWaitedForTheRunAndFailedReachesTheErrorHook) {
    SyncCoordinator& c = make();
    Gate release;
    engine->onRun = [&](StoreAdapter&) {
        EXPECT_TRUE(release.wait());
        return 0;
    };
    engine->resetFails = true;
    c.syncNow();
    c.turnSyncOff();
    EXPECT_FALSE(c.isSyncOn());
    release.open();
    serveUntilIdle();
    EXPECT_EQ(unexpected, std::vector<std::string>{"keys stuck"});
    EXPECT_FALSE(c.busy());
}

TEST_F(SyncCoordinatorTest, DestroyedDuringARunTheWorkerFinishesWithoutIt) {
    SyncCoordinator& c = make();
    Gate engineWaiting;
    Gate release;
    bool storeRefused = false;
    engine->onRun = [&](StoreAdapter& s) {
        s.snapshot();
        engineWaiting.open();
        EXPECT_TRUE(release.wait());
        try {
            s.applyRemote("people/2", std::string("{}"));
        } catch (const std::exception&) {
            storeRefused = true;
            throw;
        }
        return 1;
    };
    c.syncNow();
    c.localChange();                  // a timer to cancel
    ASSERT_TRUE(dispatcher.runOne()); // the snapshot
    ASSERT_TRUE(engineWaiting.wait());
    coordinator.reset();
    EXPECT_EQ(scheduler.pending(), 0u);
    release.open();
    executor.run([this] { dispatcher.post([] {}); }); // behind the run on the worker
    ASSERT_TRUE(dispatcher.runOne());
    EXPECT_TRUE(storeRefused);
    EXPECT_EQ(store.threads.size(), 1u); // the snapshot only
    EXPECT_TRUE(persists.empty());
    EXPECT_EQ(notified, 1);
}

// Qt discards a call queued for an object that is being destroyed and lets the waiting thread go
// on. A store call that never ran must fail: an empty snapshot taken for the real one would read
// as every record deleted on this device, and the run would push those deletions.
TEST(SyncCoordinatorDispatch, AStoreCallThatNeverRanFailsInsteadOfGivingNothing) {
    struct DroppingDispatcher : Dispatcher {
        void post(std::function<void()> fn) override { fn(); }
        void runAndWait(std::function<void()>) override {}
    } dispatcher;
    InlineExecutor executor;
    NullScheduler scheduler;
    test::TempDir dir;
    RecordingStore store;
    ScriptedEngine* engine = nullptr;
    bool snapshotGaveNothing = false, snapshotFailed = false;
    std::vector<std::string> unexpected;
    SyncCoordinator::Hooks hooks;
    hooks.store = &store;
    hooks.persist = [] {};
    hooks.notify = [] {};
    hooks.unexpectedError = [&](std::exception_ptr) { unexpected.push_back("error"); };
    SyncCoordinator c(
        DocumentFolder("ledgerly", dir.path()),
        [&](DocumentFolder&) {
            auto e = std::make_unique<ScriptedEngine>();
            engine = e.get();
            return e;
        },
        scheduler, dispatcher, executor, hooks);
    c.engine();
    engine->onRun = [&](StoreAdapter& s) {
        try {
            snapshotGaveNothing = s.snapshot().empty();
        } catch (const std::exception&) {
            snapshotFailed = true;
            throw;
        }
        return 0;
    };
    c.syncNow();
    EXPECT_TRUE(snapshotFailed);
    EXPECT_FALSE(snapshotGaveNothing);
    EXPECT_TRUE(store.threads.empty());
    EXPECT_FALSE(c.syncing());
}

} // namespace
} // namespace tallivant
