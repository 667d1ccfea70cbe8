#include "core/controller.h"
#include "core/errors.h"
#include "support/faulty_file_system.h"
#include "support/ledger_app.h"
#include "support/records.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tallivant {
namespace {

using test::FaultyFileSystem;
using test::TempDir;
using test::values;
using Step = FaultyFileSystem::Step;

// The test declaration with items hanging under their owner, so that deleting a person takes their
// items along, and with sample data that touches several documents.
const AppDefinition& cascadeApp() {
    static const AppDefinition app = [] {
        AppDefinition a = test::makeLedgerApp();
        for (TableDef& t : a.tables)
            if (t.key == "items") t.parentField = "owner";
        a.loadSampleData = [](RecordInserter& store) {
            Record p = store.insert("people", values({{"name", "Sample person"}}), false);
            store.insert("items", values({{"name", "Sample item"}, {"owner", p.id}}), true);
            store.insert("tags", values({{"name", "sample"}}), false);
        };
        return a;
    }();
    return app;
}

// Every file of the folder with its bytes (the lock file aside).
std::map<std::string, std::string> folderFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name != "ledgerly.lock" && entry.is_regular_file()) files[name] = TempDir::read(entry.path().string());
    }
    return files;
}

// Everything a rollback must put back: every record in store order, settings, counters, dirty set.
std::string storeState(const RecordStore& store) {
    std::string out;
    for (const auto& [key, text] : store.snapshot())
        out += key + "=" + text + "\n";
    for (const std::string& d : store.dirty())
        out += "dirty " + d + "\n";
    return out;
}

class Changes : public ::testing::Test {
protected:
    TempDir dir;
    std::string folder = dir.path();
    int folders = 0;
    FixedDayClock clock{Date{2025, 3, 14}};
    FaultyFileSystem fs;
    std::unique_ptr<AppController> c;
    Subscription listening;
    int notified = 0;

    // A new, empty data folder for the next case.
    void freshFolder() { folder = dir.file("case" + std::to_string(++folders)); }

    AppController& open() {
        AppController::Services services;
        services.clock = &clock;
        listening.reset();
        c.reset();
        c = std::make_unique<AppController>(cascadeApp(), DocumentFolder("ledgerly", folder, fs), services);
        c->start();
        listening = c->addListener([this] { ++notified; });
        return *c;
    }

    // Two people, items under both, a tag, settings and counters, all on disk.
    void seed() {
        AppController::Change change = c->begin();
        AppController::Change& s = change;
        s.put(Record{"people", "p1", values({{"name", "Asha"}})});
        s.put(Record{"people", "p2", values({{"name", "Bilal"}})});
        s.insert("items", values({{"name", "drill"}, {"owner", std::string("p1")}}), true);
        s.insert("items", values({{"name", "saw"}, {"owner", std::string("p2")}}), true);
        s.insert("items", values({{"name", "bit"}, {"owner", std::string("p1")}}), true);
        s.put(Record{"tags", "t1", values({{"name", "tools"}})});
        s.setSettings(values({{"business", "Rao Tools"}}));
        change.commit();
    }
};

struct ChangeCase {
    const char* name;
    int documents; // how many documents the change writes
    std::function<void(AppController&)> run;
};

const std::vector<ChangeCase>& changeCases() {
    static const std::vector<ChangeCase> cases = {
        {"new numbered record", 2,
         [](AppController& c) {
             Record r = c.newRecord("items", values({{"name", "plane"}, {"owner", std::string("p2")}}));
             c.saveRecord(r);
         }},
        {"delete with its children", 2, [](AppController& c) { c.deleteRecord(*c.store().find("people", "p1")); }},
        {"settings", 1,
         [](AppController& c) {
             c.saveSettings(values({{"business", "New name"}}));
         }},
        {"sample data", 4, [](AppController& c) { c.addSampleData(); }},
        {"several tables by hand", 3,
         [](AppController& c) {
             AppController::Change change = c.begin();
             change.remove("tags", "t1");
             change.put(Record{"people", "p3", values({{"name", "Chen"}})});
             change.setSettings(values({{"business", "By hand"}}));
             change.commit();
         }},
        {"whole store replaced", 5,
         [](AppController& c) {
             auto store = std::make_unique<RecordStore>(c.definition(), c.clock());
             store->put(Record{"people", "x", values({{"name", "Other"}})});
             for (const char* name : {"people", "items", "tags", "_settings", "_counters"})
                 store->markDirty(name);
             AppController::Change change = c.begin();
             c.replaceStore(std::move(store));
             change.commit();
         }},
    };
    return cases;
}

TEST_F(Changes, EachChangeIsWrittenWholeWithOneNotification) {
    for (const ChangeCase& cc : changeCases()) {
        SCOPED_TRACE(cc.name);
        freshFolder();
        open();
        seed();
        const auto before = folderFiles(folder);
        const std::uint64_t revision = c->revision();
        notified = 0;
        cc.run(*c);
        EXPECT_EQ(notified, 1);
        EXPECT_EQ(c->revision(), revision + 1);
        EXPECT_TRUE(c->store().dirty().empty());
        // What is on disk is what the store holds: a new process loads the same state.
        const std::string state = storeState(c->store());
        open();
        EXPECT_EQ(storeState(c->store()), state);
        EXPECT_NE(folderFiles(folder), before);
    }
}

// A failure at any step of any document's write leaves every document byte for byte as it was, the
// store as it was, and no temporary file behind.
TEST_F(Changes, AFailureAtAnyDocumentWriteChangesNothing) {
    for (const ChangeCase& cc : changeCases()) {
        for (Step step : {Step::create, Step::write, Step::sync, Step::close, Step::rename}) {
            for (int nth = 1; nth <= cc.documents; ++nth) {
                SCOPED_TRACE(std::string(cc.name) + ", step " + std::to_string(static_cast<int>(step)) + ", call " +
                             std::to_string(nth));
                freshFolder();
                open();
                seed();
                const auto files = folderFiles(folder);
                const std::string state = storeState(c->store());
                notified = 0;
                fs.reset();
                fs.failAt(step, nth);
                EXPECT_ANY_THROW(cc.run(*c));
                EXPECT_EQ(fs.faultsRaised(), 1);
                fs.reset();
                EXPECT_EQ(folderFiles(folder), files);
                EXPECT_EQ(storeState(c->store()), state);
                EXPECT_EQ(notified, 0);
            }
        }
    }
}

// The process dies at each step of each change in turn (every create, write, flush, close, rename
// and folder flush, the commit record's own included). The next start, holding the lock, finds
// every document as it was before the change or every one as the change left it, never a mix, and
// no temporary file or commit record; it says so when it undid a change.
TEST_F(Changes, AChangeCutOffAtAnyStepIsFoundWholeOrNotAtAll) {
    auto openLocked = [&] {
        AppController::Services services;
        services.clock = &clock;
        listening.reset();
        c.reset();
        DocumentFolder documents("ledgerly", folder, fs);
        EXPECT_TRUE(documents.lock(std::chrono::milliseconds(0)));
        c = std::make_unique<AppController>(cascadeApp(), std::move(documents), services);
        c->start();
    };
    auto changedFiles = [](const std::map<std::string, std::string>& before,
                           const std::map<std::string, std::string>& after) {
        std::set<std::string> changed;
        for (const auto& [name, bytes] : after)
            if (!before.contains(name) || before.at(name) != bytes) changed.insert(name);
        for (const auto& [name, bytes] : before)
            if (!after.contains(name)) changed.insert(name);
        return changed;
    };
    for (const ChangeCase& cc : changeCases()) {
        // The files this change rewrites when nothing goes wrong.
        fs.reset();
        freshFolder();
        openLocked();
        seed();
        auto before = folderFiles(folder);
        cc.run(*c);
        const std::set<std::string> whole = changedFiles(before, folderFiles(folder));
        ASSERT_EQ(whole.size(), static_cast<std::size_t>(cc.documents)) << cc.name;

        int sawBefore = 0, sawAfter = 0;
        for (Step step : {Step::create, Step::write, Step::sync, Step::close, Step::rename, Step::syncFolder}) {
            for (int nth = 1;; ++nth) {
                SCOPED_TRACE(std::string(cc.name) + ", step " + std::to_string(static_cast<int>(step)) + ", call " +
                             std::to_string(nth));
                fs.reset();
                freshFolder();
                openLocked();
                seed();
                before = folderFiles(folder);
                fs.reset();
                fs.crashAt(step, nth);
                try {
                    cc.run(*c);
                } catch (const std::exception&) {
                }
                if (!fs.crashed()) break; // past the change's last call of this step
                listening.reset();
                c.reset();
                fs.reset();
                openLocked();
                const auto after = folderFiles(folder);
                const std::set<std::string> changed = changedFiles(before, after);
                if (changed.empty()) {
                    ++sawBefore;
                } else {
                    EXPECT_EQ(changed, whole);
                    ++sawAfter;
                }
                for (const auto& [name, bytes] : after)
                    EXPECT_FALSE(name.ends_with(".tmp") || name.ends_with(".commit")) << name;
                // Undoing a change is told; finishing one needs no word.
                for (const UnreadableDocument& note : c->unreadableDocuments()) {
                    EXPECT_TRUE(note.undone);
                    EXPECT_TRUE(changed.empty());
                }
            }
        }
        EXPECT_GT(sawBefore, 0) << cc.name;
        if (cc.documents > 1) {
            EXPECT_GT(sawAfter, 0) << cc.name;
        }
    }
}

TEST_F(Changes, AChangeLeftWithoutCommitPutsEveryRecordBackInPlace) {
    open();
    seed();
    const std::string state = storeState(c->store());
    const std::uint64_t storeRevision = c->store().revision();
    notified = 0;
    {
        AppController::Change change = c->begin();
        AppController::Change& s = change;
        s.put(Record{"people", "p1", values({{"name", "Renamed"}})});
        s.remove("people", "p2");
        s.put(Record{"people", "p9", values({{"name", "New"}})});
        s.remove("people", "p9");
        s.put(Record{"people", "p2", values({{"name", "Back under a new place"}})});
        for (int i = 0; i < 200; ++i) // enough holes that an unguarded table would compact
            s.insert("tags", values({{"name", "t"}}), false);
        std::vector<std::string> tags = test::ids(c->store().table("tags"));
        for (const std::string& id : tags)
            s.remove("tags", id);
        s.setSettings({});
        s.insert("items", values({{"name", "numbered"}}), true);
    }
    EXPECT_EQ(storeState(c->store()), state);
    EXPECT_GT(c->store().revision(), storeRevision); // indexes built mid-change must rebuild
    EXPECT_EQ(notified, 0);
}

TEST_F(Changes, InnerChangesJoinTheOuterOne) {
    open();
    seed();
    const auto files = folderFiles(folder);
    const std::string state = storeState(c->store());
    notified = 0;
    {
        AppController::Change outer = c->begin();
        AppController::Change inner = c->begin();
        inner.put(Record{"tags", "t2", values({{"name", "inner"}})});
        inner.commit();
        EXPECT_EQ(folderFiles(folder), files); // nothing is written before the outer commit
    }
    EXPECT_EQ(storeState(c->store()), state);

    AppController::Change outer = c->begin();
    outer.put(Record{"tags", "t3", values({{"name", "kept"}})});
    {
        AppController::Change inner = c->begin();
        inner.put(Record{"tags", "t4", values({{"name", "dropped"}})});
    }
    outer.commit();
    EXPECT_NE(c->store().find("tags", "t3"), nullptr);
    EXPECT_EQ(c->store().find("tags", "t4"), nullptr);
    EXPECT_EQ(notified, 1);
}

TEST_F(Changes, ATableOverTheSizeLimitIsRefusedByNameAndNothingIsWritten) {
    open();
    seed();
    c->folder().setSizeLimit(400);
    const auto files = folderFiles(folder);
    const std::string state = storeState(c->store());
    AppController::Change change = c->begin();
    for (int i = 0; i < 20; ++i)
        change.insert("tags", values({{"name", "a tag with a long enough name"}}), false);
    change.setSettings(values({{"business", "changed too"}}));
    try {
        change.commit();
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "The tags cannot be saved: document too large (over 64 MB).");
    }
    EXPECT_EQ(folderFiles(folder), files);
    EXPECT_EQ(storeState(c->store()), state);
}

// A table of several megabytes goes to disk in pieces: it reads back as it was, and a disk that
// fails after the first pieces leaves every document as it was.
TEST_F(Changes, ABigTableIsWrittenInPiecesAndAFailureMidwayChangesNothing) {
    open();
    seed();
    {
        AppController::Change change = c->begin();
        for (int i = 0; i < 40000; ++i) // about 2.5 MB
            change.insert("tags", values({{"name", "tag number " + std::to_string(i) + " with some text"}}), false);
        change.commit();
    }
    const std::string written = storeState(c->store());
    ASSERT_GT(TempDir::read(folder + "/tags.json.json").size(), 2u << 20);
    open();
    EXPECT_EQ(storeState(c->store()), written);

    const auto files = folderFiles(folder);
    fs.setTarget("tags.json");
    fs.failAfterBytes(3u << 19);
    AppController::Change change = c->begin();
    change.insert("tags", values({{"name", "one more"}}), false);
    change.setSettings(values({{"business", "changed too"}}));
    EXPECT_THROW(change.commit(), WriteError);
    EXPECT_EQ(fs.faultsRaised(), 1);
    EXPECT_EQ(folderFiles(folder), files);
    EXPECT_EQ(storeState(c->store()), written);
}

} // namespace
} // namespace tallivant
