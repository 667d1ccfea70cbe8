#include "core/controller.h"
#include "core/errors.h"
#include "staff/app.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace tallivant {
namespace {

using namespace std::chrono_literals;
using test::ManualScheduler;
using test::TempDir;

// What the fake engine was asked to do, and what it does when it runs.
struct SyncScript {
    bool on = true;
    int runs = 0;
    int loads = 0;
    int resets = 0;
    std::vector<SyncEnableArgs> enabled;
    std::vector<std::chrono::milliseconds> runTimes;
    std::function<int(StoreAdapter&)> onRun; // gives how many pulled changes it applied
};

class FakeSyncEngine : public SyncEngine {
public:
    FakeSyncEngine(SyncScript& script, const ManualScheduler& scheduler)
        : m_script(script)
        , m_scheduler(scheduler) {}
    void loadState() override { ++m_script.loads; }
    bool isOn() const override { return m_script.on; }
    int run(StoreAdapter& store) override {
        ++m_script.runs;
        m_script.runTimes.push_back(m_scheduler.now());
        return m_script.onRun ? m_script.onRun(store) : 0;
    }
    void enable(const SyncEnableArgs& args) override {
        m_script.enabled.push_back(args);
        m_script.on = true;
    }
    // Deliberately leaves `on` alone: a test must see the timers stopped, not the engine refusing.
    void reset() override { ++m_script.resets; }

private:
    SyncScript& m_script;
    const ManualScheduler& m_scheduler;
};

class SyncTimers : public ::testing::Test {
protected:
    TempDir dir;
    FixedDayClock clock{Date{2025, 3, 14}};
    ManualScheduler scheduler;
    SyncScript script;
    std::unique_ptr<AppController> controller;

    AppController& open() {
        AppController::Services services;
        services.clock = &clock;
        services.scheduler = &scheduler;
        services.syncEngineFactory = [this](DocumentFolder&) {
            return std::make_unique<FakeSyncEngine>(script, scheduler);
        };
        controller = std::make_unique<AppController>(staff::app(), DocumentFolder("tallivant", dir.path()), services);
        return *controller;
    }
    void saveEmployee(const std::string& name) {
        RecordMap v;
        v.set("name", name);
        v.set("salary", 100.0);
        Record r = controller->newRecord("employees", v);
        controller->saveRecord(r);
    }
};

TEST_F(SyncTimers, SavesWithinEightSecondsStartOneRunEightSecondsAfterTheLast) {
    AppController& c = open();
    c.loadAll();
    saveEmployee("Asha");
    scheduler.advance(5s);
    saveEmployee("Bilal");
    scheduler.advance(7999ms);
    EXPECT_EQ(script.runs, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(script.runTimes, std::vector<std::chrono::milliseconds>{13s});
    scheduler.advance(1h);
    EXPECT_EQ(script.runs, 1);
    EXPECT_FALSE(c.syncing());
}

TEST_F(SyncTimers, NoRunIsScheduledWhileSyncIsOffOrNothingChanged) {
    script.on = false;
    AppController& c = open();
    c.start();
    saveEmployee("Asha");
    EXPECT_EQ(scheduler.pending(), 0u);
    c.syncNow();
    EXPECT_EQ(script.runs, 0);

    script.on = true;
    c.persist(); // nothing dirty: no run planned
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(SyncTimers, PulledChangesAreWrittenWithoutPlanningAnotherRun) {
    AppController& c = open();
    c.loadAll();
    bool applyingSeen = false;
    Subscription listening = c.addListener([&] { applyingSeen = applyingSeen || c.applyingRemote(); });
    script.onRun = [](StoreAdapter& store) {
        store.applyRemote("employees/remote1", std::string(R"({"name":"Dana","salary":900})"));
        store.applyRemote("_counters/all", std::string(R"({"employees":40})"));
        return 2;
    };
    saveEmployee("Asha");
    scheduler.advance(8s);
    ASSERT_EQ(script.runs, 1);
    EXPECT_TRUE(applyingSeen);
    EXPECT_FALSE(c.applyingRemote());
    EXPECT_FALSE(c.syncing());
    const std::string employees = TempDir::read(dir.file("employees.json.json"));
    EXPECT_NE(employees.find(R"({"id":"remote1","name":"Dana","salary":900})"), std::string::npos) << employees;
    EXPECT_EQ(TempDir::read(dir.file("counters.json.json")), R"({"employees":40})");
    EXPECT_EQ(scheduler.pending(), 0u);
    scheduler.advance(1h);
    EXPECT_EQ(script.runs, 1);
}

TEST_F(SyncTimers, ALocalSaveDuringARunStillPlansTheNextRun) {
    AppController& c = open();
    c.loadAll();
    script.onRun = [&](StoreAdapter&) {
        if (script.runs == 1) saveEmployee("Typed while syncing");
        return 0;
    };
    c.syncNow();
    EXPECT_EQ(script.runs, 1);
    scheduler.advance(8s);
    EXPECT_EQ(script.runs, 2);
}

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

TEST_F(SyncTimers, FailedRunsClearTheFlags) {
    AppController& c = open();
    c.loadAll();
    script.onRun = [](StoreAdapter&) -> int { throw SyncError("The sync service cannot be reached."); };
    EXPECT_NO_THROW(c.syncNow());
    EXPECT_FALSE(c.syncing());

    script.onRun = [](StoreAdapter& store) -> int {
        store.applyRemote("employees/x", std::string("{}"));
        throw std::runtime_error("disk on fire");
    };
    EXPECT_THROW(c.syncNow(), std::runtime_error);
    EXPECT_FALSE(c.syncing());
    EXPECT_FALSE(c.applyingRemote());
    script.onRun = nullptr;
    c.syncNow();
    EXPECT_EQ(script.runs, 3);
}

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

TEST_F(SyncTimers, StartingWithSyncOffStartsNoTimer) {
    script.on = false;
    AppController& c = open();
    c.start();
    EXPECT_EQ(script.loads, 1);
    EXPECT_EQ(scheduler.pending(), 0u);
    scheduler.advance(1h);
    EXPECT_EQ(script.runs, 0);
}

TEST_F(SyncTimers, TurningSyncOffCancelsBothTimers) {
    AppController& c = open();
    c.start();
    saveEmployee("Asha");
    EXPECT_EQ(scheduler.pending(), 2u);
    c.turnSyncOff();
    EXPECT_EQ(script.resets, 1);
    EXPECT_EQ(scheduler.pending(), 0u);
    scheduler.advance(1h);
    EXPECT_EQ(script.runs, 1); // only the one at start
}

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
    scheduler.advance(10min);
    EXPECT_EQ(script.runs, 3);
}

} // namespace
} // namespace tallivant
