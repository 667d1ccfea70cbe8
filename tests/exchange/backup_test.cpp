/*
 * Exercises backup and restore through real controllers over temporary folders: buildBackup turns
 * a store into one JSON text, and applyBackup replaces a controller's data with such a text, or
 * throws and leaves the old data in place. Many tests compare buildBackup's text before and after,
 * which stands for the state in memory, and several compare the files on disk as well. Failing
 * writes come from a faulty file system handed to the controller. The derived fixture restores
 * from a path instead, where size, encoding and readability matter too.
 */
#include "core/clock.h"
#include "core/controller.h"
#include "core/errors.h"
#include "exchange/backup.h"
#include "staff/app.h"
#include "support/faulty_file_system.h"
#include "support/ledger_app.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace tallivant {
namespace {

using test::ledgerApp;
using test::TempDir;

// Stores a record under an id the test chooses, in one committed change, so that both the store
// and its files hold it before a restore is tried.
void putAndSave(AppController& c, Record record) {
    AppController::Change change = c.begin();
    change.put(std::move(record));
    change.commit();
}
using test::values;

// Every file of a folder with its bytes.
std::map<std::string, std::string> folderFiles(const std::string& folder) {
    // Directory iteration has no specified order; a map sorted by name makes two snapshots
    // comparable with ==.
    std::map<std::string, std::string> files;
    // Subfolders are not entered: one such as restore-undo counts as a single entry under its own
    // name.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = TempDir::read(entry.path().string());
    return files;
}

class Backup : public ::testing::Test {
protected:
    // The services hold a plain pointer to this clock, so it must outlive the controllers. It
    // does: they are locals of the tests or a member of the derived fixture, which is destroyed
    // before this base.
    FixedDayClock clock{Date{2024, 3, 5}};
    TempDir dir;

    std::unique_ptr<AppController> controllerIn(const std::string& folder, const AppDefinition& app = ledgerApp(),
                                                FileSystem& fs = nativeFileSystem()) {
        AppController::Services services;
        services.clock = &clock;
        // Does nothing when the folder exists already, so a second controller can be opened on a
        // folder that another has written, to read it back.
        std::filesystem::create_directories(folder);
        return std::make_unique<AppController>(app, DocumentFolder(app.id, folder, fs), services);
    }

    // A store with something of every kind: texts that need escaping, whole and fractional
    // doubles, integers, booleans, null, a counter, and one declared table left empty.
    // It arrives as from another device: a text with a line break in a one-line field is nothing
    // a person could type here, but a backup must still carry it.
    static void fill(AppController& c) {
        // Keys are "table/id" with the record as JSON text; "_settings/all" and "_counters/all"
        // address the settings and the counters in the same way.
        StoreAdapter& s = c.syncStore();
        s.applyRemote("_settings/all", std::string(R"({"business":"Rao \"Tools\"","decimals":2,"ratio":0.5})"));
        s.applyRemote("_counters/all", std::string(R"({"items":7})"));
        s.applyRemote("people/p1", std::string(R"({"name":"Asha Rao"})"));
        s.applyRemote("items/r1", std::string("{\"number\":\"IT-0007\",\"price\":15000.0,\"qty\":14,\"active\":true,"
                                              "\"note\":null,\"name\":\"\xC3\x9Cmit\\n\",\"owner\":\"p1\"}"));
        s.applyRemote("items/0a", std::string(R"({"name":"second","price":-0.25})"));
        // The entries above went in without a begin and commit, so they are written out here.
        // Tests that snapshot the folder or expect an empty dirty list rely on it.
        c.persist();
    }

    // What fill stores, as the exact backup text. Records keep their order of arrival, r1 before
    // 0a, although 0a would sort first. Numbers keep their kind: 15000.0 has its point, 14 has
    // none. The table tags, never filled, is still listed as an empty array.
    static constexpr const char* kFilled =
        "{\"format\":\"quorbel-ledgerly-backup\",\"version\":1,"
        "\"settings\":{\"business\":\"Rao \\\"Tools\\\"\",\"decimals\":2,\"ratio\":0.5},"
        "\"counters\":{\"items\":7},"
        "\"tables\":{\"people\":[{\"id\":\"p1\",\"name\":\"Asha Rao\"}],"
        "\"items\":[{\"id\":\"r1\",\"number\":\"IT-0007\",\"price\":15000.0,\"qty\":14,\"active\":true,\"note\":null,"
        "\"name\":\"\xC3\x9Cmit\\n\",\"owner\":\"p1\"},{\"id\":\"0a\",\"name\":\"second\",\"price\":-0.25}],"
        "\"tags\":[]}}";
};

TEST_F(Backup, BuildsCompactDocumentInStoredOrder) {
    auto c = controllerIn(dir.file("a"));
    fill(*c);
    EXPECT_EQ(buildBackup(c->store()), kFilled);
    EXPECT_TRUE(c->store().dirty().empty()); // building reads only
}

TEST_F(Backup, EmptyStoreStillListsEveryTable) {
    auto c = controllerIn(dir.file("a"));
    EXPECT_EQ(buildBackup(c->store()), "{\"format\":\"quorbel-ledgerly-backup\",\"version\":1,\"settings\":{},"
                                       "\"counters\":{},\"tables\":{\"people\":[],\"items\":[],\"tags\":[]}}");
}

TEST_F(Backup, FileNameCarriesAppIdAndDay) {
    EXPECT_EQ(backupFileName(staff::app(), Date{2024, 3, 5}), "tallivant-backup-2024-03-05.json");
}

TEST_F(Backup, RestoreRoundTripsByteForByteAndWritesEveryDocument) {
    auto source = controllerIn(dir.file("source"));
    fill(*source);
    const std::string backup = buildBackup(source->store());

    auto target = controllerIn(dir.file("target"));
    // This record is not in the backup, so the equal texts below also show that a restore replaces
    // the data and does not merge into it.
    putAndSave(*target, Record{"tags", "old", values({{"name", "to be replaced"}})});
    int notified = 0;
    Subscription listening = target->addListener([&] { ++notified; });

    applyBackup(*target, backup);

    EXPECT_EQ(buildBackup(target->store()), backup);
    // How often listeners are told is left open; a restore that told them nothing would leave them
    // showing the old data.
    EXPECT_GE(notified, 1);
    EXPECT_TRUE(target->store().dirty().empty());
    // What was written reads back as the same data.
    auto reread = controllerIn(dir.file("target"));
    // This controller has only the files to go by, so equal texts here prove what was written, not
    // what the first one still holds in memory.
    reread->loadAll();
    EXPECT_EQ(buildBackup(reread->store()), backup);
    // An empty table must be written as well: if its file were passed over, the old tag would be
    // back at the next load.
    EXPECT_EQ(TempDir::read(dir.file("target/tags.json.json")), "[]");

    // Numbering continues from the restored counter.
    Record item = target->newRecord("items", values({{"name", "new"}}));
    EXPECT_EQ(target->saveRecord(item).text("number"), "IT-0008");
}

// A backup whose counter is behind the numbers it holds (edited by hand, or made by an older
// version) restores with the counter raised to them, so no number is given twice.
TEST_F(Backup, RestoredCountersReachTheHighestNumberOfTheirTable) {
    auto target = controllerIn(dir.file("target"));
    applyBackup(*target, "{\"format\":\"quorbel-ledgerly-backup\",\"counters\":{\"items\":1},"
                         "\"tables\":{\"items\":[{\"id\":\"a\",\"number\":\"IT-0003\"},{\"id\":\"b\","
                         "\"number\":\"IT-0002\"}]}}");
    // The highest number counts, not the last one read: IT-0003 comes before IT-0002 in the table,
    // and the counter goes from 1 to 3.
    EXPECT_EQ(*target->store().counters().find("items"), 3);
    Record item = target->newRecord("items", values({{"name", "new"}}));
    EXPECT_EQ(target->saveRecord(item).text("number"), "IT-0004");
}

TEST_F(Backup, StaffDeclarationRoundTrips) {
    auto source = controllerIn(dir.file("source"), staff::app());
    Record e = source->newRecord("employees", values({{"name", "Bilal Ahmed"}, {"salary", std::int64_t{45000}}}));
    source->saveRecord(e);
    putAndSave(*source,
               Record{"attendance", "a1",
                      values({{"employee", e.id}, {"date", "2024-03-04"}, {"status", "Present"}, {"ot", 1.5}})});
    const std::string backup = buildBackup(source->store());
    // Makes sure the employee really is in the backup; two texts that both lacked it would also
    // compare equal below.
    ASSERT_NE(backup.find("\"tables\":{\"employees\":[{\"id\":\"" + e.id + "\""), std::string::npos);

    auto target = controllerIn(dir.file("target"), staff::app());
    applyBackup(*target, backup);
    EXPECT_EQ(buildBackup(target->store()), backup);
}

TEST_F(Backup, ToleratesMissingAndMalformedParts) {
    auto c = controllerIn(dir.file("a"));
    // Filled first, so that parts the backup leaves out are seen to be cleared and not merely to
    // have been empty all along.
    fill(*c);

    // Another version, no settings, a fractional and a negative counter, an undeclared table, a
    // table that is not an array, elements that are not objects, ids that are numbers, missing or after the values,
    // and a repeated id whose later record wins.
    applyBackup(
        *c, "{\"format\":\"quorbel-ledgerly-backup\",\"version\":2,"
            "\"counters\":{\"items\":7.9,\"people\":-2.5},"
            "\"tables\":{\"ghosts\":[{\"id\":\"g\"}],"
            "\"items\":[{\"id\":\"a\",\"name\":\"first\"},5,\"x\",null,{\"id\":42,\"name\":\"answer\"},"
            "{\"name\":\"no id\"},{\"name\":\"late id\",\"id\":\"b\"},{\"id\":\"a\",\"name\":\"second\",\"qty\":3}],"
            "\"tags\":{\"id\":\"t\"}}}");

    // The record without an id gets a new one of its own.
    std::vector<std::string> itemIds = test::ids(c->store().table("items"));
    // Eight elements make four records: 5, "x" and null are skipped, and the two with id "a"
    // become one, which keeps the first one's place and has the second one's values. The order is
    // then a, 42, the new id, b, which puts the new one at index 2.
    ASSERT_EQ(itemIds.size(), 4u);
    const std::string fresh = itemIds[2];
    // A missing id must not be turned into the text "null", which several such records would then
    // share.
    EXPECT_NE(fresh, "null");
    // Counters are cut toward zero: 7.9 gives 7 and -2.5 gives -2, where rounding down would give
    // -3. The numeric id 42 becomes the text "42", the undeclared table ghosts is dropped, and
    // tags, being an object, counts as empty. The version written is 1 whatever version was read.
    EXPECT_EQ(buildBackup(c->store()),
              "{\"format\":\"quorbel-ledgerly-backup\",\"version\":1,\"settings\":{},"
              "\"counters\":{\"items\":7,\"people\":-2},"
              "\"tables\":{\"people\":[],\"items\":[{\"id\":\"a\",\"name\":\"second\",\"qty\":3},"
              "{\"id\":\"42\",\"name\":\"answer\"},{\"id\":\"" +
                  fresh +
                  "\",\"name\":\"no id\"},{\"id\":\"b\",\"name\":\"late "
                  "id\"}],\"tags\":[]}}");
    // Settings are back to their defaults, on disk as well.
    EXPECT_EQ(c->moneyFormat().symbol, "Rs");
    // The settings from fill had 2 decimals, so 0 shows that the money format follows the replaced
    // settings.
    EXPECT_EQ(c->moneyFormat().decimals, 0);
    EXPECT_EQ(TempDir::read(dir.file("a/settings.json.json")), "{}");
    // The backup names no people table, yet its file is written as empty, so p1 does not return at
    // the next load.
    EXPECT_EQ(TempDir::read(dir.file("a/people.json.json")), "[]");
    EXPECT_EQ(TempDir::read(dir.file("a/counters.json.json")), "{\"items\":7,\"people\":-2}");
}

TEST_F(Backup, MalformedSettingsAndTablesMembersCountAsAbsent) {
    auto c = controllerIn(dir.file("a"));
    fill(*c);
    // A whole member of the wrong type is passed over, while a single counter of the wrong type,
    // inside a proper counters object, makes the restore fail in the next test.
    applyBackup(*c, "{\"format\":\"quorbel-ledgerly-backup\",\"settings\":[1],\"counters\":\"x\",\"tables\":7}");
    EXPECT_EQ(buildBackup(c->store()), "{\"format\":\"quorbel-ledgerly-backup\",\"version\":1,\"settings\":{},"
                                       "\"counters\":{},\"tables\":{\"people\":[],\"items\":[],\"tags\":[]}}");
}

TEST_F(Backup, RefusedBackupChangesNeitherStoreNorFiles) {
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const std::string notOurs = "This is not a Ledgerly backup file.";
    // The 301 empty objects take only 2 + 300 * 3 = 902 characters, well under the limit of 4000
    // set below. Each gets an id when restored, though, and at four characters an id the records
    // already come to 301 * 14 = 4214. The size therefore has to be judged on what would be
    // written, not on what was read.
    std::string emptyObjects = "{}";
    for (int i = 0; i < 300; ++i)
        emptyObjects += ",{}";
    // Several cases are wrong only late in the text: the bad "items" counter follows a good one
    // for people. A restore that applied parts as it read them would show up as a changed store.
    const std::vector<Case> cases = {
        {"not JSON", "{\"format\":\"quorbel-ledgerly-backup\"", "The file is not valid JSON."},
        {"nested too deeply",
         "{\"format\":\"quorbel-ledgerly-backup\",\"tables\":{\"tags\":[{\"id\":\"t\",\"x\":" + std::string(600, '[') +
             std::string(600, ']') + "}]}}",
         "The file's JSON is nested too deeply to be read."},
        {"empty", "", "The file is not valid JSON."},
        {"an array", "[{\"format\":\"quorbel-ledgerly-backup\"}]", notOurs},
        {"another app", "{\"format\":\"quorbel-tallivant-backup\",\"version\":1,\"tables\":{}}", notOurs},
        {"no format", "{\"version\":1,\"tables\":{\"people\":[]}}", notOurs},
        {"format not a text", "{\"format\":1}", notOurs},
        {"format in other case", "{\"format\":\"Quorbel-ledgerly-backup\"}", notOurs},
        {"counter not a number",
         "{\"format\":\"quorbel-ledgerly-backup\",\"counters\":{\"people\":1,\"items\":\"7\"},"
         "\"tables\":{\"items\":[{\"id\":\"z\"}]}}",
         "The backup's counter \"items\" is not a number."},
        {"a table past the document limit, made of empty objects",
         "{\"format\":\"quorbel-ledgerly-backup\",\"tables\":{\"tags\":[" + emptyObjects + "]}}",
         "The backup's tags table is larger than the 64 MB a document may hold."},
        {"counter past a billion", "{\"format\":\"quorbel-ledgerly-backup\",\"counters\":{\"items\":1e300}}",
         "The backup's counter \"items\" is larger than 1000000000."},
    };
    auto c = controllerIn(dir.file("a"));
    fill(*c);
    // The expected message still says 64 MB, since its wording does not follow this lowered limit.
    c->folder().setSizeLimit(4000); // the document limit, scaled down: 64 MB in use
    const std::string before = buildBackup(c->store());
    const auto filesBefore = folderFiles(dir.file("a"));
    int notified = 0;
    Subscription listening = c->addListener([&] { ++notified; });

    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        try {
            applyBackup(*c, k.text);
            // Records the failure without leaving the loop, so the checks below still show what
            // the accepted text did and the remaining cases run. An exception of another type is
            // not caught here and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), k.message);
        }
        EXPECT_EQ(buildBackup(c->store()), before);
        // A restore-undo folder would count as an extra entry, so a refused backup must be turned
        // down before a place for the copy of the old data is made.
        EXPECT_EQ(folderFiles(dir.file("a")), filesBefore);
    }
    EXPECT_EQ(notified, 0);
}

// A restore is one change: when a document cannot be written, the old data stays, in memory and on
// disk, whichever step of whichever document fails.
TEST_F(Backup, AFailedWriteLeavesTheOldDataEverywhere) {
    auto source = controllerIn(dir.file("source"));
    fill(*source);
    const std::string backup = buildBackup(source->store());

    // The three steps at which writing one document can fail. Each gets a folder of its own, so
    // nothing left by one failure can affect the next.
    for (auto step : {test::FaultyFileSystem::Step::create, test::FaultyFileSystem::Step::write,
                      test::FaultyFileSystem::Step::rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        const std::string folder = dir.file("target" + std::to_string(static_cast<int>(step)));
        // Declared before the controller that writes through it, so that it is destroyed after it.
        test::FaultyFileSystem fs;
        auto target = controllerIn(folder, ledgerApp(), fs);
        putAndSave(*target, Record{"tags", "old", values({{"name", "kept"}})});
        const std::string before = buildBackup(target->store());
        const auto files = folderFiles(folder);
        // Only the items document fails while the others stay writable. A restore that simply
        // wrote one after another could leave new tables beside old ones.
        fs.setTarget("items.json.json");
        fs.failAt(step);
        EXPECT_THROW(applyBackup(*target, backup), WriteError);
        fs.reset();
        EXPECT_EQ(buildBackup(target->store()), before);
        auto after = folderFiles(folder);
        // The failed restore may leave this folder behind; it was not there at the snapshot, so it
        // is taken out before comparing. Erasing a name that is absent does nothing.
        after.erase("restore-undo");
        EXPECT_EQ(after, files);
    }
}

TEST_F(Backup, TheReplacedDataIsKeptAndRestoringItBringsItBack) {
    auto source = controllerIn(dir.file("source"));
    fill(*source);
    const std::string backup = buildBackup(source->store());
    auto target = controllerIn(dir.file("target"));
    putAndSave(*target, Record{"tags", "old", values({{"name", "kept"}})});
    const std::string before = buildBackup(target->store());

    const std::string kept = applyBackup(*target, backup);
    // With position 0, rfind matches at the very start or not at all, so this tests a prefix. The
    // rest of the name is left open.
    EXPECT_EQ(kept.rfind(dir.file("target/restore-undo/ledgerly-before-restore-"), 0), 0u) << kept;
    // The copy is itself a complete backup text, which is why the next line can hand it straight
    // back to applyBackup.
    EXPECT_EQ(TempDir::read(kept), before);
    applyBackup(*target, TempDir::read(kept));
    EXPECT_EQ(buildBackup(target->store()), before);
}

// The restore-undo folder after a sequence of restores: which data it still holds. Restores that
// fail or are refused never take a copy away, copies of the same data count once, and of different
// data the five newest stay.
TEST_F(Backup, RestoreUndoKeepsTheWayBackThroughAnySequence) {
    enum class Op { restore, failedRestore, refused };
    struct Step {
        Op op;
        int data; // which backup: 1 to 7
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> kept; // the data the folder holds copies of, 0 being the data first there
    };
    // A copy holds the data a restore replaces, not the data it brings, so the kept numbers run
    // one step behind: restores 1 to 7 replace 0 to 6, of which 2 to 6 stay. A failed restore adds
    // no copy: after 1, a failed 2 and then 3, the folder holds 0 and 1.
    const std::vector<Case> cases = {
        {"a wrong restore, then five that fail to write",
         {{Op::restore, 1},
          {Op::failedRestore, 2},
          {Op::failedRestore, 3},
          {Op::failedRestore, 4},
          {Op::failedRestore, 5},
          {Op::failedRestore, 6}},
         {0}},
        {"a wrong restore, then refused files",
         {{Op::restore, 1},
          {Op::refused, 0},
          {Op::refused, 0},
          {Op::refused, 0},
          {Op::refused, 0},
          {Op::refused, 0},
          {Op::refused, 0}},
         {0}},
        {"seven different restores keep the five newest",
         {{Op::restore, 1},
          {Op::restore, 2},
          {Op::restore, 3},
          {Op::restore, 4},
          {Op::restore, 5},
          {Op::restore, 6},
          {Op::restore, 7}},
         {2, 3, 4, 5, 6}},
        {"the same backup again keeps one copy of it", {{Op::restore, 1}, {Op::restore, 1}}, {0, 1}},
        {"going back and forth never pushes out the first data",
         {{Op::restore, 1},
          {Op::restore, 2},
          {Op::restore, 1},
          {Op::restore, 2},
          {Op::restore, 1},
          {Op::restore, 2},
          {Op::restore, 1},
          {Op::restore, 2}},
         {0, 1, 2}},
        {"a failed restore among good ones", {{Op::restore, 1}, {Op::failedRestore, 2}, {Op::restore, 3}}, {0, 1}},
    };
    // Built in a store of its own with the same two ids each time, so backups differ by their
    // names alone and one number gives the same text on every call. Recognising the copies by
    // their bytes depends on that.
    auto backupOf = [&](int data) {
        RecordStore store(ledgerApp(), clock);
        store.put(Record{"tags", "t", values({{"name", "data " + std::to_string(data)}})});
        store.put(Record{"items", "i", values({{"name", "item " + std::to_string(data)}})});
        return buildBackup(store);
    };
    int folders = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string folder = dir.file("undo" + std::to_string(++folders));
        test::FaultyFileSystem fs;
        auto target = controllerIn(folder, ledgerApp(), fs);
        // Data 0 is saved record by record, since restoring it would already put a copy into the
        // folder.
        putAndSave(*target, Record{"tags", "t", values({{"name", "data 0"}})});
        putAndSave(*target, Record{"items", "i", values({{"name", "item 0"}})});
        // Taken from the controller itself, because a copy of data 0 is made from this store and
        // not from the one backupOf builds.
        const std::string first = buildBackup(target->store());
        std::string current = first;
        for (const Step& step : k.steps) {
            if (step.op == Op::refused) {
                // The format alone turns this file down, so the step's data number is not used.
                EXPECT_THROW(applyBackup(*target, "{\"format\":\"something else\"}"), UserError);
            } else if (step.op == Op::failedRestore) {
                fs.setTarget("items.json.json");
                fs.failAt(test::FaultyFileSystem::Step::create);
                EXPECT_THROW(applyBackup(*target, backupOf(step.data)), WriteError);
                fs.reset();
            } else {
                applyBackup(*target, backupOf(step.data));
                // Moves on only after a restore that succeeded; after the other two kinds of step
                // the store must still equal the earlier text.
                current = backupOf(step.data);
            }
            EXPECT_EQ(buildBackup(target->store()), current);
        }
        std::vector<int> kept;
        for (const auto& [name, bytes] : folderFiles(folder + "/restore-undo")) {
            // Copies are recognised by content, as their names tell nothing about the data. One
            // that matches none of the eight data sets stays -1, which no case expects, so it
            // fails the comparison.
            int data = -1;
            for (int d = 0; d <= 7; ++d)
                if (bytes == (d == 0 ? first : backupOf(d))) data = d;
            kept.push_back(data);
        }
        // The copies come in order of file name, so they are sorted to match the expected lists.
        // Two copies of the same data would appear twice and fail.
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, k.kept);
    }
}

// A restore killed while writing its copy leaves a partial file that the next writer removes.
TEST_F(Backup, APartialCopyInRestoreUndoIsRemovedAtTheNextWritingStart) {
    const std::string folder = dir.file("data");
    std::filesystem::create_directories(folder + "/restore-undo");
    TempDir::write(folder + "/restore-undo/ledgerly-before-restore-20240305-101010.json.tmp", "{\"format\":\"quo");
    TempDir::write(folder + "/restore-undo/ledgerly-before-restore-20240305-090000.json", "kept");
    // Built by hand and not with controllerIn, because the folder has to be locked before it is
    // moved into the controller.
    DocumentFolder documents(ledgerApp().id, folder);
    // Nothing else uses this new temporary folder, so the lock must be had without waiting.
    // Without it the test would not be acting as a writer, and it stops here.
    ASSERT_TRUE(documents.lock(std::chrono::milliseconds(0)));
    AppController::Services services;
    services.clock = &clock;
    AppController c(ledgerApp(), std::move(documents), services);
    c.start();
    // Comparing the whole folder shows both halves of the rule: the partial file is gone, and the
    // finished copy is still there with its bytes unchanged.
    EXPECT_EQ(folderFiles(folder + "/restore-undo"),
              (std::map<std::string, std::string>{{"ledgerly-before-restore-20240305-090000.json", "kept"}}));
}

class RestoreFile : public Backup {
protected:
    // Base members are built before this one, so dir and clock are ready when the initializer uses
    // them.
    std::unique_ptr<AppController> c = controllerIn(dir.file("data"));
    std::string before;

    void SetUp() override {
        fill(*c);
        before = buildBackup(c->store());
    }

    // Gives back the message of the UserError, or "accepted" when there was none, so an unexpected
    // success shows up as a readable mismatch. Exceptions of other types pass through and fail the
    // test.
    std::string refusal(const std::string& path, std::optional<std::size_t> limit = std::nullopt) {
        try {
            restoreBackupFile(*c, path, limit);
        } catch (const UserError& e) {
            return e.what();
        }
        return "accepted";
    }
};

TEST_F(RestoreFile, ReadsFileUpToTheSizeLimit) {
    // A valid backup padded with white space to exactly the limit is read; one byte more is not.
    std::string text = "{\"format\":\"quorbel-ledgerly-backup\",\"tables\":{\"tags\":[{\"id\":\"t1\"}]}}";
    constexpr std::size_t kLimit = 3 * 1024 * 1024;
    // White space after the closing brace is valid JSON, so the padding changes the size and
    // nothing else. The limit is 3145728 bytes, which the message gives as 3 MB.
    text.resize(kLimit, ' ');
    TempDir::write(dir.file("at-limit.json"), text);
    TempDir::write(dir.file("over-limit.json"), text + " ");

    // The refusal comes first, while the store still holds the data in before; the accepted
    // restore further down replaces it.
    EXPECT_EQ(refusal(dir.file("over-limit.json"), kLimit), "The file is larger than 3 MB.");
    EXPECT_EQ(buildBackup(c->store()), before);
    // Whatever this program can write is accepted: the settings and every table at the document
    // limit, for the staff records as for the small ledger here.
    for (const AppDefinition* app : {&staff::app(), &c->definition()})
        EXPECT_GE(maxBackupBytes(*app), (app->tables.size() + 1) * DocumentFolder::kMaxDocumentBytes) << app->id;

    restoreBackupFile(*c, dir.file("at-limit.json"), kLimit);
    EXPECT_EQ(buildBackup(c->store()), "{\"format\":\"quorbel-ledgerly-backup\",\"version\":1,\"settings\":{},"
                                       "\"counters\":{},\"tables\":{\"people\":[],\"items\":[],"
                                       "\"tags\":[{\"id\":\"t1\"}]}}");
}

TEST_F(RestoreFile, RefusesUnreadableAndUndecodableFiles) {
    // In UTF-8 the byte E9 opens a sequence of three bytes, but a quotation mark follows it here,
    // so the text cannot be decoded.
    TempDir::write(dir.file("latin1.json"),
                   "{\"format\":\"quorbel-ledgerly-backup\",\"settings\":{\"business\":\"Caf\xE9\"}}");
    TempDir::write(dir.file("text.json"), "Name,Amount\nAsha,100\n");

    EXPECT_EQ(refusal(dir.file("latin1.json")), "The file is not valid UTF-8 text.");
    EXPECT_EQ(refusal(dir.file("text.json")), "The file is not valid JSON.");
    EXPECT_EQ(refusal(dir.file("missing.json")), "The file cannot be read.");
    // The path of a folder is answered like that of a missing file, with a message and not with
    // some other exception.
    EXPECT_EQ(refusal(dir.path()), "The file cannot be read.");
    EXPECT_EQ(buildBackup(c->store()), before);
}

TEST_F(RestoreFile, RestoresSavedBackup) {
    auto other = controllerIn(dir.file("other"));
    putAndSave(*other, Record{"people", "p9", values({{"name", "Chen"}})});
    const std::string backup = buildBackup(other->store());
    // The name is built from the fixed clock here and spelled out below, so a change in how
    // backups are named makes the restore fail to find its file.
    TempDir::write(dir.file(backupFileName(ledgerApp(), clock.today())), backup);

    restoreBackupFile(*c, dir.file("ledgerly-backup-2024-03-05.json"));
    EXPECT_EQ(buildBackup(c->store()), backup);
}

} // namespace
} // namespace tallivant
