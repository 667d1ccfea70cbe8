/*
 * Checks that an import can be taken back as a single change, and that the undo refuses, changing
 * nothing, once later work depends on the imported records. The records returned by the import are
 * the link between the two steps: the undo gets them and compares them with what the store holds
 * now. Each test opens a fresh data folder, imports, alters something in between and then undoes.
 * The controller writes through a file system that can be told to fail, which lets a test break
 * the save itself.
 */
#include "core/controller.h"
#include "core/errors.h"
#include "exchange/import_rows.h"
#include "exchange/import_undo.h"
#include "import_tables.h"
#include "support/faulty_file_system.h"
#include "support/ledger_app.h"
#include "support/records.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace tallivant {
namespace {

using test::FaultyFileSystem;
using test::TempDir;
using test::values;

// The clock and the file system stand before the controller that uses them, and the subscription
// after it, so that destruction in reverse order never leaves one of them in use after its end.
class UndoImport : public ::testing::Test {
protected:
    TempDir dir;
    std::string folder = dir.path();
    int folders = 0;
    FixedDayClock clock{Date{2025, 3, 14}};
    FaultyFileSystem fs;
    std::unique_ptr<AppController> c;
    Subscription listening;
    int notified = 0;

    // A new data folder holding one person, Asha, and one item of hers.
    void open() {
        // Every call gets a folder of its own, so one test can open several times without meeting
        // the records of an earlier case.
        folder = dir.file("case" + std::to_string(++folders));
        // The subscription is dropped while its controller still exists, then the controller goes,
        // and only then is the file system reset for the next one.
        listening.reset();
        c.reset();
        fs.reset();
        AppController::Services services;
        services.clock = &clock;
        c = std::make_unique<AppController>(test::ledgerApp(), DocumentFolder("ledgerly", folder, fs), services);
        c->start();
        Record asha = save(c->newRecord("people", values({{"name", "Asha"}})));
        save(c->newRecord("items", values({{"name", "kept"}, {"owner", asha.id}})));
        // Attached after the two setup records are saved. The counter is not set back to zero, so
        // tests take a reading before the step they check.
        listening = c->addListener([this] { ++notified; });
    }

    Record save(Record record) { return c->saveRecord(record); }

    // Returns the whole result and not just the message, because the undo needs the records as
    // they were imported.
    ImportResult import(const std::string& table, std::vector<std::string> keys, const TextGrid& rows) {
        return importRows(*c, tableByKey(c->definition(), table), test::importTable(std::move(keys), rows));
    }

    std::string undo(const std::string& table, const ImportResult& result) {
        return undoImport(*c, table, result.records);
    }

    std::vector<std::string> names(const std::string& table) const {
        std::vector<std::string> out;
        for (const Record& r : c->store().table(table))
            out.push_back(r.text("name"));
        return out;
    }

    std::string storeState() const {
        std::string out;
        for (const auto& [key, text] : c->store().snapshot())
            out += key + "=" + text + "\n";
        return out;
    }

    // Reads the folder of the latest open, not the whole temporary directory.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.is_regular_file() && e.path().extension() != ".lock")
                all[e.path().filename().string()] = TempDir::read(e.path().string());
        return all;
    }
};

TEST_F(UndoImport, RemovesExactlyTheImportedRecordsAsOneChange) {
    open();
    const ImportResult result = import("items", {"name", "owner"}, {{"drill", "asha"}, {"saw", ""}, {"bit", ""}});
    ASSERT_EQ(result.records.size(), 3u);
    save(c->newRecord("items", values({{"name", "added after"}})));
    // One of them was deleted by hand meanwhile; the undo passes over it.
    c->deleteRecord(*c->store().find("items", result.records[2].id));
    // Read after the save and the deletion above, so that only the undo is measured.
    const int before = notified;

    EXPECT_EQ(undo("items", result), "Import undone.");
    EXPECT_EQ(notified, before + 1);
    // The item from before the import and the one added after it both stay: the undo goes by the
    // imported records, not by their place in the table.
    EXPECT_EQ(names("items"), (std::vector<std::string>{"kept", "added after"}));
    EXPECT_EQ(names("people"), (std::vector<std::string>{"Asha"}));
    const std::string onDisk = files()["items.json.json"];
    EXPECT_NE(onDisk.find("\"added after\""), std::string::npos);
    EXPECT_EQ(onDisk.find("\"drill\""), std::string::npos);
    EXPECT_EQ(onDisk.find("\"saw\""), std::string::npos);
}

TEST_F(UndoImport, RefusesWithoutChangingAnythingOnceWorkBuildsOnTheImport) {
    struct Case {
        const char* what;
        // Runs between the import and the undo. The functions reach the controller through the
        // fixture, so each uses the one its own round has opened; when the table is built there is
        // none yet.
        std::function<void(const ImportResult&)> after;
        const char* message;
    };
    const Case cases[] = {
        {"an imported record edited",
         [&](const ImportResult& r) {
             // Edits a copy and saves it. The refusal then names the record by its present name,
             // Chen Li, not by the imported one.
             Record chen = *c->store().find("people", r.records[1].id);
             chen.values.set("name", std::string("Chen Li"));
             save(chen);
         },
         "The import was not undone: Chen Li has changed since."},
        {"an imported record changed by another device",
         [&](const ImportResult& r) {
             // Puts a new text for the first imported person into the store as a sync would,
             // without going through saveRecord, and then writes it to disk.
             c->syncStore().applyRemote("people/" + r.records[0].id,
                                        "{\"id\":\"" + r.records[0].id + "\",\"name\":\"B.\"}");
             c->persist();
         },
         "The import was not undone: B. has changed since."},
        {"an item now owned by an imported person",
         [&](const ImportResult& r) {
             // The person is unchanged here, but removing them would leave the new item pointing
             // at an owner that no longer exists.
             save(c->newRecord("items", values({{"name", "drill"}, {"owner", r.records[0].id}})));
         },
         "The import was not undone: Bilal is used by item drill."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        open();
        const ImportResult result = import("people", {"name"}, {{"Bilal"}, {"Chen"}});
        k.after(result);
        const std::string state = storeState();
        const auto onDisk = files();
        const int before = notified;
        try {
            undo("people", result);
            // Records the failure and goes on, where FAIL would return and leave out the remaining
            // cases.
            ADD_FAILURE() << "undone";
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), k.message);
        }
        // Only one of the two people is in the way in each case, but the other must stay as well:
        // the undo takes all or nothing.
        EXPECT_EQ(storeState(), state);
        EXPECT_EQ(files(), onDisk);
        EXPECT_EQ(notified, before);
    }
}

TEST_F(UndoImport, AFailedSaveKeepsTheImportedRecords) {
    open();
    const ImportResult result = import("people", {"name"}, {{"Bilal"}, {"Chen"}});
    const std::string state = storeState();
    const auto onDisk = files();
    // Breaks the save at its rename step. Only the fact of an exception is checked, not its type
    // or text.
    fs.failAt(FaultyFileSystem::Step::rename);
    EXPECT_ANY_THROW(undo("people", result));
    EXPECT_EQ(storeState(), state);
    EXPECT_EQ(files(), onDisk);

    fs.reset();
    // The same result still serves for a second try, as the failed undo left the records equal to
    // what was imported.
    EXPECT_EQ(undo("people", result), "Import undone.");
    EXPECT_EQ(names("people"), (std::vector<std::string>{"Asha"}));
}

} // namespace
} // namespace tallivant
