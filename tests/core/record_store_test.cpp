/*
 * Pins down how RecordStore keeps its tables, hands out ids and numbers, and takes in documents
 * from elsewhere. Local changes go in through calls such as put, insert and remove; applyRemote
 * takes a key such as people/e1 with JSON text, or with nothing for a deletion. Both routes mark
 * documents dirty until takeDirty hands over the list and clears it, so some tests clear the marks
 * before the step they examine. snapshot gives the state back as pairs of key and JSON text. A
 * settable clock makes ids predictable.
 */
#include "core/record_store.h"
#include "support/ledger_app.h"
#include "support/records.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>

namespace tallivant {
namespace {

// A clock whose "now" the test sets.
class SetClock : public Clock {
public:
    std::int64_t micros = 1718000000000000; // June 2024
    std::int64_t nowMicros() const override { return micros; }
    Date today() const override { return Date{2024, 6, 10}; }
};

using test::ids;
using test::ledgerApp;
using test::values;

// An id is the time in microseconds in base 36, followed directly by the store's running sequence
// in the same base.
TEST(RecordIds, AreTimeThenSequenceInLowerCaseBase36) {
    SetClock clock;
    RecordStore store(ledgerApp(), clock);
    EXPECT_EQ(store.newId(), "gwzaayjym80");
    EXPECT_EQ(store.newId(), "gwzaayjym81");
    // These 34 calls use up sequence 2 to 35, the last one being the single digit z. The next is
    // 36, written 10, so the id grows from eleven characters to twelve.
    for (int i = 2; i < 36; ++i)
        store.newId();
    EXPECT_EQ(store.newId(), "gwzaayjym810"); // the sequence passed 35: twelve characters

    clock.micros = 101559956668416; // 36^9 µs: March 1973, when the time part reaches ten characters
    RecordStore fresh(ledgerApp(), clock);
    EXPECT_EQ(fresh.newId(), "10000000000");
    // One microsecond less gives nine z digits, as the time part is not padded. The sequence goes
    // on to 1 although the clock went back, which keeps ids apart when the time does not advance.
    clock.micros -= 1;
    EXPECT_EQ(fresh.newId(), "zzzzzzzzz1");
}

TEST(RecordIds, RealClockGivesElevenCharacterUniqueIds) {
    RecordStore store(ledgerApp());
    std::vector<std::string> seen;
    // Thirty ids keep the sequence at one digit; more than 36 would give ids longer than the size
    // expected here.
    for (int i = 0; i < 30; ++i) {
        std::string id = store.newId();
        EXPECT_EQ(id.size(), 11u) << id;
        EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
        })) << id;
        seen.push_back(id);
    }
    // std::unique finds only neighbouring equals, so the ids are sorted first.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(RecordTables, ReplacingKeepsThePlaceRemovingLeavesTheRestInOrder) {
    RecordStore store(ledgerApp());
    for (const char* id : {"a", "b", "c", "d"})
        store.put(Record{"items", id, values({{"qty", std::int64_t{1}}})});
    store.put(Record{"items", "b", values({{"qty", std::int64_t{2}}})});
    EXPECT_EQ(ids(store.table("items")), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(store.find("items", "b")->get("qty"), Value(std::int64_t{2}));

    store.remove("items", "c");
    store.remove("items", "missing");
    store.put(Record{"items", "c", {}}); // back again: now the newest
    EXPECT_EQ(ids(store.table("items")), (std::vector<std::string>{"a", "b", "d", "c"}));
    EXPECT_EQ(store.table("items").size(), 4u);
    EXPECT_EQ(store.find("items", "zz"), nullptr);
    // An undeclared table reads as empty and a lookup in it gives null, so neither call needs a
    // check that the table exists.
    EXPECT_EQ(store.find("nosuchtable", "a"), nullptr);
    EXPECT_TRUE(store.table("nosuchtable").empty());
}

// Mass removals leave holes that get compacted away; order and lookups must survive that.
TEST(RecordTables, KeepOrderAndLookupsThroughMassRemovals) {
    RecordStore store(ledgerApp());
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        store.put(Record{"tags", "r" + std::to_string(i), values({{"n", std::int64_t{i}}})});
        if (i % 3 == 0) expected.push_back("r" + std::to_string(i));
    }
    // Two of every three records go, 200 out of 300, leaving r0, r3 and so on up to r297.
    for (int i = 0; i < 300; ++i)
        if (i % 3 != 0) store.remove("tags", "r" + std::to_string(i));
    store.put(Record{"tags", "r3", values({{"n", std::int64_t{-3}}})}); // replaced after compaction
    store.put(Record{"tags", "r1", {}});                                // removed, now back at the end
    expected.push_back("r1");

    // This reference is held across the removals below and must show them, so the store may not
    // swap in another table object while removing.
    const RecordTable& table = store.table("tags");
    EXPECT_EQ(ids(table), expected);
    EXPECT_EQ(table.size(), expected.size());
    EXPECT_EQ(table.find("r3")->get("n"), Value(std::int64_t{-3}));
    EXPECT_EQ(table.find("r297")->get("n"), Value(std::int64_t{297}));
    EXPECT_EQ(table.find("r2"), nullptr);
    EXPECT_EQ(table.find("r299"), nullptr);

    for (const std::string& id : expected)
        store.remove("tags", id);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.begin(), table.end());
}

TEST(RecordTables, ChangesMarkTheirDocumentsDirtyOnce) {
    RecordStore store(ledgerApp());
    store.put(Record{"people", "e1", {}});
    store.put(Record{"people", "e2", {}});
    store.remove("tags", "none");
    store.markDirty("_settings");
    EXPECT_EQ(store.dirty(), (std::vector<std::string>{"people", "tags", "_settings"}));
    EXPECT_EQ(store.takeDirty().size(), 3u);
    EXPECT_TRUE(store.dirty().empty());
}

TEST(Numbering, CountsUpPaddedToFourDigits) {
    RecordStore store(ledgerApp());
    EXPECT_EQ(store.nextNumber("items"), "IT-0001");
    EXPECT_EQ(store.nextNumber("items"), "IT-0002");
    // The counter holds the last number given out, not the next one.
    EXPECT_EQ(*store.counters().find("items"), 2);
    EXPECT_EQ(store.dirty(), std::vector<std::string>{"_counters"});

    store.setCounter("items", 998);
    EXPECT_EQ(store.nextNumber("items"), "IT-0999");
    // Four digits is a minimum width: the number after 9999 is written in full.
    store.setCounter("items", 9999);
    EXPECT_EQ(store.nextNumber("items"), "IT-10000");
    EXPECT_EQ(store.nextNumber("items"), "IT-10001");
}

TEST(Numbering, ACounterAtTheLargestIntegerDoesNotOverflow) {
    RecordStore store(ledgerApp());
    // A counters document from a file or another device may hold anything a JSON number can.
    store.applyRemote("_counters/all", std::string(R"({"items":1e300})"));
    // A value beyond the integer range is held at the largest integer. The counter then stays
    // there instead of wrapping round to a negative number.
    ASSERT_EQ(*store.counters().find("items"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(store.nextNumber("items"), "IT-9223372036854775807");
    EXPECT_EQ(*store.counters().find("items"), std::numeric_limits<std::int64_t>::max());
}

TEST(Numbering, InsertNumbersOnlyWhenAskedAndNotYetNumbered) {
    RecordStore store(ledgerApp());
    Record first = store.insert("items", values({{"name", std::string("Drill")}}), true);
    EXPECT_EQ(first.text("number"), "IT-0001");
    EXPECT_EQ(store.find("items", first.id)->text("number"), "IT-0001");
    EXPECT_EQ(store.find("items", first.id)->text("name"), "Drill");

    // An empty number counts as not yet numbered, so the counter moves on to 2.
    Record blank = store.insert("items", values({{"number", std::string("")}}), true);
    EXPECT_EQ(blank.text("number"), "IT-0002");

    Record kept = store.insert("items", values({{"number", std::string("IT-0777")}}), true);
    EXPECT_EQ(kept.text("number"), "IT-0777");
    EXPECT_EQ(*store.counters().find("items"), 2); // a given number does not move the counter

    // Clears the marks of the inserts above, so the list below shows that this insert touched
    // items and not _counters.
    store.takeDirty();
    // Not asked: no number, although the table has a prefix.
    Record plain = store.insert("items", values({{"kind", std::string("Tool")}}), false);
    EXPECT_FALSE(plain.values.contains("number"));
    EXPECT_EQ(*store.counters().find("items"), 2);
    EXPECT_EQ(store.dirty(), std::vector<std::string>{"items"});
    EXPECT_NE(plain.id, first.id);
}

TEST(Snapshot, EveryRecordThenSettingsThenCounters) {
    RecordStore store(ledgerApp());
    // Declared order (people before items), not the order of first use.
    store.put(Record{"items", "a1", values({{"price", 500.0}})});
    store.put(Record{"people", "e2", values({{"name", std::string("Bilal")}, {"grace", std::int64_t{10}}})});
    store.put(Record{"people", "e1", values({{"name", std::string("Asha")}})});
    store.put(Record{"unknown", "x", values({{"a", std::int64_t{1}}})}); // not declared: never synced
    store.setSettings(values({{"currency", std::string("Rs")}, {"decimals", std::int64_t{2}}}));
    store.setCounter("people", 2);

    // Within a table the order is that of insertion, e2 before e1. A real keeps its decimal part,
    // so 500.0 is not written as 500.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"people/e2", R"({"name":"Bilal","grace":10})"},
        {"people/e1", R"({"name":"Asha"})"},
        {"items/a1", R"({"price":500.0})"},
        {"_settings/all", R"({"currency":"Rs","decimals":2})"},
        {"_counters/all", R"({"people":2})"},
    };
    EXPECT_EQ(store.snapshot(), expected);

    // Settings and counters are present even when empty, so a store without records still gives
    // two entries.
    RecordStore empty(ledgerApp());
    EXPECT_EQ(empty.snapshot(),
              (std::vector<std::pair<std::string, std::string>>{{"_settings/all", "{}"}, {"_counters/all", "{}"}}));
}

class ApplyRemote : public ::testing::Test {
protected:
    RecordStore store{ledgerApp()};
    void SetUp() override {
        store.put(Record{"people", "e1", values({{"name", std::string("Asha")}})});
        store.put(Record{"people", "e2", values({{"name", std::string("Bilal")}})});
        store.setSettings(values({{"business", std::string("Old")}, {"footer", std::string("Thanks")}}));
        store.setCounter("people", 5);
        store.setCounter("tags", 3);
        // Drops the marks left by the setup, so the tests see just what applyRemote marks.
        store.takeDirty();
    }
};

TEST_F(ApplyRemote, SettingsAreReplacedWhole) {
    // footer is absent from the incoming text and must be gone afterwards: the settings are not
    // merged member by member.
    store.applyRemote("_settings/all", std::string(R"({"business":"Holmcrest","decimals":2})"));
    EXPECT_EQ(encodeObject(store.settings()), R"({"business":"Holmcrest","decimals":2})");
    EXPECT_EQ(store.dirty(), std::vector<std::string>{"_settings"});
    store.takeDirty();
    // A deletion leaves the settings as they are but still marks them dirty.
    store.applyRemote("_settings/all", std::nullopt);
    EXPECT_EQ(encodeObject(store.settings()), R"({"business":"Holmcrest","decimals":2})");
    EXPECT_EQ(store.dirty(), std::vector<std::string>{"_settings"});
}

TEST_F(ApplyRemote, CountersAreOnlyEverRaised) {
    // people stays at 5 because 4 is lower, tags rises from 3 to 9, items starts at 2, and odd is
    // skipped because its value is no number. Taking the lower value would give out people number
    // 5 a second time.
    store.applyRemote("_counters/all", std::string(R"({"people":4,"tags":9,"items":2,"odd":"x"})"));
    EXPECT_EQ(*store.counters().find("people"), 5);
    EXPECT_EQ(*store.counters().find("tags"), 9);
    EXPECT_EQ(*store.counters().find("items"), 2);
    EXPECT_EQ(store.counters().find("odd"), nullptr);
    EXPECT_EQ(store.dirty(), std::vector<std::string>{"_counters"});
    store.takeDirty();
    store.applyRemote("_counters/all", std::nullopt);
    EXPECT_EQ(*store.counters().find("people"), 5);
    EXPECT_EQ(store.dirty(), std::vector<std::string>{"_counters"});
}

TEST_F(ApplyRemote, RecordsAreReplacedInPlaceAddedAtTheEndOrDeleted) {
    store.applyRemote("people/e1", std::string(R"({"name":"Asha P.","salary":15000})"));
    // The id comes from the key, so an id member in the text is dropped and does not become a
    // value.
    store.applyRemote("people/e3", std::string(R"({"id":"ignored","name":"Chen"})"));
    EXPECT_EQ(ids(store.table("people")), (std::vector<std::string>{"e1", "e2", "e3"}));
    EXPECT_EQ(encodeObject(store.find("people", "e1")->values), R"({"name":"Asha P.","salary":15000})");
    EXPECT_EQ(encodeObject(store.find("people", "e3")->values), R"({"name":"Chen"})");

    store.applyRemote("people/e2", std::nullopt);
    EXPECT_EQ(ids(store.table("people")), (std::vector<std::string>{"e1", "e3"}));
    EXPECT_EQ(store.dirty(), std::vector<std::string>{"people"});

    // A record id may itself hold "/": only the first one splits.
    store.applyRemote("tags/a/b", std::string(R"({"name":"Sick"})"));
    EXPECT_NE(store.find("tags", "a/b"), nullptr);
}

TEST_F(ApplyRemote, DeletingAMissingRecordOnlyMarksItsTableDirty) {
    store.applyRemote("items/none", std::nullopt);
    EXPECT_TRUE(store.table("items").empty());
    EXPECT_EQ(store.dirty(), std::vector<std::string>{"items"});
}

TEST_F(ApplyRemote, UnknownOrMalformedKeysAreIgnored) {
    const auto before = store.snapshot();
    // In turn: an undeclared table, no slash, an empty table name, an empty key, an unknown name
    // with an underscore, and a table name in the wrong letter case.
    for (const char* key : {"loans/x1", "people", "/e1", "", "_other/all", "People/e1"})
        store.applyRemote(key, std::string(R"({"name":"Intruder"})"));
    store.applyRemote("nosuch/e1", std::nullopt);
    EXPECT_EQ(store.snapshot(), before);
    EXPECT_TRUE(store.dirty().empty());
    // The snapshot leaves out undeclared tables, so comparing it would not reveal a stored loans
    // record; this looks at the table directly.
    EXPECT_TRUE(store.table("loans").empty()); // a table of another declaration
}

} // namespace
} // namespace tallivant
