/*
 * Checks how a device gets its lasting identity from the secure store, and which line of text a
 * sync status turns into. The identity tests run against a store in memory whose entries and write
 * count show whether an identity was kept or made anew, and one of them holds the reads back to
 * force threads to overlap. The status tests compare whole lines, first in plain English and then
 * through a translator that marks its output.
 */
#include "support/memory_secure_store.h"
#include "sync/device_identity.h"
#include "sync/sync_status.h"

#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace tallivant::sync {
namespace {

TEST(DeviceIdentity, KeepsValidIdentitiesAndReplacesOthers) {
    struct Case {
        std::optional<std::string> stored;
        bool kept;
    };
    // An identity is kept at 22 to 64 characters from letters, digits, '_' and '-'. The pairs
    // 21/22 and 64/65 pin both ends; the texts with '=' and '+' have an allowed length, so only
    // the character rules them out.
    const std::vector<Case> cases = {
        {std::nullopt, false},
        {std::string(21, 'a'), false},
        {std::string(22, 'a'), true},
        {std::string(64, 'Z'), true},
        {std::string(65, 'Z'), false},
        {"abcdefghijklmnopqrstuvwxyz012345=", false},
        {"abcdefghij+lmnopqrstuvwxyz012345", false},
        {"AZaz09_-AZaz09_-AZaz09_-", true},
    };
    for (const Case& c : cases) {
        test::MemorySecureStore store;
        if (c.stored) store.entries["qb.device.v1"] = *c.stored;
        const std::string id = deviceId(store);
        if (c.kept) {
            EXPECT_EQ(id, *c.stored);
            EXPECT_EQ(store.writes, 0);
        } else {
            EXPECT_EQ(id.size(), 32u);
            EXPECT_TRUE(isValidDeviceId(id)) << id;
            EXPECT_EQ(store.entries.at("qb.device.v1"), id);
            EXPECT_EQ(deviceId(store), id); // and it stays
        }
    }
}

TEST(DeviceIdentity, AnUnreachableStoreFailsOnlyWhenTheNewIdentityCannotBeKept) {
    test::MemorySecureStore store;
    store.reachable = false;
    EXPECT_THROW(deviceId(store), SecureStoreError);
}

// A store whose reads hold until every caller has started, so that callers overlap between reading
// and writing however the threads are scheduled.
class GatedStore : public test::MemorySecureStore {
public:
    // The latch opens after exactly this many count_down calls. With fewer threads than callers
    // the reads would wait for ever.
    explicit GatedStore(std::ptrdiff_t callers)
        : started(callers) {}
    std::latch started;
    std::optional<std::string> readSecure(const std::string& key) override {
        started.wait();
        return MemorySecureStore::readSecure(key);
    }
};

TEST(DeviceIdentity, CallsAtTheSameTimeMakeOneIdentity) {
    std::vector<std::string> ids(6);
    GatedStore store(static_cast<std::ptrdiff_t>(ids.size()));
    std::vector<std::thread> threads;
    for (auto& id : ids)
        threads.emplace_back([&store, &id] {
            // Counted down before the call, not within it, so the gate opens even if deviceId lets
            // in one caller at a time.
            store.started.count_down();
            id = deviceId(store);
        });
    for (auto& t : threads)
        t.join();
    // One write means that the callers that did not make the identity took over the one that was
    // stored.
    EXPECT_EQ(store.writes, 1);
    for (const auto& id : ids)
        EXPECT_EQ(id, ids[0]);
}

TEST(SyncStatusText, TheLineForEachState) {
    const Date today{2026, 12, 15};
    const Translator english;
    struct Case {
        SyncStatus status;
        std::optional<std::string> text;
    };
    // The order of precedence shows here: a running sync hides an error, and an error hides the
    // time of the last sync. An error shows even while sync is off. A moment from today gives the
    // time alone, one from another day the date as well.
    const std::vector<Case> cases = {
        {{false, false, std::nullopt, std::nullopt}, std::nullopt},
        {{false, false, "The sync password was changed on another device.", std::nullopt},
         "The sync password was changed on another device."},
        {{true, true, "No connection.", LocalMoment{today, 9, 5}}, "Syncing…"},
        {{true, false, "Sync failed.", LocalMoment{today, 9, 5}}, "Sync failed."},
        {{true, false, std::nullopt, std::nullopt}, "Sync is on."},
        {{true, false, std::nullopt, LocalMoment{today, 21, 5}}, "Sync is on. Last synced 21:05."},
        {{true, false, std::nullopt, LocalMoment{{2026, 12, 3}, 7, 0}}, "Sync is on. Last synced 03 Dec 2026 07:00."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(syncStatusText(c.status, today, english), c.text);
}

TEST(SyncStatusText, TheTextIsTranslatedWithItsTime) {
    const Translator shouting(
        [](std::string_view text, const TextValues& values) { return "[" + fillPlaceholders(text, values) + "]"; });
    SyncStatus status{true, false, std::nullopt, LocalMoment{{2026, 12, 15}, 8, 30}};
    // A single pair of brackets around the whole line shows that it is translated as one text with
    // its time filled in, not put together from translated parts.
    EXPECT_EQ(syncStatusText(status, {2026, 12, 15}, shouting), "[Sync is on. Last synced 08:30.]");
}

} // namespace
} // namespace tallivant::sync
