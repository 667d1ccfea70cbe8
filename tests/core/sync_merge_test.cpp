/*
 * Runs the two checks a store needs once records have come in from elsewhere: giving new numbers
 * to records that share one, and grouping records whose parent id leads to no record. The first
 * test is table driven: each case fills a fresh store, renumbers it for a list of arrived keys,
 * then compares the reported changes, the stored numbers, the dirty tables and the next number
 * drawn. The second hangs loans and payments on one person and on missing ones, groups the
 * orphans, then adds a missing parent and groups again.
 */
#include "core/sync_merge.h"
#include "support/ledger_app.h"
#include "support/records.h"

#include <gtest/gtest.h>

namespace tallivant {
namespace {

using test::lendingApp;
using test::values;

Record person(const std::string& id, const std::string& number) {
    return Record{"people", id, values({{"name", std::string("P ") + id}, {"number", number}})};
}

// The result of find is used unchecked, so the id must be one the store holds.
std::string numberOf(const RecordStore& store, const std::string& id) {
    return store.find("people", id)->text("number");
}

// Ids made here start with the time in ten base-36 digits: "gwzaayjym8" is June 2024, and
// "gwzaayjz00" a little later.
TEST(RenumberDuplicates, TheRecordMadeLaterGetsTheNextNumber) {
    struct Case {
        const char* name;
        std::vector<Record> people;
        std::vector<std::string> arrived;
        std::vector<Renumbered> expected;
    };
    // Where a repeat is resolved, the oldest holder keeps the number, whichever record arrived.
    // With P-0003 held three times and P-0004 once, the oldest keeps P-0003 and the others get
    // P-0005 and P-0006, past the highest number in the table.
    const std::vector<Case> cases = {
        {"later by time",
         {person("gwzaayjz000", "P-0007"), person("gwzaayjym80", "P-0007")},
         {"people/gwzaayjz000"},
         {{"people/gwzaayjz000", "P-0007", "P-0008"}}},
        {"the other one arrived",
         {person("gwzaayjz000", "P-0007"), person("gwzaayjym80", "P-0007")},
         {"people/gwzaayjym80"},
         {{"people/gwzaayjz000", "P-0007", "P-0008"}}},
        {"same moment: by id",
         {person("gwzaayjym81", "P-0007"), person("gwzaayjym80", "P-0007")},
         {"people/gwzaayjym81", "people/gwzaayjym80"},
         {{"people/gwzaayjym81", "P-0007", "P-0008"}}},
        {"an id of another shape counts as the oldest",
         {person("gwzaayjym80", "P-0007"), person("imported-7", "P-0007")},
         {"people/imported-7"},
         {{"people/gwzaayjym80", "P-0007", "P-0008"}}},
        {"three holders: new numbers in order of making",
         {person("gwzaayjz002", "P-0003"), person("gwzaayjym80", "P-0003"), person("gwzaayjz001", "P-0003"),
          person("gwzaayjz000", "P-0004")},
         {"people/gwzaayjz002"},
         {{"people/gwzaayjz001", "P-0003", "P-0005"}, {"people/gwzaayjz002", "P-0003", "P-0006"}}},
        // Numbers repeated here already (typed into an import file) are not sync's to change.
        {"nothing that arrived holds a repeated number",
         {person("gwzaayjz000", "P-0007"), person("gwzaayjym80", "P-0007"), person("gwzaayjz009", "P-0009")},
         {"people/gwzaayjz009", "loans/x", "_counters/all"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordStore store(lendingApp());
        for (const Record& r : c.people)
            store.put(r);
        // Empties the list after the setup puts, so that what dirty() holds below comes from
        // renumberDuplicates alone.
        store.takeDirty();
        const std::vector<Renumbered> got = renumberDuplicates(store, c.arrived);
        // The loop indexes both lists by the size of got, so a difference in size has to end the
        // test here.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].key, c.expected[i].key);
            EXPECT_EQ(got[i].from, c.expected[i].from);
            EXPECT_EQ(got[i].to, c.expected[i].to);
            // A key is the table, a slash and the id, so dropping the seven characters of
            // "people/" leaves the id.
            EXPECT_EQ(numberOf(store, got[i].key.substr(7)), c.expected[i].to);
        }
        if (got.empty()) {
            EXPECT_TRUE(store.dirty().empty());
        } else {
            // Written and sent like any change: the table and the counter that moved.
            EXPECT_NE(std::find(store.dirty().begin(), store.dirty().end(), "people"), store.dirty().end());
            EXPECT_NE(std::find(store.dirty().begin(), store.dirty().end(), "_counters"), store.dirty().end());
            // A new record afterwards draws a number nobody holds.
            EXPECT_EQ(recordNumberValue(store.nextNumber("people"), "P-"), recordNumberValue(got.back().to, "P-") + 1);
        }
    }
}

TEST(FindOrphans, GroupsChildrenByTheParentTheyNameThatIsGone) {
    RecordStore store(lendingApp());
    store.put(person("p1", "P-0001"));
    // The parent is a Value and not a string, so that a child with an empty parent, such as l3,
    // can be made too.
    auto child = [&](const char* table, const char* id, Value parent) {
        RecordMap v = values({{"amount", std::int64_t{5}}});
        v.set("person", std::move(parent));
        store.put(Record{table, id, std::move(v)});
    };
    child("loans", "l1", std::string("p1"));
    child("loans", "l2", std::string("gone"));
    child("payments", "m1", std::string("gone"));
    child("loans", "l3", Value());
    child("payments", "m2", std::string("p1"));
    child("payments", "m3", std::string("gone2"));

    const std::vector<OrphanGroup> groups = findOrphans(store);
    // Groups are expected in the order their missing ids are first met: l2 gives "gone", l3 the
    // empty id and m3 "gone2". Sorting by id would have put the empty one first.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].missingId, "gone");
    EXPECT_EQ(groups[0].parentTable, "people");
    EXPECT_EQ(groups[0].records,
              (std::vector<std::pair<std::string, std::string>>{{"loans", "l2"}, {"payments", "m1"}}));
    EXPECT_EQ(groups[1].missingId, ""); // names nobody at all
    EXPECT_EQ(groups[1].records, (std::vector<std::pair<std::string, std::string>>{{"loans", "l3"}}));
    EXPECT_EQ(groups[2].missingId, "gone2");
    // The answer for a single record has to agree with the grouping. The person p1 names no parent
    // either, yet unlike l3 it is no orphan.
    EXPECT_TRUE(isOrphan(store, *store.find("payments", "m3")));
    EXPECT_FALSE(isOrphan(store, *store.find("payments", "m2")));
    EXPECT_FALSE(isOrphan(store, *store.find("people", "p1")));

    // The parent comes back (sync brought it): they are its again.
    store.put(person("gone", "P-0002"));
    EXPECT_EQ(findOrphans(store).size(), 2u);
}

} // namespace
} // namespace tallivant
