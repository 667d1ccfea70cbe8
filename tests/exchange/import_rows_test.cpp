/*
 * Checks how the rows of an imported file become records: reading date text, matching file keys to
 * a table's fields, and saving rows through a running controller. The first two tests call the
 * parsing and mapping functions directly. The others use a fixture that keeps a real document
 * folder in a temporary directory, so a test can compare the store, the files on disk and the
 * notifications after one import. There open must run first, as the controller and its listener
 * exist only from then on.
 */
#include "core/controller.h"
#include "core/errors.h"
#include "exchange/import_rows.h"
#include "import_tables.h"
#include "support/ledger_app.h"
#include "support/records.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace tallivant {
namespace {

using test::TempDir;
using test::values;

TEST(ParseImportDate, ReadsTheCommonForms) {
    struct Case {
        const char* text;
        std::optional<Date> date;
    };
    // With separators the day is read first, and the month first only when that gives no date:
    // 03/04/2024 is 3 April, while 04/13/2024 has no thirteenth month and so becomes 13 April.
    // Years of two or three digits count from 2000, so 99 gives 2099 and 024 gives 2024, but a
    // single digit is refused. A bare number such as 45292 is not taken for a date here.
    const Case cases[] = {
        {"2024-03-05", Date{2024, 3, 5}},
        {" 2024-3-5T10:00:00Z ", Date{2024, 3, 5}},
        {"2024-03-05 10:00", Date{2024, 3, 5}},
        {"2024-02-30", std::nullopt}, // matches the form, so no later form is tried
        {"2024-03-05x", std::nullopt},
        {"03/04/2024", Date{2024, 4, 3}},
        {"04/13/2024", Date{2024, 4, 13}},
        {"13/13/2024", std::nullopt},
        {"05/03/24", Date{2024, 3, 5}},
        {"5.3.99", Date{2099, 3, 5}},
        {"5-3-2024 9:15", Date{2024, 3, 5}},
        {"31/04/2024", std::nullopt},
        {"29/02/2023", std::nullopt},
        {"1/2/024", Date{2024, 2, 1}},
        {"1/2/5", std::nullopt},
        {"2024/03/05", Date{2024, 3, 5}},
        {"2024.3.5T08", Date{2024, 3, 5}},
        {"5 March 2024", Date{2024, 3, 5}},
        {"March 5th, 2024", Date{2024, 3, 5}},
        {"05 Mar 2024", Date{2024, 3, 5}},
        {"Tuesday, 5 MARCH 2024", Date{2024, 3, 5}},
        {"2024 mar 31st", Date{2024, 3, 31}},
        {"31 Feb 2024", std::nullopt},
        {"March 2024", std::nullopt},
        {"5 Mrz 2024", std::nullopt},
        {"45292", std::nullopt},
        {"0999-01-01", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
    };
    // The text is printed in quotes so that a failing case of blanks can still be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(parseImportDate(c.text), c.date) << '"' << c.text << '"';
}

TEST(MapColumns, MatchesLabelsAndKeysInAnyCaseAndSpacing) {
    const TableDef& items = tableByKey(test::ledgerApp(), "items");
    // Fields: name, price, qty, rate, when, kind, owner, active, note.
    FieldMapping mapping =
        mapColumns(items, {"number", "NAME", "name_2", "Pri-ce", "qty", "q t y", "owner", "column8"});
    // Entry by entry this is the column that feeds each field, or nothing. The name field takes
    // column 1, since name_2 is a different key once spacing and signs are dropped. Both qty and q
    // t y match one field, and the earlier column 4 wins over 5.
    FieldMapping expected = {1u, 3u, 4u, std::nullopt, std::nullopt, std::nullopt, 6u, std::nullopt, std::nullopt};
    EXPECT_EQ(mapping, expected);
}

// Members are destroyed in reverse order, so the subscription goes before the controller, and the
// controller before the clock it points to and the folder it writes in. Keep that order when
// adding members.
class ImportRows : public ::testing::Test {
protected:
    TempDir dir;
    // The controller gets a pointer to this clock. Its day is what a date field defaulting to
    // today receives, as the lending test shows with 2025-03-14.
    FixedDayClock clock{Date{2025, 3, 14}};
    std::unique_ptr<AppController> c;
    Subscription listening;
    // Counts every call of the listener since open, including those for a test's own setup, so
    // tests compare it with a reading taken just before the step they check.
    int notified = 0;

    AppController& open(const AppDefinition& app) {
        AppController::Services services;
        services.clock = &clock;
        c = std::make_unique<AppController>(app, DocumentFolder("ledgerly", dir.path()), services);
        c->start();
        // Added after start, so whatever start itself reports is not counted.
        listening = c->addListener([this] { ++notified; });
        return *c;
    }

    // Maps each file name to its whole content, so two results are equal only if no file was
    // added, removed or rewritten differently. Lock files are left out because they are not data.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.is_regular_file() && e.path().extension() != ".lock")
                all[e.path().filename().string()] = TempDir::read(e.path().string());
        return all;
    }

    // Lists the dirty documents after the contents, so a change left waiting to be saved shows up
    // even where the texts are equal.
    std::string storeState() const {
        std::string out;
        for (const auto& [key, text] : c->store().snapshot())
            out += key + "=" + text + "\n";
        for (const std::string& d : c->store().dirty())
            out += "dirty " + d + "\n";
        return out;
    }

    // Copies the records in the order the store gives them, which lets a test address them by
    // index in the order of the imported rows.
    std::vector<Record> records(const std::string& table) const {
        std::vector<Record> out;
        for (const Record& r : c->store().table(table))
            out.push_back(r);
        return out;
    }

    // Runs the import and returns the sentence made from its result, so one string comparison
    // covers the counts, the reasons and the wording.
    std::string importInto(const std::string& table, const ImportTable& rows) {
        const TableDef& def = tableByKey(c->definition(), table);
        return importMessage(*c, def, importRows(*c, def, rows));
    }
};

TEST_F(ImportRows, ReadsEachCellAsItsFieldNeeds) {
    open(test::ledgerApp());
    {
        // Two people share a name to show that a reference found by name takes the first of them,
        // p1. The third has an empty name and is found by the text (UNTITLED), in any case.
        AppController::Change change = c->begin();
        change.put(Record{"people", "p1", values({{"name", "Özil Khan"}})});
        change.put(Record{"people", "p2", values({{"name", "Özil Khan"}})});
        change.put(Record{"people", "p3", values({{"name", ""}})});
        change.commit();
    }
    // The number column is ignored, so IT-9 gives way to the next number of the table. In amounts
    // a comma before three digits groups them, while the one in 1,23 marks decimals; brackets make
    // (300) negative.
    ImportTable rows = test::importTable(
        {"number", "name", "price", "qty", "rate", "when", "kind", "owner", "active", "note"},
        {
            {"IT-9", " drill ", "Rs. 1,234/-", "1,23", "12.5%", "5 March 2024", "Gadget", "özil khan", "TRUE", "a\nb"},
            {"", "saw", "letters", "(300)", "", "2024-02-30", "", "nobody", "No", ""},
            {"", "bit", "", "", "", "45292", "Part", "(UNTITLED)", "y", ""},
        });
    // Read after the setup has been committed, so that the people added above do not count.
    const int notifiedBefore = notified;
    // "Gadget" is none of the options: the file's value is kept, and counted.
    EXPECT_EQ(importInto("items", rows),
              "Imported 3 items. Rows with a value that is none of its field's choices, kept as written: 1.");
    EXPECT_EQ(notified, notifiedBefore + 1); // one change, written once

    std::vector<Record> items = records("items");
    ASSERT_EQ(items.size(), 3u);
    // A choice field holds its first option from the start, so its entry comes first.
    EXPECT_EQ(items[0].values, values({{"kind", "Gadget"},
                                       {"name", "drill"},
                                       {"price", 1234.0},
                                       {"qty", 1.23},
                                       {"rate", 12.5},
                                       {"when", "2024-03-05"},
                                       {"owner", "p1"},
                                       {"active", true},
                                       {"note", "a\nb"},
                                       {"number", "IT-0001"}}));
    // Unreadable cells: numbers become 0, dates and references keep their default (none here).
    EXPECT_EQ(items[1].values, values({{"kind", "Tool"},
                                       {"name", "saw"},
                                       {"price", 0.0},
                                       {"qty", -300.0},
                                       {"active", false},
                                       {"number", "IT-0002"}}));
    // An empty price cell leaves the field out altogether, unlike the unreadable one in the row
    // before, which became 0.
    EXPECT_EQ(items[2].values,
              values({{"kind", "Part"}, {"name", "bit"}, {"owner", "p3"}, {"active", true}, {"number", "IT-0003"}}));

    // What the store shows is on disk, and importing again adds the records again.
    EXPECT_NE(files()["items.json.json"].find("\"number\":\"IT-0003\""), std::string::npos);
    EXPECT_EQ(importInto("items", rows),
              "Imported 3 items. Rows with a value that is none of its field's choices, kept as written: 1.");
    EXPECT_EQ(c->store().table("items").size(), 6u);
}

TEST_F(ImportRows, DropsRowsTheCheckRefusesAndSaysWhy) {
    open(test::lendingApp());
    ImportTable rows =
        test::importTable({"name", "creditlimit", "since", "tier"}, {
                                                                        {"Asha", "", "", ""},
                                                                        {"Bilal", "500", "not a date", ""},
                                                                        {"", "700", "", ""},
                                                                        {"Chen", "0", "01/02/2024", "Platinum"},
                                                                    });
    // Asha has no limit and the third row has no name, so both are refused. Chen's limit of 0
    // counts as given. Bilal's unreadable date does not refuse his row but leaves the default in
    // place.
    EXPECT_EQ(importInto("people", rows),
              "Imported 2 people. 2 rows were skipped: Credit limit is required (1), Name "
              "is required (1). Rows with a value that is none of its field's choices, kept as written: 1.");
    std::vector<Record> people = records("people");
    ASSERT_EQ(people.size(), 2u);
    // Defaults of every kind stay where the file has nothing; dropped rows use up no number.
    EXPECT_EQ(people[0].values, values({{"group", "Staff"},
                                        {"since", "2025-03-14"},
                                        {"hours", "09:00"},
                                        {"grace", std::int64_t{10}},
                                        {"tier", "Silver"},
                                        {"name", "Bilal"},
                                        {"limit", 500.0},
                                        {"number", "P-0001"}}));
    EXPECT_EQ(people[1].text("number"), "P-0002");
    // 01/02/2024 is read day first, as 1 February.
    EXPECT_EQ(people[1].text("since"), "2024-02-01");
    EXPECT_EQ(people[1].text("tier"), "Platinum");

    // No column feeds a required field without a default: every row is dropped.
    rows.keys = {"colour", "size", "x", "y"};
    // The same four rows under keys that match no field. Their limits are missing too, yet each
    // row is counted under one reason only, so the counts add up to the rows skipped.
    EXPECT_EQ(importInto("people", rows), "Imported 0 people. 4 rows were skipped: Name is required (4).");
    EXPECT_EQ(c->store().table("people").size(), 2u);
}

TEST_F(ImportRows, AFailedSaveLeavesStoreAndFilesAsTheyWere) {
    open(test::lendingApp());
    TextGrid grid = {{"Asha", "100"}};
    ImportTable rows = test::importTable({"name", "creditlimit"}, grid);
    ASSERT_EQ(importInto("people", rows), "Imported 1 person.");
    // Taken after one successful import, so there is a saved record, a used number and a file that
    // the failure could damage.
    const std::string stateBefore = storeState();
    const auto filesBefore = files();
    const int notifiedBefore = notified;

    // The grown table no longer fits in a document.
    for (int i = 0; i < 200; ++i)
        grid.push_back({"Person " + std::to_string(i), "100"});
    rows = test::importTable(rows.keys, grid);
    // Room for 500 more bytes, far less than the 201 records of the grown grid need. The limit is
    // set on the folder, so the import fails only when it comes to saving.
    c->folder().setSizeLimit(filesBefore.at("people.json.json").size() + 500);
    try {
        importInto("people", rows);
        FAIL() << "saved";
    } catch (const UserError& e) {
        // The wording names the standard 64 MB even though the test has lowered the limit.
        EXPECT_STREQ(e.what(), "The people cannot be saved: document too large (over 64 MB).");
    }
    EXPECT_EQ(storeState(), stateBefore);
    EXPECT_EQ(files(), filesBefore);
    EXPECT_EQ(notified, notifiedBefore);

    // Nothing of the failed import lingers: the next one numbers on from where the store was.
    c->folder().setSizeLimit(DocumentFolder::kMaxDocumentBytes);
    rows = test::importTable(rows.keys, {{"Bilal", "5"}});
    ASSERT_EQ(importInto("people", rows), "Imported 1 person.");
    EXPECT_EQ(c->store().table("people").size(), 2u);
    EXPECT_NE(files()["people.json.json"].find("\"P-0002\""), std::string::npos);
    // The failed import had 201 rows to number. Had their numbers stayed taken, the counter would
    // stand far above 2 here.
    EXPECT_EQ(files()["counters.json.json"], "{\"people\":2}");
}

} // namespace
} // namespace tallivant
