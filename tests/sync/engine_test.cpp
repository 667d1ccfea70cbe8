#include "core/errors.h"
#include "fake_service.h"
#include "support/memory_secure_store.h"
#include "support/temp_dir.h"
#include "sync/encrypted_sync_engine.h"
#include "sync/service_session.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(a.stateFile().find("employees/E1"), std::string::npos);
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

TEST_F(Engine, AnAnswerThatIsNotJsonCountsAsEmpty) {
    Device a(service);
    a.store.put("employees/E1", "{}");
    a.enable();
    service.before = [](const std::string& op, const Json&) -> std::optional<SyncAnswer> {
        if (op == "push") return SyncAnswer{200, "Welcome to the captive portal"};
        return std::nullopt;
    };
    a.run();
    EXPECT_EQ(a.engine->state().adopt, std::vector<std::string>{"employees/E1"});
    service.before = nullptr;
    a.run();
    EXPECT_EQ(service.versions.size(), 1u);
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

} // namespace
} // namespace tallivant::sync
