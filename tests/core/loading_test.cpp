#include "core/controller.h"
#include "core/errors.h"
#include "support/faulty_file_system.h"
#include "support/ledger_app.h"
#include "support/records.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace tallivant {
namespace {

using test::FaultyFileSystem;
using test::ledgerApp;
using test::TempDir;
using test::values;

// The files of the folder whose names start with `prefix`.
std::vector<std::string> filesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

class Loading : public ::testing::Test {
protected:
    TempDir dir;
    FixedDayClock clock{Date{2025, 3, 14}};
    FaultyFileSystem fs;
    std::unique_ptr<AppController> c;

    AppController& open(bool readOnly = false) {
        AppController::Services services;
        services.clock = &clock;
        c.reset();
        c = std::make_unique<AppController>(ledgerApp(), DocumentFolder("ledgerly", dir.path(), fs), services);
        if (readOnly)
            c->startReadOnly();
        else
            c->start();
        return *c;
    }
    std::string path(const std::string& document) { return dir.file(document + ".json.json"); }
    void addPerson(const std::string& name) {
        Record r = c->newRecord("people", values({{"name", name}}));
        c->saveRecord(r);
    }
};

struct Unreadable {
    const char* name;
    std::function<void(const std::string& file)> make;
    const char* problem;
};

// A document that exists but cannot be read keeps its bytes: it is moved aside before anything is
// written, and the table starts empty.
TEST_F(Loading, AnUnreadableDocumentIsKeptAsideAndNeverOverwritten) {
    const std::vector<Unreadable> cases = {
        {"not JSON", [](const std::string& f) { TempDir::write(f, R"([{"id":"a","name":"cut off)"); },
         "not a JSON array of records"},
        {"an object", [](const std::string& f) { TempDir::write(f, R"({"id":"a"})"); }, "not a JSON array of records"},
        {"nested too deeply",
         [](const std::string& f) {
             TempDir::write(f, "[{\"id\":\"a\",\"x\":" + std::string(600, '[') + std::string(600, ']') + "}]");
         },
         "JSON nested too deeply"},
        {"not UTF-8", [](const std::string& f) { TempDir::write(f, "[{\"id\":\"a\",\"name\":\"Jos\xe9\"}]"); },
         "not UTF-8 text"},
        {"over the limit", [](const std::string& f) { TempDir::write(f, "[" + std::string(3000, ' ') + "]"); },
         "over the size limit for documents"},
        {"a FIFO", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }, "not a regular file"},
    };
    for (const Unreadable& u : cases) {
        SCOPED_TRACE(u.name);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        u.make(path("people"));
        const bool fifo = std::string(u.name) == "a FIFO";
        const std::string bytes = fifo ? "" : TempDir::read(path("people"));
        AppController::Services services;
        services.clock = &clock;
        c = std::make_unique<AppController>(ledgerApp(), DocumentFolder("ledgerly", dir.path(), fs), services);
        c->folder().setSizeLimit(2000);
        c->start();

        EXPECT_TRUE(c->store().table("people").empty());
        ASSERT_EQ(c->unreadableDocuments().size(), 1u);
        const UnreadableDocument& note = c->unreadableDocuments()[0];
        EXPECT_EQ(note.file, "people.json.json");
        EXPECT_EQ(note.problem, u.problem);
        ASSERT_TRUE(note.keptAs);
        EXPECT_TRUE(note.keptAs->starts_with("people.json.json.unreadable-")) << *note.keptAs;
        addPerson("Asha");
        if (!fifo) {
            EXPECT_EQ(TempDir::read(dir.file(*note.keptAs)), bytes);
        }
        open();
        EXPECT_EQ(c->store().table("people").size(), 1u);
        EXPECT_TRUE(c->unreadableDocuments().empty());
    }
}

// Entries of a table document that are not records (a record wrapped in an array by a hand edit)
// are passed over and of two records with one id the later wins, but the next save writes the
// loaded records alone: the file as found is copied first and the copy announced, or, when it
// cannot be copied, the file is never written over.
TEST_F(Loading, ATableHoldingMoreThanItsRecordsIsCopiedBeforeItIsWrittenAgain) {
    struct Case {
        std::string found;
        const char* problem;
    };
    const Case cases[] = {
        {R"([{"id":"p1","name":"Asha"},[{"id":"p2","name":"Bilal"}],7])", "2 entries that are not records"},
        {R"([{"id":"p1","name":"Asha"},{"id":"p1","name":"Asha again"}])", "1 record whose id repeats an earlier one"},
        {R"([{"id":"p1"},5,{"id":"p1"},{"id":"p1","name":"Asha"}])",
         "1 entry that is not a record and 2 records whose ids repeat earlier ones"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.found);
        for (const std::string& f : filesStartingWith(dir.path(), "people.json.json"))
            std::filesystem::remove(dir.file(f));
        TempDir::write(path("people"), k.found);
        open();
        EXPECT_EQ(c->store().table("people").size(), 1u);
        ASSERT_EQ(c->unreadableDocuments().size(), 1u);
        const UnreadableDocument note = c->unreadableDocuments()[0];
        EXPECT_TRUE(note.partly);
        EXPECT_EQ(note.problem, k.problem);
        // One whole text with the counts as values, for the notice to show in the interface language.
        EXPECT_EQ(fillPlaceholders(note.problemText, note.problemValues), k.problem);
        EXPECT_EQ(note.problemText.find_first_of("0123456789"), std::string::npos) << note.problemText;
        ASSERT_TRUE(note.keptAs);
        EXPECT_TRUE(note.keptAs->starts_with("people.json.json.unreadable-")) << *note.keptAs;
        EXPECT_EQ(TempDir::read(dir.file(*note.keptAs)), k.found);
        addPerson("Chen");
        EXPECT_EQ(TempDir::read(dir.file(*note.keptAs)), k.found);
        // Written back with its records alone, the document loads without a note and no new copy.
        open();
        EXPECT_EQ(c->store().table("people").size(), 2u);
        EXPECT_TRUE(c->unreadableDocuments().empty());
        EXPECT_EQ(filesStartingWith(dir.path(), "people.json.json.unreadable-").size(), 1u);
    }

    for (const std::string& f : filesStartingWith(dir.path(), "people.json.json.unreadable-"))
        std::filesystem::remove(dir.file(f));
    TempDir::write(path("people"), cases[0].found);
    fs.setTarget("people.json.json");
    fs.failAt(FaultyFileSystem::Step::create);
    open();
    ASSERT_EQ(c->unreadableDocuments().size(), 1u);
    EXPECT_FALSE(c->unreadableDocuments()[0].keptAs);
    fs.reset();
    Record r = c->newRecord("people", values({{"name", "Dara"}}));
    EXPECT_THROW(c->saveRecord(r), UserError);
    EXPECT_EQ(TempDir::read(path("people")), cases[0].found);
}

TEST_F(Loading, ADocumentThatCannotBeMovedAsideIsNeverWritten) {
    TempDir::write(path("people"), "not json");
    fs.setTarget("people.json.json");
    fs.failAt(FaultyFileSystem::Step::rename);
    open();
    ASSERT_EQ(c->unreadableDocuments().size(), 1u);
    EXPECT_FALSE(c->unreadableDocuments()[0].keptAs);
    fs.reset();
    Record r = c->newRecord("people", values({{"name", "Asha"}}));
    EXPECT_THROW(c->saveRecord(r), UserError);
    EXPECT_EQ(TempDir::read(path("people")), "not json");
    EXPECT_TRUE(c->store().table("people").empty());
    // The other documents are still written.
    c->saveSettings(values({{"business", "Rao"}}));
    EXPECT_TRUE(TempDir::exists(path("settings")));
}

TEST_F(Loading, AReadOnlyStartMovesNothingAndWritesNothing) {
    TempDir::write(path("people"), "not json");
    TempDir::write(path("tags"), R"([{"id":"t1","name":"x"}])");
    TempDir::write(path("items") + ".tmp", "left over");
    open(/*readOnly=*/true);
    ASSERT_EQ(c->unreadableDocuments().size(), 1u);
    EXPECT_FALSE(c->unreadableDocuments()[0].keptAs);
    EXPECT_EQ(c->store().table("tags").size(), 1u);
    EXPECT_EQ(filesStartingWith(dir.path(), "people"), std::vector<std::string>{"people.json.json"});
    EXPECT_TRUE(TempDir::exists(path("items") + ".tmp"));
    EXPECT_THROW(c->saveSettings({}), StateError);
}

TEST_F(Loading, OnlyTheLockHolderRemovesTemporaryFilesAndOneHolderAtATime) {
    TempDir::write(path("items") + ".tmp", "another writer's");
    open();
    EXPECT_TRUE(TempDir::exists(path("items") + ".tmp"));

    DocumentFolder first("ledgerly", dir.path());
    DocumentFolder second("ledgerly", dir.path());
    ASSERT_TRUE(first.lock(std::chrono::milliseconds(0)));
    EXPECT_FALSE(second.lock(std::chrono::milliseconds(50)));
    first.recoverInterruptedWrites();
    EXPECT_FALSE(TempDir::exists(path("items") + ".tmp"));
    { DocumentFolder gone = std::move(first); } // the lock goes with its holder
    EXPECT_TRUE(second.lock(std::chrono::milliseconds(0)));
}

TEST_F(Loading, WithoutCountersNumbersContinueFromTheHighestInTheTable) {
    TempDir::write(path("items"), R"([{"id":"a","number":"IT-0007"},{"id":"b","number":"IT-0012"},)"
                                  R"({"id":"c","number":"X-0099"},{"id":"d","number":"IT-12a"}])");
    for (const char* counters : {"", "not json"}) {
        SCOPED_TRACE(counters);
        if (*counters) TempDir::write(path("counters"), counters);
        open();
        Record r = c->newRecord("items", values({{"name", "new"}}));
        EXPECT_EQ(c->saveRecord(r).text("number"), "IT-0013");
        std::filesystem::remove(path("counters"));
        for (const std::string& f : filesStartingWith(dir.path(), "counters"))
            std::filesystem::remove(dir.file(f));
        TempDir::write(path("items"), R"([{"id":"a","number":"IT-0007"},{"id":"b","number":"IT-0012"},)"
                                      R"({"id":"c","number":"X-0099"},{"id":"d","number":"IT-12a"}])");
    }
    // A counter entry that is not a usable number is found again the same way; the others stay.
    for (const char* counters :
         {R"({"items":"7","people":4})", R"({"items":null,"people":4})", R"({"items":-5,"people":4})",
          R"({"items":1e300,"people":4})", R"({"items":1000000001,"people":4})"}) {
        SCOPED_TRACE(counters);
        TempDir::write(path("counters"), counters);
        open();
        Record r = c->newRecord("items", values({{"name", "new"}}));
        EXPECT_EQ(c->saveRecord(r).text("number"), "IT-0013");
        EXPECT_EQ(*c->store().counters().find("people"), 4);
        TempDir::write(path("items"), R"([{"id":"a","number":"IT-0007"},{"id":"b","number":"IT-0012"},)"
                                      R"({"id":"c","number":"X-0099"},{"id":"d","number":"IT-12a"}])");
    }
    // A counter below zero with nothing to count from starts again at one, not at "IT-00-4".
    std::filesystem::remove(path("items"));
    TempDir::write(path("counters"), R"({"items":-5})");
    open();
    Record first = c->newRecord("items", values({{"name", "new"}}));
    EXPECT_EQ(c->saveRecord(first).text("number"), "IT-0001");
    // A counter behind its table's numbers is raised to them.
    TempDir::write(path("items"), R"([{"id":"a","number":"IT-0007"},{"id":"b","number":"IT-0012"},)"
                                  R"({"id":"c","number":"X-0099"},{"id":"d","number":"IT-12a"}])");
    TempDir::write(path("counters"), R"({"items":2})");
    open();
    EXPECT_EQ(*c->store().counters().find("items"), 12);
    Record r = c->newRecord("items", values({{"name", "new"}}));
    EXPECT_EQ(c->saveRecord(r).text("number"), "IT-0013");
}

// A number typed in (or imported) ahead of the counter is never handed out again: the counter
// moves past it.
TEST_F(Loading, TheNextNumberNeverRepeatsOneInTheTable) {
    open();
    Record typed = c->newRecord("items", values({{"name", "typed"}, {"number", std::string("IT-0002")}}));
    c->saveRecord(typed);
    std::set<std::string> numbers{"IT-0002"};
    for (int i = 0; i < 3; ++i) {
        Record r = c->newRecord("items", values({{"name", "new"}}));
        EXPECT_TRUE(numbers.insert(c->saveRecord(r).text("number")).second);
    }
    EXPECT_EQ(numbers, (std::set<std::string>{"IT-0002", "IT-0003", "IT-0004", "IT-0005"}));
}

TEST_F(Loading, RecordsWithoutAnIdEachGetTheirOwnAndAreWrittenWithIt) {
    TempDir::write(path("people"), R"([{"name":"No id"},{"id":null,"name":"Null id"},{"name":"Also none"},)"
                                   R"({"id":"e1","name":"First"},{"id":"e1","name":"Second"}])");
    open();
    const RecordTable& people = c->store().table("people");
    ASSERT_EQ(people.size(), 4u);
    EXPECT_EQ(people.find("e1")->text("name"), "Second");
    EXPECT_EQ(people.find("null"), nullptr);
    std::vector<std::string> ids = test::ids(people);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 4u);
    c->saveSettings({}); // the next save writes the new ids too
    open();
    EXPECT_EQ(test::ids(c->store().table("people")), ids);
}

} // namespace
} // namespace tallivant
