#include "core/errors.h"
#include "fake_service.h"
#include "support/memory_secure_store.h"
#include "support/temp_dir.h"
#include "sync/encrypted_sync_engine.h"
#include "sync/service_session.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace tallivant::sync {
namespace {

using test::FakeService;
using test::MemorySecureStore;

const std::string kPassword = "correct horse";

// A clock that moves a millisecond at every reading, unless frozen.
class SetClock : public Clock {
public:
    mutable std::int64_t micros = 1'700'000'000'000'000;
    bool frozen = false;
    std::int64_t nowMicros() const override {
        if (!frozen) micros += 1000;
        return micros;
    }
    Date today() const override { return {2023, 11, 14}; }
};

// The store as keyed JSON documents, in the order they were first put.
class MapStore : public StoreAdapter {
public:
    std::vector<std::pair<std::string, std::string>> docs;
    std::vector<std::string> applied;
    std::size_t persisted = 0; // how many of `applied` had been written when last asked

    void put(const std::string& key, const std::string& text) {
        for (auto& d : docs)
            if (d.first == key) {
                d.second = text;
                return;
            }
        docs.emplace_back(key, text);
    }
    void drop(const std::string& key) {
        std::erase_if(docs, [&](auto& d) { return d.first == key; });
    }
    std::optional<std::string> get(const std::string& key) const {
        for (auto& d : docs)
            if (d.first == key) return d.second;
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string>> snapshot() override { return docs; }
    void persistApplied() override { persisted = applied.size(); }
    void applyRemote(const std::string& key, const std::optional<std::string>& text) override {
        applied.push_back(key);
        if (text)
            put(key, *text);
        else
            drop(key);
    }
};

// One device: its folder, its secure store, its engine and its records.
struct Device {
    test::TempDir dir;
    DocumentFolder folder{"tallivant", dir.path()};
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    SetClock clock;
    MapStore store;
    std::unique_ptr<EncryptedSyncEngine> engine;

    explicit Device(FakeService& service) { restart(service); }
    void restart(FakeService& service) {
        engine = std::make_unique<EncryptedSyncEngine>("tallivant", folder, secure,
                                                       std::make_unique<test::FakeTransport>(service), clock);
    }
    void enable(bool newPassword = false, const std::string& password = kPassword) {
        engine->enable({"http://127.0.0.1:9/", "acct", password, newPassword});
    }
    int run() { return engine->run(store); }
    std::string stateFile() { return folder.readText("sync-state.json").value_or(""); }
};

// Both devices on, the first sending what it has and the second taking it.
void bothOn(Device& a, Device& b) {
    a.enable();
    a.run();
    b.enable();
    b.run();
}

std::string expectSyncError(const std::function<void()>& f) {
    try {
        f();
    } catch (const SyncError& e) {
        return e.what();
    }
    return "(no SyncError)";
}

class Engine : public ::testing::Test {
protected:
    FakeService service;
};

TEST_F(Engine, OffRunsSendNothing) {
    Device a(service);
    EXPECT_EQ(a.run(), 0);
    EXPECT_TRUE(service.requests.empty());
    EXPECT_FALSE(a.engine->isOn());
}

TEST_F(Engine, FirstDeviceInitialisesAndEveryRequestCarriesTheCommonFields) {
    Device a(service);
    a.enable();
    EXPECT_EQ(service.operations, (std::vector<std::string>{"state", "init", "state"}));
    EXPECT_TRUE(a.engine->isOn());
    for (const Json& body : service.requests) {
        EXPECT_EQ(std::get<std::string>(body.member("account")->data), "acct");
        EXPECT_EQ(std::get<std::string>(body.member("app")->data), "tallivant");
        EXPECT_EQ(std::get<std::string>(body.member("device_id")->data), a.secure->entries.at("qb.device.v1"));
    }
    EXPECT_EQ(a.secure->entries.at("qb.device.v1").size(), 32u);
    // The keys are in the secure store, not in the state file.
    EXPECT_EQ(a.secure->entries.count(kRecordKeyEntry), 1u);
    EXPECT_EQ(a.secure->entries.count(kTagKeyEntry), 1u);
    EXPECT_EQ(a.stateFile(),
              "{\"on\":true,\"v\":\"" + *service.verifier + "\",\"cursor\":0,\"shadow\":{},\"adopt\":[]}");
}

TEST_F(Engine, TwoDevicesConvergeAndTheServiceSeesNoKeysOrNames) {
    Device a(service), b(service);
    a.store.put("employees/E1", R"({"name":"Asha"})");
    a.store.put("_counters/all", R"({"employees":1})");
    a.enable();
    EXPECT_EQ(a.run(), 0);
    b.store.put("employees/E2", R"({"name":"Bilal"})");
    b.enable();
    EXPECT_EQ(b.run(), 2);
    EXPECT_EQ(b.store.persisted, 2u);
    EXPECT_EQ(a.run(), 1);
    EXPECT_EQ(a.store.docs.size(), 3u);
    EXPECT_EQ(b.store.get("employees/E1"), a.store.get("employees/E1"));
    EXPECT_EQ(a.store.get("employees/E2"), b.store.get("employees/E2"));
    for (const Json& body : service.requests) {
        const std::string text = encodeJson(body);
        // The id is short enough to turn up in random base64 now and then, so it is looked for
        // the ways it could leak: as a JSON string of its own or after its table.
        for (const char* readable : {"Asha", "Bilal", "employees", "\"E1\"", "/E1", "_counters"})
            EXPECT_EQ(text.find(readable), std::string::npos) << readable;
    }
    // Nothing changed: a run only pulls.
    const std::size_t pushes = service.count("push");
    EXPECT_EQ(a.run(), 0);
    EXPECT_EQ(service.count("push"), pushes);
}

TEST_F(Engine, TheFirstRunTakesTheCloudVersionLaterRunsKeepTheLocalChange) {
    Device a(service), b(service);
    a.store.put("employees/E1", R"({"name":"Cloud"})");
    a.enable();
    a.run();
    b.store.put("employees/E1", R"({"name":"Mine"})");
    b.store.put("employees/E9", R"({"name":"Only here"})");
    b.enable();
    b.run();
    EXPECT_EQ(b.store.get("employees/E1"), R"({"name":"Cloud"})");
    a.run();
    EXPECT_EQ(a.store.get("employees/E9"), R"({"name":"Only here"})");

    a.store.put("employees/E1", R"({"name":"From A"})");
    a.run();
    b.store.put("employees/E1", R"({"name":"From B"})");
    b.clock.micros = a.clock.micros + 1000; // b's edit is the later one
    b.run();
    EXPECT_EQ(b.store.get("employees/E1"), R"({"name":"From B"})");
    a.run();
    EXPECT_EQ(a.store.get("employees/E1"), R"({"name":"From B"})");
}

TEST_F(Engine, DeletionsArePushedWithoutContentAndLeaveTheShadow) {
    Device a(service), b(service);
    a.store.put("employees/E1", R"({"name":"Gone soon"})");
    a.store.put("employees/E2", R"({"name":"Stays"})");
    bothOn(a, b);
    a.store.drop("employees/E1");
    a.run();
    const Json& push = service.requests.back();
    ASSERT_EQ(service.operations.back(), "push");
    const Json& item = push.member("items")->array().at(0);
    EXPECT_TRUE(std::get<bool>(item.member("del")->data));
    EXPECT_EQ(a.engine->state().shadow.find("employees/E1"), nullptr);
    // Its revision stays known, so that an old copy of it offered again is not taken.
    EXPECT_EQ(a.engine->state().revs.count("employees/E1"), 1u);
    b.run();
    EXPECT_FALSE(b.store.get("employees/E1"));
    EXPECT_TRUE(b.store.get("employees/E2"));
}

TEST_F(Engine, PushesGoInChunksOf150WithRisingRevisionsOnAFrozenClock) {
    Device a(service);
    a.clock.frozen = true;
    for (int i = 0; i < 151; ++i)
        a.store.put("employees/E" + std::to_string(i), "{\"n\":" + std::to_string(i) + "}");
    a.enable();
    a.run();
    std::vector<std::size_t> sizes;
    std::int64_t last = 0;
    for (std::size_t i = 0; i < service.requests.size(); ++i) {
        if (service.operations[i] != "push") continue;
        const auto& items = service.requests[i].member("items")->array();
        sizes.push_back(items.size());
        for (const Json& item : items) {
            const std::int64_t rev = std::get<std::int64_t>(item.member("rev")->data);
            EXPECT_GT(rev, last);
            last = rev;
        }
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{150, 1}));
    // Nobody else wrote in between: the cursor moved past this device's own items.
    EXPECT_EQ(a.engine->state().cursor, 151);
    EXPECT_EQ(service.versions.size(), 151u);
}

TEST_F(Engine, PullsFollowThePages) {
    service.page = 7;
    Device a(service), b(service);
    for (int i = 0; i < 20; ++i)
        a.store.put("employees/E" + std::to_string(i), "{}");
    a.enable();
    a.run();
    b.enable();
    EXPECT_EQ(b.run(), 20);
    EXPECT_EQ(b.store.docs.size(), 20u);
}

TEST_F(Engine, ARefusedPushAdoptsTheCloudVersionNextRun) {
    Device a(service), b(service);
    a.store.put("employees/E1", R"({"v":1})");
    bothOn(a, b);
    b.store.put("employees/E1", R"({"v":"b"})");
    b.run();
    a.store.put("employees/E1", R"({"v":"a"})");
    service.refuse.push_back(documentTag(deriveSyncKeys(kPassword, *base64Decode(*service.salt)), "employees/E1"));
    a.run(); // the pull skips b's version (local change wins), the push is refused
    EXPECT_EQ(a.engine->state().adopt, std::vector<std::string>{"employees/E1"});
    EXPECT_EQ(a.engine->state().cursor, 0);
    service.refuse.clear();
    a.run();
    EXPECT_EQ(a.store.get("employees/E1"), R"({"v":"b"})");
    EXPECT_TRUE(a.engine->state().adopt.empty());
}

TEST_F(Engine, ServiceFailuresBecomeMessagesAndTheStateKeepsTheProgress) {
    struct Case {
        SyncAnswer answer;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{500, R"({"error":"Down for maintenance."})"}, "Down for maintenance."},
        {{500, "<html>oops</html>"}, "Sync failed (500)."},
        {{503, R"({"error":42})"}, "42"},
    };
    for (const Case& c : cases) {
        FakeService s;
        Device a(s), b(s);
        a.store.put("employees/E1", "{}");
        bothOn(a, b);
        a.store.put("employees/E2", R"({"new":true})");
        a.run();
        b.store.put("employees/E3", "{}");
        s.before = [&](const std::string& op, const Json&) -> std::optional<SyncAnswer> {
            if (op == "push") return c.answer;
            return std::nullopt;
        };
        EXPECT_EQ(expectSyncError([&] { b.run(); }), c.message);
        EXPECT_EQ(b.engine->syncErrorText(), c.message);
        EXPECT_EQ(b.store.persisted, b.store.applied.size()); // written before the state moved on
        // What was pulled before the failure is recorded as exchanged, on disk too.
        EXPECT_TRUE(b.store.get("employees/E2"));
        EXPECT_NE(b.stateFile().find("employees/E2"), std::string::npos);
        EXPECT_NE(b.stateFile().find(c.message), std::string::npos);
        s.before = nullptr;
        b.run();
        EXPECT_FALSE(b.engine->syncErrorText());
        a.run();
        EXPECT_TRUE(a.store.get("employees/E3"));
    }
}

TEST_F(Engine, JoiningNeedsTheRightPasswordAndLeavesNothingBehindOtherwise) {
    Device a(service), b(service);
    a.enable();
    EXPECT_EQ(expectSyncError([&] { b.enable(false, "wrong horse"); }), message::kWrongPassword);
    EXPECT_FALSE(b.engine->isOn());
    EXPECT_EQ(b.secure->entries.count(kRecordKeyEntry), 0u);
    EXPECT_EQ(b.stateFile(), "");
    EXPECT_EQ(expectSyncError([&] { b.enable(false, "short"); }), "Use at least 8 characters.");
}

TEST_F(Engine, TwoFirstDevicesAtOnceEndWithOneSetOfKeys) {
    // Both asked "state" before either initialised: each then sends its own "init".
    Device a(service), b(service);
    a.enable();
    bool raced = false;
    service.before = [&](const std::string& op, const Json&) -> std::optional<SyncAnswer> {
        if (op == "state" && !raced) {
            raced = true;
            return SyncAnswer{200, R"({"ready":false})"};
        }
        return std::nullopt;
    };
    // b's init does not replace a's; the verifier b then reads does not open under b's keys.
    EXPECT_EQ(expectSyncError([&] { b.enable(false, "another horse"); }), message::kWrongPassword);
    EXPECT_FALSE(b.engine->isOn());
    b.enable();
    EXPECT_TRUE(b.engine->isOn());
}

TEST_F(Engine, APasswordChangedElsewhereTurnsThisDeviceOff) {
    Device a(service), b(service);
    bothOn(a, b);
    a.enable(true, "a new password");
    EXPECT_EQ(expectSyncError([&] { b.run(); }), message::kPasswordChanged);
    EXPECT_FALSE(b.engine->isOn());
    EXPECT_EQ(b.stateFile(), std::string("{\"error\":\"") + message::kPasswordChanged + "\"}");
    EXPECT_EQ(b.secure->entries.count(kRecordKeyEntry), 0u);
}

TEST_F(Engine, TurningOnNeedsASecureStoreAndSendsNothingWithoutOne) {
    Device a(service);
    a.secure->reachable = false;
    EXPECT_EQ(expectSyncError([&] { a.enable(); }), message::kNoSecureStore);
    EXPECT_TRUE(service.requests.empty());
    EXPECT_EQ(a.stateFile(), "");
}

TEST_F(Engine, OffForgetsKeysAndAccountAndARestartStartsAFreshRevisionClock) {
    Device a(service);
    a.store.put("employees/E1", "{}");
    a.enable();
    a.run();
    a.restart(service);
    a.engine->loadState();
    EXPECT_TRUE(a.engine->isOn());
    a.engine->reset();
    EXPECT_FALSE(a.engine->isOn());
    EXPECT_EQ(a.stateFile(), "{}");
    for (const std::string& entry : {kRecordKeyEntry, kTagKeyEntry, kAccountEntry})
        EXPECT_EQ(a.secure->entries.count(entry), 0u) << entry;

    // Off already and no secure store to reach: nothing to remove, nothing to report. On, the
    // keys left behind are reported, with the state off first.
    a.secure->reachable = false;
    EXPECT_NO_THROW(a.engine->reset());
    a.secure->reachable = true;
    a.enable();
    a.secure->reachable = false;
    EXPECT_EQ(expectSyncError([&] { a.engine->reset(); }),
              "Sync is off, but its keys could not be removed from the system's secure storage.");
    EXPECT_FALSE(a.engine->isOn());
    EXPECT_EQ(a.stateFile(), "{}");
}

TEST_F(Engine, KeysLeftInAnOldStateFileMoveToTheSecureStore) {
    Device a(service);
    a.enable();
    const std::string record = a.secure->entries.at(kRecordKeyEntry), tag = a.secure->entries.at(kTagKeyEntry);
    a.secure->entries.erase(kRecordKeyEntry);
    a.secure->entries.erase(kTagKeyEntry);
    std::string old = a.stateFile();
    old.insert(old.size() - 1, ",\"k\":\"" + record + "\",\"m\":\"" + tag + "\"");
    a.folder.writeText("sync-state.json", old);
    a.restart(service);
    a.engine->loadState();
    EXPECT_TRUE(a.engine->isOn());
    EXPECT_EQ(a.secure->entries.at(kRecordKeyEntry), record);
    a.run();
    EXPECT_EQ(a.stateFile().find(record), std::string::npos);
    EXPECT_EQ(a.stateFile().find("\"k\""), std::string::npos);
}

TEST_F(Engine, AnUnexpectedFailureIsRecordedWithoutMovingTheStateOnDisk) {
    Device a(service), b(service);
    a.store.put("employees/E1", "{}");
    bothOn(a, b);
    a.store.put("employees/E1", R"({"x":1})");
    a.run();
    const std::string before = b.stateFile();
    b.engine->recordUnexpectedFailure();
    EXPECT_EQ(b.engine->syncErrorText(), "Sync failed.");
    std::string expected = before;
    expected.insert(expected.size() - 1, ",\"error\":\"Sync failed.\"");
    EXPECT_EQ(b.stateFile(), expected);
}

// A service that holds every version it was ever sent can hand back any of them, with any outer
// fields. Only what is sealed decides, so a device takes none of them over what it has.
TEST_F(Engine, AServiceCanNeitherDeleteNorRollBack) {
    struct Case {
        const char* name;
        // Changes the service's latest version of the salary record, given every version it saw.
        std::function<void(FakeService& s, const std::vector<FakeService::Version>& history)> tamper;
        bool reported; // said in the status (new to the device) rather than passed over (history)
    };
    auto latest = [](FakeService& s) -> FakeService::Version& { return s.versions.back(); };
    const std::vector<Case> cases = {
        {"flipped delete",
         [&](FakeService& s, auto&) {
             FakeService::Version v = latest(s);
             v.del = true;
             v.seq = ++s.seq;
             s.versions.back() = v;
         },
         true},
        {"old version replayed under a new number and revision",
         [&](FakeService& s, auto& history) {
             FakeService::Version v = history.front();
             v.seq = ++s.seq;
             v.rev = latest(s).rev + 1;
             s.versions.back() = v;
         },
         true},
        {"old version replayed under a new number, its own revision",
         [&](FakeService& s, auto& history) {
             FakeService::Version v = history.front();
             v.seq = ++s.seq;
             s.versions.back() = v;
         },
         true},
        {"another record's version under this record's tag",
         [&](FakeService& s, auto&) {
             FakeService::Version v = s.versions.front(); // the other record
             v.k = latest(s).k;
             v.seq = ++s.seq;
             v.rev = latest(s).rev + 1;
             s.versions.back() = v;
         },
         true},
        {"old version at its old number, pulled again after the cursor went back",
         [&](FakeService& s, auto& history) { s.versions.back() = history.front(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService s;
        Device a(s), b(s);
        a.store.put("employees/E0", R"({"name":"Other"})");
        a.store.put("employees/E1", R"({"salary":80000})");
        bothOn(a, b);
        std::vector<FakeService::Version> history{s.versions.back()};
        for (const char* salary : {R"({"salary":111111})", R"({"salary":222222})"}) {
            a.store.put("employees/E1", salary);
            a.run();
            history.push_back(s.versions.back());
        }
        b.run();
        ASSERT_EQ(b.store.get("employees/E1"), R"({"salary":222222})");
        c.tamper(s, history);
        if (!c.reported) {
            // The cursor back at 0, as after a refused push: everything is pulled again.
            std::string text = b.stateFile();
            const std::size_t at = text.find("\"cursor\":") + 9;
            text.replace(at, text.find(',', at) - at, "0");
            b.folder.writeText("sync-state.json", text);
            b.restart(s);
        }
        const std::string outcome = expectSyncError([&] { b.run(); });
        EXPECT_EQ(outcome, c.reported ? message::kTampered : "(no SyncError)");
        EXPECT_EQ(b.store.get("employees/E1"), R"({"salary":222222})");
        EXPECT_EQ(b.store.get("employees/E0"), R"({"name":"Other"})");
        EXPECT_EQ(b.stateFile().find(message::kTampered) != std::string::npos, c.reported);
        // Nothing here changed, so nothing goes back to the service either.
        EXPECT_EQ(s.operations.back(), "pull");
    }
}

TEST_F(Engine, OnlyTheServicesOwnAnswerCounts) {
    struct Case {
        const char* op;
        SyncAnswer answer;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"pull", {302, ""}, message::kNotService},
        {"push", {301, R"({"accepted":[],"seq":1})"}, message::kNotService},
        {"pull", {200, "<html><body>Log in to the hotel Wi-Fi</body></html>"}, message::kNotService},
        {"push", {200, "Welcome to the captive portal"}, message::kNotService},
        {"push", {200, ""}, message::kNotService},
        {"pull", {200, "{}"}, message::kIncomplete},
        {"pull", {200, R"({"items":[{"k":"x"}],"seq":3,"more":false})"}, message::kIncomplete},
        {"push", {200, "{}"}, message::kIncomplete},
        {"push", {200, R"({"seq":9})"}, message::kIncomplete},
        {"push", {204, ""}, "Sync failed (204)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.answer.status) + " " + c.answer.body);
        FakeService s;
        Device a(s), b(s);
        a.store.put("employees/E1", R"({"salary":80000})");
        bothOn(a, b);
        a.store.put("employees/E1", R"({"salary":85000})");
        s.before = [&](const std::string& op, const Json&) -> std::optional<SyncAnswer> {
            if (op == c.op) return c.answer;
            return std::nullopt;
        };
        EXPECT_EQ(expectSyncError([&] { a.run(); }), c.message);
        EXPECT_EQ(a.engine->syncErrorText(), c.message);
        EXPECT_EQ(a.store.get("employees/E1"), R"({"salary":85000})");
        EXPECT_TRUE(a.engine->state().adopt.empty());
        // The honest service is back: the edit goes out and is not overwritten.
        s.before = nullptr;
        a.run();
        b.run();
        EXPECT_EQ(a.store.get("employees/E1"), R"({"salary":85000})");
        EXPECT_EQ(b.store.get("employees/E1"), R"({"salary":85000})");
    }
    // Turning on through a login page sends nothing further and stays off.
    FakeService s;
    Device d(s);
    s.before = [](const std::string&, const Json&) -> std::optional<SyncAnswer> {
        return SyncAnswer{200, "<html>Log in</html>"};
    };
    EXPECT_EQ(expectSyncError([&] { d.enable(); }), message::kNotService);
    EXPECT_EQ(s.operations, std::vector<std::string>{"state"});
    EXPECT_FALSE(d.engine->isOn());
}

TEST_F(Engine, AServiceThatAlwaysPromisesMoreEndsTheRun) {
    Device a(service);
    a.store.put("employees/E1", "{}");
    a.enable();
    a.run();
    a.store.put("employees/E1", R"({"x":1})");
    service.before = [](const std::string& op, const Json& body) -> std::optional<SyncAnswer> {
        if (op != "pull") return std::nullopt;
        const std::int64_t since = std::get<std::int64_t>(body.member("since")->data);
        return SyncAnswer{200, R"({"items":[],"seq":)" + std::to_string(since) + R"(,"more":true})"};
    };
    const std::size_t before = service.count("pull");
    EXPECT_EQ(expectSyncError([&] { a.run(); }), message::kIncomplete);
    EXPECT_EQ(service.count("pull") - before, static_cast<std::size_t>(kMaxStillPages));
    EXPECT_EQ(service.count("push"), 1u); // only the first run's
    EXPECT_EQ(a.store.get("employees/E1"), R"({"x":1})");
}

TEST_F(Engine, PushesAreSplitBySizeAndARecordTooLargeForAnyPushWaits) {
    Device a(service), b(service);
    bothOn(a, b);
    // 150 records of 120 KB: more than one request can carry.
    const std::string big(120 * 1024, 'x');
    for (int i = 0; i < 150; ++i)
        a.store.put("employees/E" + std::to_string(i), "{\"notes\":\"" + big + "\"}");
    const std::string huge(kPushBytes, 'y');
    a.store.put("employees/Huge", "{\"notes\":\"" + huge + "\"}");
    a.store.put("employees/Small", R"({"name":"Asha"})");
    EXPECT_EQ(expectSyncError([&] { a.run(); }), message::kTooLarge);
    std::size_t pushes = 0;
    for (std::size_t i = 0; i < service.requests.size(); ++i)
        if (service.operations[i] == "push") {
            ++pushes;
            EXPECT_LE(encodeJson(service.requests[i]).size(), kPushBytes);
        }
    EXPECT_GE(pushes, 3u);
    EXPECT_EQ(service.versions.size(), 151u);
    b.run();
    EXPECT_EQ(b.store.get("employees/Small"), R"({"name":"Asha"})");
    EXPECT_EQ(b.store.docs.size(), 151u);
    EXPECT_FALSE(b.store.get("employees/Huge"));
    // The large record stays pending here rather than being lost.
    EXPECT_EQ(a.engine->state().shadow.find("employees/Huge"), nullptr);
    EXPECT_TRUE(a.store.get("employees/Huge"));
}

TEST_F(Engine, PulledItemsOfSixteenMegabytesAreTaken) {
    Device a(service), b(service);
    bothOn(a, b);
    const SyncKeys keys = deriveSyncKeys(kPassword, *base64Decode(*service.salt));
    const std::string notes(16 * 1024 * 1024, 'z');
    for (int i = 0; i < 2; ++i) {
        const std::string key = "employees/Big" + std::to_string(i);
        const std::int64_t rev = 1'700'000'000'000 + i;
        const std::string payload = "{\"key\":\"" + key + "\",\"json\":\"{\\\"notes\\\":\\\"" + notes +
                                    "\\\"}\",\"rev\":" + std::to_string(rev) + "}";
        service.versions.push_back({++service.seq, documentTag(keys, key), rev, false, sealText(keys, payload)});
    }
    EXPECT_EQ(b.run(), 2);
    EXPECT_EQ(b.store.get("employees/Big1")->size(), notes.size() + 12);
}

// A device whose clock runs a day ahead cannot hold a record for the others: their later edits
// get revisions above its own.
TEST_F(Engine, AFastClockDoesNotFreezeARecord) {
    for (const bool editedBeforePulling : {false, true}) {
        SCOPED_TRACE(editedBeforePulling ? "edited before pulling" : "edited after pulling");
        FakeService s;
        Device fast(s), b(s);
        fast.store.put("employees/E1", R"({"salary":80000})");
        bothOn(fast, b);
        fast.clock.micros += 24LL * 3600 * 1000 * 1000;
        fast.store.put("employees/E1", R"({"salary":85000})");
        fast.run();
        if (!editedBeforePulling) b.run();
        b.store.put("employees/E1", R"({"salary":90000})");
        EXPECT_EQ(expectSyncError([&] { b.run(); }), "(no SyncError)");
        EXPECT_TRUE(b.engine->state().adopt.empty());
        b.run();
        fast.run();
        EXPECT_EQ(b.store.get("employees/E1"), R"({"salary":90000})");
        EXPECT_EQ(fast.store.get("employees/E1"), R"({"salary":90000})");
    }
}

TEST_F(Engine, ANewPasswordMustResistGuessingAJoiningDeviceUsesTheOneSet) {
    Device a(service), b(service);
    // Too weak to set: refused before the cloud copy is made.
    EXPECT_EQ(expectSyncError([&] { a.enable(false, "elevenchars"); }),
              "Choose a sync password of at least 12 characters.");
    EXPECT_EQ(expectSyncError([&] { a.enable(false, "QWERTY123456"); }),
              "This password is one of the most common passwords. Choose another one.");
    EXPECT_EQ(service.count("init"), 0u);
    EXPECT_FALSE(service.verifier);
    a.enable();
    // Setting a new one holds to the same rule, and sends nothing for a weak one.
    const std::size_t sent = service.requests.size();
    EXPECT_EQ(expectSyncError([&] { a.enable(true, "short one"); }),
              "Choose a sync password of at least 12 characters.");
    EXPECT_EQ(service.requests.size(), sent);
    // A password set by a device of an older build, with 8 characters, still lets others join.
    const Bytes salt = newSyncSalt();
    const SyncKeys old = deriveSyncKeys("8 chars!", salt);
    service.salt = base64Encode(salt);
    service.verifier = makeVerifier(old);
    b.enable(false, "8 chars!");
    EXPECT_TRUE(b.engine->isOn());
}

// The same record changed on two devices before either saw the other's change: the device keeps the
// newer version as before, and the one set aside is listed, with enough to take it back.
TEST_F(Engine, ConcurrentChangesAreListedAsConflicts) {
    Device a(service), b(service);
    a.store.put("employees/E1", R"({"name":"Mehreen Qazi","salary":80000})");
    bothOn(a, b);
    a.store.put("employees/E1", R"({"name":"Mehreen Qazi","salary":90000})");
    a.run();
    b.store.put("employees/E1", R"({"name":"Mehreen Qazi","salary":85000})");
    b.run(); // b's change is the later one: it is kept and sent, a's is set aside
    ASSERT_EQ(b.engine->conflicts().size(), 1u);
    const SyncConflict kept = b.engine->conflicts().front();
    EXPECT_EQ(kept.key, "employees/E1");
    EXPECT_TRUE(kept.keptMine);
    EXPECT_EQ(kept.mine, R"({"name":"Mehreen Qazi","salary":85000})");
    EXPECT_EQ(kept.theirs, R"({"name":"Mehreen Qazi","salary":90000})");
    a.run();
    EXPECT_EQ(a.store.get("employees/E1"), R"({"name":"Mehreen Qazi","salary":85000})");
    EXPECT_TRUE(a.engine->conflicts().empty()); // a had nothing unsent: nothing to list

    // A refused push takes the cloud's version: this device's is the one set aside.
    b.store.put("employees/E1", R"({"name":"Mehreen Qazi","salary":95000})");
    a.store.put("employees/E1", R"({"name":"Mehreen Qazi","salary":99000})");
    a.run();
    service.refuse.push_back(documentTag(deriveSyncKeys(kPassword, *base64Decode(*service.salt)), "employees/E1"));
    b.run();
    service.refuse.clear();
    b.run();
    EXPECT_EQ(b.store.get("employees/E1"), R"({"name":"Mehreen Qazi","salary":99000})");
    ASSERT_EQ(b.engine->conflicts().size(), 1u); // the latest conflict of the record
    EXPECT_FALSE(b.engine->conflicts().front().keptMine);
    EXPECT_EQ(b.engine->conflicts().front().mine, R"({"name":"Mehreen Qazi","salary":95000})");
    // Kept across restarts until settled.
    b.restart(service);
    b.engine->loadState();
    ASSERT_EQ(b.engine->conflicts().size(), 1u);
    b.engine->forgetConflict("employees/E1");
    EXPECT_TRUE(b.engine->conflicts().empty());
    EXPECT_EQ(b.stateFile().find("conflicts"), std::string::npos);
}

#ifdef __linux__
// A process that has held the sync keys leaves no core file and cannot be read by another process
// of the same user. Checked in a child, which starts out dumpable with core files allowed.
TEST_F(Engine, KeysInMemoryMeanNoCoreDump) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Device a(service);
    a.enable();
    auto child = [&] {
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        rlimit start{};
        getrlimit(RLIMIT_CORE, &start);
        start.rlim_cur = start.rlim_max; // as much as this process may allow itself
        if (setrlimit(RLIMIT_CORE, &start) != 0 || prctl(PR_GET_DUMPABLE) != 1) std::_Exit(2);
        a.restart(service);
        a.engine->loadState();
        rlimit now{};
        getrlimit(RLIMIT_CORE, &now);
        const bool kept = a.engine->isOn() && prctl(PR_GET_DUMPABLE) == 0 && now.rlim_cur == 0 && now.rlim_max == 0;
        std::_Exit(kept ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
} // namespace tallivant::sync
