/*
 * Checks how the controller loads, saves and deletes records, settings and counters, with no sync
 * engine given to it. The fixture opens it on a temporary folder, and tests put documents there
 * first or act through the controller and then compare both the store and the exact text on disk.
 * A file system that can be told to fail sits between the controller and the folder for the tests
 * about broken writes. Many tests depend on record numbers: a number is drawn from the counters
 * document during a save, and what happens to it depends on how the save fails.
 */
#include "core/controller.h"
#include "core/errors.h"
#include "core/translate.h"
#include "support/faulty_file_system.h"
#include "support/ledger_app.h"
#include "support/records.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace tallivant {
namespace {

using test::FaultyFileSystem;
using test::TempDir;

using test::ids;
using test::lendingApp;
using test::values;

// The file system is declared before the controller because the controller's folder keeps using
// it. A test can therefore arm a failure after open() and have it hit the next write.
class ControllerTest : public ::testing::Test {
protected:
    TempDir dir;
    FixedDayClock clock{Date{2025, 3, 14}};
    FaultyFileSystem fs;
    std::unique_ptr<AppController> controller;
    Subscription listening; // declared after the controller: it goes first
    int notifications = 0;

    AppController& open(const AppDefinition& app = lendingApp()) {
        AppController::Services services;
        services.clock = &clock;
        // Lets go of the old controller before the assignment below destroys it. This matters when
        // a test opens more than once.
        listening.reset();
        controller = std::make_unique<AppController>(app, DocumentFolder(app.id, dir.path(), fs), services);
        // Added before loading, so notifications may already be above 0 when open() returns. Tests
        // note the count first and compare against that.
        listening = controller->addListener([this] { ++notifications; });
        controller->loadAll();
        return *controller;
    }
    std::string file(const std::string& document) { return TempDir::read(dir.file(document + ".json.json")); }
    // Writes past the controller, so it has to be called before open() for the content to be
    // loaded.
    void writeFile(const std::string& document, const std::string& text) {
        TempDir::write(dir.file(document + ".json.json"), text);
    }

    // The limit is filled in because the lending app requires it. The returned record carries the
    // id and the number it was given.
    Record person(const std::string& name, double limit = 30000) {
        Record r = controller->newRecord("people", values({{"name", name}, {"limit", limit}}));
        return controller->saveRecord(r);
    }
};

// The folder does not exist yet, and that is no error: start() simply ends with an empty store.
TEST_F(ControllerTest, AnEmptyFolderLoadsAnEmptyStore) {
    AppController::Services services;
    services.clock = &clock;
    AppController c(lendingApp(), DocumentFolder("tallivant", dir.path() + "/new/data"), services);
    int seen = 0;
    Subscription seen_ = c.addListener([&] {
        ++seen;
        // Listeners may rely on the store being complete by the time they are told, so loaded()
        // must already be true here.
        EXPECT_TRUE(c.loaded());
    });
    EXPECT_FALSE(c.loaded());
    c.start();
    EXPECT_TRUE(c.loaded());
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(c.store().isEmpty());
    EXPECT_TRUE(c.store().settings().empty());
    EXPECT_TRUE(c.store().counters().empty());
    EXPECT_TRUE(c.store().dirty().empty());
}

// A temporary file is what a broken-off write leaves behind. The finished document beside it is
// the one that counts, and it must load untouched.
TEST_F(ControllerTest, StartRemovesLeftoverTemporaryFilesWhenItHoldsTheLock) {
    writeFile("people", R"([{"id":"e1","name":"Asha"}])");
    TempDir::write(dir.file("people.json.json.tmp"), "[{\"id\":\"e1\",\"na");
    TempDir::write(dir.file("settings.json.json.tmp"), "");
    AppController::Services services;
    services.clock = &clock;
    DocumentFolder folder("tallivant", dir.path());
    ASSERT_TRUE(folder.lock(std::chrono::milliseconds(0)));
    // The lock moves along with the folder, so the controller holds it when it starts.
    AppController c(lendingApp(), std::move(folder), services);
    c.start();
    EXPECT_FALSE(TempDir::exists(dir.file("people.json.json.tmp")));
    EXPECT_FALSE(TempDir::exists(dir.file("settings.json.json.tmp")));
    EXPECT_EQ(c.store().table("people").size(), 1u);
}

TEST_F(ControllerTest, StartLoadsAnEmptyStoreWhenTheFolderCannotBeUsed) {
    // A plain file sits where the folder should be, so documents can be neither read from there
    // nor written there.
    TempDir::write(dir.file("not-a-folder"), "x");
    AppController::Services services;
    services.clock = &clock;
    AppController c(lendingApp(), DocumentFolder("tallivant", dir.file("not-a-folder")), services);
    EXPECT_NO_THROW(c.start());
    EXPECT_TRUE(c.loaded());
    EXPECT_TRUE(c.store().isEmpty());
    // Writing is where the problem shows.
    Record r = c.newRecord("people", values({{"name", std::string("Asha")}, {"limit", 1.0}}));
    EXPECT_THROW(c.saveRecord(r), WriteError);
}

// Each document is broken in its own way: an array where an object belongs, text cut short, an
// object where an array belongs, an empty file, bytes that are not UTF-8, and an array with
// foreign entries. None of them may stop the others from loading.
TEST_F(ControllerTest, UnreadableOrWrongKindDocumentsStartEmptyAndAreKeptAside) {
    writeFile("settings", "[1,2]");
    writeFile("counters", "{\"people\":");
    writeFile("people", R"({"id":"e1","name":"Asha"})");
    writeFile("loans", "");
    writeFile("payments", "[{\"id\":\"l1\",\"note\":\"caf\xE9\"}]"); // Latin-1, not UTF-8
    // Only the last of the five entries is a record. The record inside the inner array is not dug
    // out.
    writeFile("items", R"([1,"x",null,[{"id":"nested"}],{"id":"a1","price":500}])");
    AppController& c = open();
    EXPECT_TRUE(c.loaded());
    EXPECT_TRUE(c.store().settings().empty());
    EXPECT_TRUE(c.store().counters().empty());
    EXPECT_TRUE(c.store().table("people").empty());
    EXPECT_TRUE(c.store().table("loans").empty());
    EXPECT_TRUE(c.store().table("payments").empty());
    EXPECT_EQ(ids(c.store().table("items")), std::vector<std::string>{"a1"});

    // The unreadable ones (an empty file holds nothing) keep their bytes under another name, and
    // so does the one whose entries that are not records were passed over.
    std::vector<std::string> kept;
    for (const UnreadableDocument& d : c.unreadableDocuments()) {
        ASSERT_TRUE(d.keptAs) << d.file;
        kept.push_back(d.file);
    }
    // The list follows the order of loading, settings and counters first and then the tables. The
    // loans file is missing from it because an empty file has nothing to keep.
    EXPECT_EQ(kept, (std::vector<std::string>{"settings.json.json", "counters.json.json", "people.json.json",
                                              "items.json.json", "payments.json.json"}));
    // Entry 2 is the people document. Its original text must survive because the save below writes
    // a new file under the old name.
    EXPECT_EQ(TempDir::read(dir.file(*c.unreadableDocuments()[2].keptAs)), R"({"id":"e1","name":"Asha"})");
    Record saved = person("Bilal");
    // The number starts at P-0001 because the counters document could not be read and began empty.
    EXPECT_EQ(file("people"), "[{\"id\":\"" + saved.id +
                                  R"(","group":"Staff","since":"2025-03-14","hours":"09:00","grace":10,)"
                                  R"("tier":"Silver","name":"Bilal","limit":30000.0,"number":"P-0001"}])");
}

// Six entries give five records. The second e1 replaces the values of the first but keeps its
// place, so the order is e1, a new id, e2, 7 and another new id.
TEST_F(ControllerTest, LoadingKeepsLaterDuplicatesAndGivesMissingIdsTheirOwn) {
    writeFile("people", R"([{"id":"e1","name":"First"},{"name":"No id"},{"id":"e2","name":"Other"},)"
                        R"({"id":7,"name":"Numbered"},{"id":null,"name":"Null id"},{"id":"e1","name":"Second"}])");
    AppController& c = open();
    const RecordTable& table = c.store().table("people");
    std::vector<std::string> order = ids(table);
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order[0], "e1");
    EXPECT_EQ(order[2], "e2");
    // A numeric id is kept as text.
    EXPECT_EQ(order[3], "7");
    EXPECT_EQ(table.find(order[1])->text("name"), "No id");
    EXPECT_EQ(table.find(order[4])->text("name"), "Null id");
    EXPECT_NE(order[1], order[4]);
    EXPECT_EQ(table.find("e1")->text("name"), "Second");
    // The id belongs to the record itself. If it stayed among the values too, it could be written
    // twice.
    EXPECT_FALSE(table.find("e1")->values.contains("id"));
}

// One bad counter must not cost the others. The text "3", the null and the true are passed over,
// 12 is kept and 2.9 is cut to 2, which leaves two counters.
TEST_F(ControllerTest, CountersThatAreNotNumbersAreSkippedOneByOne) {
    writeFile("counters", R"({"people":12,"loans":"3","items":2.9,"payments":null,"other":true})");
    writeFile("settings", R"({"business":"Holmcrest Traders","decimals":2,"extra":[1]})");
    AppController& c = open();
    EXPECT_EQ(*c.store().counters().find("people"), 12);
    EXPECT_EQ(*c.store().counters().find("items"), 2);
    EXPECT_EQ(c.store().counters().find("loans"), nullptr);
    EXPECT_EQ(c.store().counters().find("payments"), nullptr);
    EXPECT_EQ(c.store().counters().size(), 2u);
    EXPECT_EQ(c.moneyFormat().decimals, 2);
    // Settings are not filtered like counters: all three entries stay, even the array.
    EXPECT_EQ(c.store().settings().size(), 3u);
}

// Loading and saving must not reformat what the user has. The sample text holds what is easily
// lost: 15000 beside 150.0, the order of keys, keys the app may not know, an escaped control
// character, letters outside ASCII and a null.
TEST_F(ControllerTest, StoredDocumentsSurviveALoadAndRewriteByteForByte) {
    const std::string people =
        R"([{"id":"m1x2","name":"Asha","group":"Guest","limit":15000,"rate":150.0,"grace":10,"number":"P-0001"},)"
        "{\"id\":\"m1x3\",\"name\":\"Zo\xC3\xAB \xD9\x85\",\"limit\":0.1,\"imported\":\"x\\u0001y\",\"phone\":null}]";
    const std::string settings = R"({"business":"Holmcrest","currency":"","decimals":2})";
    const std::string counters = R"({"people":2,"loans":0})";
    writeFile("people", people);
    writeFile("settings", settings);
    writeFile("counters", counters);
    AppController& c = open();
    {
        // Everything loaded, saved again unchanged.
        AppController::Change change = c.begin();
        // Copied out first, so the table is not being walked while records are put back.
        std::vector<Record> loaded;
        for (const Record& r : c.store().table("people"))
            loaded.push_back(r);
        for (const Record& r : loaded)
            change.put(r);
        change.setSettings(c.store().settings());
        change.commit();
    }
    // Applying the same counters as a remote change marks that document dirty, so that persist()
    // writes it again.
    c.syncStore().applyRemote("_counters/all", counters);
    c.persist();
    EXPECT_EQ(file("people"), people);
    EXPECT_EQ(file("settings"), settings);
    EXPECT_EQ(file("counters"), counters);
}

// A new record exists only in the caller's hands until it is saved. It gets an id at once but no
// number, which is why none appears in the expected text.
TEST_F(ControllerTest, NewRecordsGetDefaultsAndInitialValuesWin) {
    AppController& c = open();
    // A choice without a default takes its first option; a choice's own default wins over that.
    Record e = c.newRecord("people");
    EXPECT_EQ(encodeObject(e.values),
              R"({"group":"Staff","since":"2025-03-14","hours":"09:00","grace":10,"tier":"Silver"})");
    EXPECT_EQ(e.table, "people");
    EXPECT_EQ(e.id.size(), 11u);
    EXPECT_TRUE(c.isNew(e));
    EXPECT_TRUE(c.store().table("people").empty());

    Record a = c.newRecord("loans", values({{"person", std::string("e1")}, {"state", std::string("Back")}}));
    // The given state replaces the default in its usual place, while person, which has no default,
    // is added at the end.
    EXPECT_EQ(encodeObject(a.values), R"({"from":"2025-03-14","state":"Back","deposit":0.0,"person":"e1"})");
    EXPECT_NE(a.id, e.id);

    // The default date is read from the clock on each call and not fixed when the controller is
    // opened.
    clock.setToday(Date{2026, 1, 2});
    EXPECT_EQ(c.newRecord("payments").text("on"), "2026-01-02");
}

// A number is drawn only when a record is saved, is new, belongs to a table with a prefix and has
// no number yet. The steps below take these conditions one by one.
TEST_F(ControllerTest, SavingNumbersNewRecordsOnce) {
    AppController& c = open();
    Record first = person("Asha");
    EXPECT_EQ(first.text("number"), "P-0001");
    EXPECT_EQ(file("counters"), R"({"people":1})");
    EXPECT_FALSE(c.isNew(first));

    // Starts from the stored copy, as an edit form would. The record is no longer new, so the
    // counter stays at 1.
    Record again = *c.store().find("people", first.id);
    again.values.set("phone", std::string("0300 1234567"));
    c.saveRecord(again);
    EXPECT_EQ(c.store().find("people", first.id)->text("number"), "P-0001");
    EXPECT_EQ(*c.store().counters().find("people"), 1);

    // A number typed by the user is kept and does not move the counter.
    Record typed = c.newRecord(
        "people", values({{"name", std::string("Bilal")}, {"limit", 1.0}, {"number", std::string("P-0042")}}));
    c.saveRecord(typed);
    EXPECT_EQ(typed.text("number"), "P-0042");
    EXPECT_EQ(*c.store().counters().find("people"), 1);

    // Tables without a prefix never touch the counters.
    Record payment = c.newRecord("payments", values({{"person", first.id}, {"amount", 500.0}}));
    c.saveRecord(payment);
    EXPECT_FALSE(payment.values.contains("number"));
    EXPECT_EQ(file("counters"), R"({"people":1})");

    c.deleteRecord(*c.store().find("people", typed.id));
    // Neither the typed P-0042 nor the deletion changed the counter, so it goes from 1 to 2.
    EXPECT_EQ(person("Chen").text("number"), "P-0002");
}

// Only the first missing field is reported. The first case lacks both the name and the limit but
// names just the name.
TEST_F(ControllerTest, RequiredFieldsAreCheckedInFieldOrder) {
    AppController& c = open();
    struct Case {
        RecordMap given;
        const char* message;
    };
    // Blank text counts as missing, whether it is made of spaces, tabs or blanks outside ASCII.
    // For the limit, a missing key, an empty text and an empty value are all treated alike.
    const Case cases[] = {
        {values({}), "Name is required."},
        {values({{"name", std::string(" \t ")}, {"limit", 5.0}}), "Name is required."},
        {values({{"name", std::string("\xC2\xA0\xE3\x80\x80")}, {"limit", 5.0}}), "Name is required."},
        {values({{"name", std::string("Asha")}}), "Credit limit is required."},
        {values({{"name", std::string("Asha")}, {"limit", std::string("")}}), "Credit limit is required."},
        {values({{"name", std::string("Asha")}, {"limit", Value{}}}), "Credit limit is required."},
    };
    for (const Case& k : cases) {
        Record r = c.newRecord("people", k.given);
        try {
            c.saveRecord(r);
            ADD_FAILURE() << "saved " << encodeObject(k.given);
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), k.message) << encodeObject(k.given);
        }
    }
    EXPECT_TRUE(c.store().table("people").empty());
}

// The number is drawn before the fields are checked, so a refused save still uses one up. The
// record keeps it and the counter is written, and so the corrected record is saved as P-0001
// without drawing again.
TEST_F(ControllerTest, ARefusedSaveChangesNothingButTheDrawnNumber) {
    AppController& c = open();
    Record r = c.newRecord("people", values({{"limit", 100.0}}));
    EXPECT_THROW(c.saveRecord(r), UserError);
    EXPECT_EQ(r.text("number"), "P-0001");
    EXPECT_TRUE(c.store().table("people").empty());
    EXPECT_EQ(*c.store().counters().find("people"), 1);
    EXPECT_FALSE(TempDir::exists(dir.file("people.json.json")));
    EXPECT_EQ(file("counters"), R"({"people":1})"); // the drawn number is never handed out again

    const int before = notifications;
    r.values.set("name", std::string("Asha"));
    c.saveRecord(r);
    EXPECT_EQ(c.store().find("people", r.id)->text("number"), "P-0001");
    EXPECT_EQ(*c.store().counters().find("people"), 1);
    // One notification for the whole save that succeeded.
    EXPECT_EQ(notifications, before + 1);
}

// This check comes from the table's definition and not from the required fields. A due date one
// day before the loan is refused, and one on the same day passes.
TEST_F(ControllerTest, TheTablesOwnRuleStopsTheSave) {
    AppController& c = open();
    Record p = person("Asha");
    Record loan = c.newRecord(
        "loans", values({{"person", p.id}, {"from", std::string("2025-03-10")}, {"until", std::string("2025-03-09")}}));
    try {
        c.saveRecord(loan);
        ADD_FAILURE() << "saved a loan due back before it was lent";
    } catch (const UserError& err) {
        EXPECT_STREQ(err.what(), "The due date is before the loan date.");
    }
    EXPECT_TRUE(c.store().table("loans").empty());
    loan.values.set("until", std::string("2025-03-10"));
    c.saveRecord(loan);
    EXPECT_EQ(c.store().table("loans").size(), 1u);
}

TEST_F(ControllerTest, MessagesUseTranslatedLabels) {
    AppController& c = open();
    // The label and the sentence are translated separately, and the translated label is then put
    // in place of {field}. Other texts pass through with only their placeholders filled.
    c.setTranslator(Translator([](std::string_view text, const TextValues& v) {
        if (text == "Name") return std::string("Nom");
        if (text == "{field} is required.") return fillPlaceholders("Le champ {field} est requis.", v);
        return fillPlaceholders(text, v);
    }));
    Record r = c.newRecord("people");
    try {
        c.saveRecord(r);
        ADD_FAILURE();
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Le champ Nom est requis.");
    }
}

// Loans and payments belong to a person, so they go with that person without a question. Bilal's
// loan must stay, both in the store and on disk.
TEST_F(ControllerTest, DeletingAPersonTakesTheirRecordsWithIt) {
    AppController& c = open();
    Record asha = person("Asha");
    Record bilal = person("Bilal");
    // Takes the extra values by copy, so it can set the person on them without changing the
    // caller's map.
    auto add = [&](const char* table, const Record& who, RecordMap extra) {
        extra.set("person", who.id);
        Record r = c.newRecord(table, extra);
        return c.saveRecord(r);
    };
    add("loans", asha, {});
    add("loans", asha, values({{"from", std::string("2025-03-13")}}));
    Record bilalLoan = add("loans", bilal, {});
    add("payments", asha, values({{"amount", 2000.0}}));
    add("payments", asha, values({{"amount", 1000.0}}));

    // Two loans and two payments.
    EXPECT_EQ(c.references(asha).size(), 4u);
    c.deleteRecord(asha);
    EXPECT_EQ(c.store().find("people", asha.id), nullptr);
    EXPECT_EQ(ids(c.store().table("loans")), std::vector<std::string>{bilalLoan.id});
    EXPECT_TRUE(c.store().table("payments").empty());
    // And on disk.
    EXPECT_EQ(file("payments"), "[]");
    EXPECT_EQ(file("loans").find(asha.id), std::string::npos);
    EXPECT_NE(file("loans").find(bilal.id), std::string::npos);
    EXPECT_EQ(file("people").find(asha.id), std::string::npos);
    EXPECT_NE(file("people").find(bilal.id), std::string::npos);
}

// Sites have workers (a plain reference) and visits (children of a site).
struct SitesApp {
    AppDefinition app;
    SitesApp() {
        app.id = "sites";
        auto ref = [](std::string key, std::string label, std::string table) {
            FieldDef f;
            f.key = std::move(key);
            f.label = std::move(label);
            f.type = FieldType::ref;
            f.refTable = std::move(table);
            return f;
        };
        FieldDef name;
        name.key = "name";
        name.label = "Name";
        FieldDef ok;
        ok.key = "ok";
        ok.label = "Checked";
        ok.type = FieldType::toggle;
        // Required on a toggle, so that a test can tell a false value from one that was never set.
        ok.required = true;

        TableDef sites;
        sites.key = "sites";
        sites.singularLabel = "Site";
        sites.titleField = "name";
        sites.fields = {name};
        TableDef workers;
        workers.key = "workers";
        // Two words with capitals, to show that a message puts the label in lower case within a
        // sentence.
        workers.singularLabel = "Night Worker";
        workers.titleField = "name";
        // Two fields refer to the same table, so one worker can refer to a site twice.
        workers.fields = {name, ref("site", "Site", "sites"), ref("backup", "Backup site", "sites")};
        TableDef visits;
        visits.key = "visits";
        visits.singularLabel = "Visit";
        visits.titleField = "site";
        // This is what makes visits children of a site, deleted along with it. Workers have no
        // parent field, so a worker that refers to a site blocks its deletion.
        visits.parentField = "site";
        visits.fields = {ref("site", "Site", "sites"), ok};
        app.tables = {sites, workers, visits};
    }
};

// A record may not be deleted while something other than its children refers to it, as the
// reference would then point at nothing.
TEST_F(ControllerTest, RecordsReferredToFromOutsideTheirChildrenCannotBeDeleted) {
    SitesApp sites;
    AppController& c = open(sites.app);
    AppController::Change s = c.begin();
    // Put directly with fixed ids, so the references between the records can be written out by
    // hand.
    s.put(Record{"sites", "north", values({{"name", std::string("North yard")}})});
    s.put(Record{"sites", "south", values({{"name", std::string("South yard")}})});
    s.put(Record{
        "workers", "w1",
        values({{"name", std::string("Ann")}, {"site", std::string("north")}, {"backup", std::string("north")}})});
    s.put(Record{
        "workers", "w2",
        values({{"name", std::string("Ben")}, {"site", std::string("south")}, {"backup", std::string("north")}})});
    s.put(Record{"visits", "v1", values({{"site", std::string("north")}, {"ok", true}})});
    s.commit();

    const Record north = *c.store().find("sites", "north");
    EXPECT_EQ(c.references(north).size(), 4u); // Ann twice, Ben once, the visit once
    try {
        c.deleteRecord(north);
        ADD_FAILURE() << "deleted a record still in use";
    } catch (const UserError& e) {
        // The 3 is made up of Ann's two references and Ben's one. The visit is not counted,
        // because it would be deleted with the site. Only the first worker found is named.
        EXPECT_STREQ(e.what(),
                     "This record is used by 3 other records (night worker Ann). Delete or change those first.");
    }
    // The check comes before any removal, so the visit is still there as well and no document is
    // waiting to be written.
    EXPECT_NE(c.store().find("sites", "north"), nullptr);
    EXPECT_NE(c.store().find("visits", "v1"), nullptr);
    EXPECT_TRUE(c.store().dirty().empty());

    // Once the workers point elsewhere, the site goes and takes its visit with it.
    for (const char* w : {"w1", "w2"}) {
        Record worker = *c.store().find("workers", w);
        worker.values.set("site", std::string("south"));
        worker.values.set("backup", std::string("south"));
        c.saveRecord(worker);
    }
    // The copy taken before the refused attempt still serves, since the site itself has not
    // changed.
    c.deleteRecord(north);
    EXPECT_EQ(c.store().find("sites", "north"), nullptr);
    EXPECT_TRUE(c.store().table("visits").empty());
    EXPECT_EQ(file("visits"), "[]");
}

// Required means that a value is present, and false is a value. Only the visit without the key is
// refused. No site called north exists here, and the save does not check for one.
TEST_F(ControllerTest, ARequiredToggleThatIsFalsePasses) {
    SitesApp sites;
    AppController& c = open(sites.app);
    Record visit = c.newRecord("visits", values({{"site", std::string("north")}, {"ok", false}}));
    EXPECT_NO_THROW(c.saveRecord(visit));
    Record unset = c.newRecord("visits", values({{"site", std::string("north")}}));
    EXPECT_THROW(c.saveRecord(unset), UserError);
}

TEST_F(ControllerTest, SampleDataWritesEveryTableAndSettingsAreReplacedWhole) {
    SitesApp sites;
    // Inserts a single site, so the other two tables stay empty.
    sites.app.loadSampleData = [](RecordInserter& store) {
        store.insert("sites", values({{"name", std::string("Depot")}}), false);
    };
    AppController& c = open(sites.app);
    c.addSampleData();
    EXPECT_NE(file("sites").find(R"("name":"Depot")"), std::string::npos);
    // Tables that received nothing are written too. The counters file is not, as no number was
    // drawn.
    EXPECT_EQ(file("workers"), "[]");
    EXPECT_EQ(file("visits"), "[]");
    EXPECT_FALSE(TempDir::exists(dir.file("counters.json.json")));

    c.saveSettings(values({{"business", std::string("Holmcrest")}, {"decimals", std::int64_t{2}}}));
    // Names neither business nor decimals, so both are gone afterwards and the decimals fall back
    // from 2 to 0.
    c.saveSettings(values({{"currency", std::string("")}, {"footer", std::string("Thank you")}}));
    EXPECT_EQ(file("settings"), R"({"currency":"","footer":"Thank you"})");
    EXPECT_EQ(c.moneyFormat().symbol, "");
    EXPECT_EQ(c.moneyFormat().decimals, 0);
}

// A failed write must leave no trace: files, store, counter and record are as they were before the
// save. This differs from a save refused for a missing field, where the drawn number is kept.
TEST_F(ControllerTest, AFailedSaveWritesNothingAndKeepsNoNumber) {
    AppController& c = open();
    Record asha = person("Asha");
    const std::string peopleBefore = file("people");
    const std::string countersBefore = file("counters");

    fs.setTarget("people.json.json");
    // Failing at the rename means the temporary file may already exist, so its removal is checked
    // below as well.
    fs.failAt(FaultyFileSystem::Step::rename);
    Record bilal = c.newRecord("people", values({{"name", std::string("Bilal")}, {"limit", 1.0}}));
    const int before = notifications;
    EXPECT_THROW(c.saveRecord(bilal), WriteError);
    // The listeners are not told, since nothing they could show has changed.
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(file("people"), peopleBefore);
    EXPECT_EQ(file("counters"), countersBefore);
    EXPECT_FALSE(TempDir::exists(dir.file("people.json.json.tmp")));
    EXPECT_EQ(c.store().find("people", bilal.id), nullptr);
    EXPECT_TRUE(c.store().dirty().empty());
    // The number it drew went back with the counter, so the form does not keep a number that the
    // next record would get again.
    EXPECT_EQ(bilal.text("number"), "");

    fs.reset();
    // The same record object is saved again and draws a number afresh. It is P-0002, the one taken
    // back after the failure, so no gap is left.
    c.saveRecord(bilal);
    EXPECT_EQ(c.store().find("people", bilal.id)->text("number"), "P-0002");
    EXPECT_NE(file("people").find(asha.id), std::string::npos);
}

// What a sync run applied is written document by document: a failed one stays dirty for the next
// try while the others are written.
TEST_F(ControllerTest, PersistKeepsAFailedDocumentDirtyAndWritesTheOthers) {
    AppController& c = open();
    person("Asha");
    const std::string peopleBefore = file("people");
    fs.setTarget("people.json.json");
    fs.failAt(FaultyFileSystem::Step::rename);
    // Applying a remote change only alters the store and marks the document dirty. Nothing reaches
    // the disk until persist().
    c.syncStore().applyRemote("people/r1", std::string(R"({"name":"Remote"})"));
    c.syncStore().applyRemote("_counters/all", std::string(R"({"people":9})"));
    // The error is still reported although the counters were written, so the caller learns that
    // something is left to do.
    EXPECT_THROW(c.persist(), WriteError);
    EXPECT_EQ(file("people"), peopleBefore);
    EXPECT_EQ(file("counters"), R"({"people":9})");
    EXPECT_EQ(c.store().dirty(), std::vector<std::string>{"people"});
    fs.reset();
    // Writes what is still dirty, here only the people document.
    c.persist();
    EXPECT_NE(file("people").find("Remote"), std::string::npos);
    EXPECT_TRUE(c.store().dirty().empty());
}

// The size is checked before anything is replaced, and the message names the table, so the user
// knows which data has grown too large.
TEST_F(ControllerTest, ATooLargeTableIsRefusedByNameAndNothingIsWritten) {
    AppController& c = open();
    person("Asha");
    // Lowered so that a small record can exceed it: the address alone has 3000 characters.
    c.folder().setSizeLimit(2000);
    const std::string peopleBefore = file("people");
    const std::string countersBefore = file("counters");
    Record big = c.newRecord(
        "people", values({{"name", std::string("Big")}, {"limit", 1.0}, {"address", std::string(3000, 'x')}}));
    try {
        c.saveRecord(big);
        ADD_FAILURE() << "an over-large table was written";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "The people cannot be saved: document too large (over 64 MB).");
    }
    EXPECT_EQ(file("people"), peopleBefore);
    // The number drawn for the large record was given back, so the counter on disk still stands
    // where the first person left it.
    EXPECT_EQ(file("counters"), countersBefore);
    EXPECT_EQ(c.store().table("people").size(), 1u);
}

} // namespace
} // namespace tallivant
