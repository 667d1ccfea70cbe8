/*
 * Drives the sync section of the settings page through its buttons and dialogs, then checks the
 * texts shown, the store and what reached the service. A press leaves its work on a queue; the
 * section stays in progress until the test runs the queue, and some tests stop in between to look.
 * Another device is played by a second engine with its own folder and secure store over the same
 * in-memory service, run directly and not through the worker. The clock stands still unless a test
 * moves it, which fixes the times in the expected texts.
 */
#include "core/errors.h"
#include "screens/delete_dialog.h"
#include "screens/dialogs.h"
#include "screens/settings_page.h"
#include "screens/sync_password_dialog.h"
#include "screens/sync_section.h"
#include "screens/ui_text.h"
#include "screens_fixture.h"
#include "support/local_time.h"
#include "support/memory_secure_store.h"
#include "support/worker_fakes.h"
#include "sync/encrypted_sync_engine.h"
#include "sync/fake_service.h"
#include "sync/sync_crypto.h"
#include "sync/sync_status.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace tallivant::test {
namespace {

const std::string kPassword = "correct horse";
// Plain http is accepted because the host is this computer; with another host it is one of the
// refused cases below.
const std::string kServer = "http://127.0.0.1:8765/";
const std::string kAccount = "acct-5f2c";

// A stopped clock whose calendar day is the local day of its moment.
class StoppedClock : public Clock {
public:
    std::int64_t micros = 0;
    std::int64_t nowMicros() const override { return micros; }
    // `localMoment` takes milliseconds, hence the division. As the day is worked out from
    // `micros`, moving the clock by 24 hours moves the calendar day too.
    Date today() const override { return sync::localMoment(micros / 1000).date; }
    // Local time on 12 March 2025.
    void setLocal(int hour, int minute) { micros = localMillis({2025, 3, 12}, hour, minute) * 1000; }
};

// The settings page over the real encrypted engine, which talks to the service in memory. The
// worker's tasks wait in a queue until the test runs them, so the section can be seen mid-way.
class SyncSectionTest : public ScreensTest {
protected:
    StoppedClock now;
    FakeService service;
    // Shared with the engine, so a test can put entries in beforehand and see afterwards which
    // ones were kept or removed.
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    QueuedExecutor worker;
    InlineDispatcher dispatcher;
    std::vector<std::string> failures; // what reached the window's failure hook
    screens::SettingsPage* page = nullptr;

    void SetUp() override {
        now.setLocal(21, 5);
        // A navigator is built on a controller, so an earlier one has to go before `controller` is
        // replaced below.
        nav.reset();
        AppController::Services services;
        services.clock = &now;
        services.executor = &worker;
        services.dispatcher = &dispatcher;
        // The engine gets the test's own service, secure store and clock, so a change a test makes
        // to them takes effect in the engine at once.
        services.syncEngineFactory = [this](DocumentFolder& folder) {
            return std::make_unique<sync::EncryptedSyncEngine>("tallivant", folder, secure,
                                                               std::make_unique<FakeTransport>(service), now);
        };
        services.syncFailed = [this](std::exception_ptr e) {
            // An `exception_ptr` gives no access to its message, so it is thrown again here and
            // caught as a `std::exception`.
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                failures.push_back(x.what());
            }
        };
        controller = std::make_unique<AppController>(staff::app(), DocumentFolder("tallivant", dir.path()), services);
        controller->start();
        nav = std::make_unique<TestNavigator>(*controller);
        page = new screens::SettingsPage(*nav, *controller);
        nav->pushPage(page);
    }

    // Runs until the queue is empty, including tasks queued by other tasks: turning on queues the
    // first run behind itself, and both are done on return. Tests that need the state in between
    // call `worker.runNext()` themselves.
    void runWorker() {
        while (worker.runNext()) {
        }
        settle();
    }
    // Looked up afresh on each call, so no pointer is held across an update of the section.
    // `button` and `label` give nullptr for a name that is not there, which a test uses to show
    // that there is no error label.
    QWidget* section() { return page->findChild<screens::SyncSection*>("syncSection"); }
    QPushButton* button(const char* name) { return section()->findChild<QPushButton*>(name); }
    QLabel* label(const char* name) { return section()->findChild<QLabel*>(name); }
    // Lists labels as plain text and buttons in brackets, in the order of the widget tree. The
    // heading and the explanation come first, so tests interested in the state alone take
    // `mid(2)`. Other widgets, such as the combo box and the progress bar, are left out.
    QStringList visibleTexts() {
        settle();
        QStringList out;
        for (QWidget* w : section()->findChildren<QWidget*>()) {
            // Asks whether the widget would show if the section did, so the result does not depend
            // on the window being on screen.
            if (!w->isVisibleTo(section())) continue;
            if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
            if (auto* b = qobject_cast<QPushButton*>(w)) out << "[" + b->text() + "]";
        }
        return out;
    }

    // Presses the button that opens the dialog and confirms it with these entries.
    void confirm(const char* opener, const std::string& password, const std::string& account = kAccount,
                 const std::string& server = kServer) {
        // The answer has to be in place before the click, because the click opens the dialog.
        // Entries that leave the confirm button disabled give -1, which is neither Accepted nor
        // Rejected, so the helper cannot confirm what a user could not.
        screens::testing::setNextDialogAnswer([=](QDialog& d) {
            d.findChild<QLineEdit*>("server")->setText(screens::qs(server));
            d.findChild<QLineEdit*>("account")->setText(screens::qs(account));
            d.findChild<QLineEdit*>("password")->setText(screens::qs(password));
            return d.findChild<QPushButton*>("confirm")->isEnabled() ? int(QDialog::Accepted) : -1;
        });
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_NE(button(opener), nullptr) << opener;
        button(opener)->click();
    }
    // Ends with the first run finished as well, so tests start from an idle section. It also
    // leaves one "Sync is on." notice in the navigator's messages.
    void turnOn() {
        confirm("turnSyncOn", kPassword);
        runWorker();
        ASSERT_TRUE(controller->isSyncOn());
    }
};

TEST_F(SyncSectionTest, OffShowsTheHeadingTheTextAndTurnOnOnly) {
    // The whole list is compared, so one more visible label or button fails the test as well.
    EXPECT_EQ(visibleTexts(),
              (QStringList{"Sync between your devices",
                           "Keep this business's records the same in your browser, on your Windows PC and on "
                           "your Android phone. Records are encrypted on the device before they are "
                           "sent.",
                           "[Turn on sync]"}));
    EXPECT_TRUE(button("turnSyncOn")->isEnabled());
    EXPECT_FALSE(button("turnSyncOn")->icon().isNull());
}

TEST_F(SyncSectionTest, TheDialogOffersTheLastAddressAndMasksTheSecrets) {
    // Stored after the controller has started, so the dialogs must offer the address as it is in
    // the store now.
    secure->entries[sync::kServerEntry] = "https://sync.example.com";
    for (auto mode : {screens::SyncPasswordDialog::Mode::turnOn, screens::SyncPasswordDialog::Mode::newPassword}) {
        screens::SyncPasswordDialog dialog(*controller, mode);
        const bool fresh = mode == screens::SyncPasswordDialog::Mode::newPassword;
        EXPECT_EQ(dialog.windowTitle(), fresh ? "Set a new sync password" : "Turn on sync");
        EXPECT_EQ(dialog.findChild<QPushButton*>("confirm")->text(), fresh ? "Set new password" : "Turn on");
        EXPECT_TRUE(dialog.text().startsWith(fresh ? "The copy in the cloud is replaced" : "On your first device"));
        EXPECT_EQ(dialog.findChild<QLineEdit*>("server")->text(), "https://sync.example.com");
        EXPECT_EQ(
            dialog.findChild<QLabel*>("passwordHelp")->text(),
            "At least 12 characters, and not a common password: the sync service keeps a check of your password, so a "
            "short or common one could be guessed. Write it down: it cannot be recovered.");
        for (const char* secret : {"account", "password"}) {
            auto* edit = dialog.findChild<QLineEdit*>(secret);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << secret;
            EXPECT_TRUE(edit->text().isEmpty()) << secret;
        }
        // `args()` is read after typing and gives the field's current text, while `newPassword`
        // follows from the mode the dialog was opened in.
        dialog.findChild<QLineEdit*>("password")->setText("open sesame");
        EXPECT_EQ(dialog.args().password, "open sesame");
        EXPECT_EQ(dialog.args().newPassword, fresh);
    }
}

TEST_F(SyncSectionTest, TurningOnShowsProgressThenSyncingThenTheNoticeOnceTheFirstRunEnds) {
    Record asha = employee("Asha");
    // The spaces around the account key are deliberate: the request checked further down must
    // carry the key without them.
    confirm("turnSyncOn", kPassword, "  " + kAccount + " ");

    // Deriving keys and asking the service: no second turning on can start.
    EXPECT_FALSE(button("turnSyncOn")->isEnabled());
    EXPECT_NE(section()->findChild<QProgressBar*>("syncProgress"), nullptr);
    {
        // A dialog opened while the turning on still waits in the queue must not be able to
        // confirm a second one.
        screens::SyncPasswordDialog again(*controller, screens::SyncPasswordDialog::Mode::turnOn);
        EXPECT_FALSE(again.findChild<QPushButton*>("confirm")->isEnabled());
    }
    ASSERT_TRUE(worker.runNext()); // turning on; the first run is queued behind it
    settle();
    EXPECT_EQ(label("syncStatus")->text(), "Syncing…");
    EXPECT_FALSE(button("syncNow")->isEnabled());
    EXPECT_TRUE(nav->messages().isEmpty()) << "the notice waits for the first run";

    // This second task is the first run. Only when it ends do the notice and the time of the last
    // sync appear.
    ASSERT_TRUE(worker.runNext());
    settle();
    EXPECT_EQ(nav->messages(), QStringList{"Sync is on."});
    EXPECT_EQ(visibleTexts().mid(2),
              (QStringList{"Sync is on. Last synced 21:05.", "[Sync now]", "[Turn off on this device]",
                           "[Forgot the password? Set a new one]"}));
    EXPECT_TRUE(button("syncNow")->isEnabled());
    // The record went out sealed, with the account key as typed, less the spaces around it.
    ASSERT_FALSE(service.requests.empty());
    // The last request belongs to the first run, so this shows the trimmed key in use after the
    // turning on as well.
    EXPECT_EQ(std::get<std::string>(service.requests.back().member("account")->data), kAccount);
    EXPECT_FALSE(service.versions.empty());
    EXPECT_EQ(secure->entries[sync::kServerEntry], kServer);

    // Another day, the time carries its date.
    now.micros += 24LL * 3600 * 1'000'000;
    // The clock now stands at 21:05 on 13 March, 86,400,000,000 microseconds on, while the last
    // run stays on the 12th. No run tells the section about the new day, so it is notified by hand
    // to work out its text again.
    controller->notify();
    EXPECT_EQ(label("syncStatus")->text(), "Sync is on. Last synced 12 Mar 2025 21:05.");
}

TEST_F(SyncSectionTest, RefusedTurningOnGivesTheNoticeAndStaysOff) {
    // `sends` tells whether the attempt gets as far as the service. Entries that can be judged on
    // the device must be refused without a request.
    struct Case {
        std::string password, account, server;
        const char* notice;
        bool sends;
    };
    // "7 chars" is itself seven characters long, one short of the eight asked for. The last
    // password is long enough, so only the service can show that it is wrong.
    const Case cases[] = {
        {"7 chars", kAccount, kServer, "Use at least 8 characters.", false},
        {kPassword, "", kServer, "Enter the account key of your sync service.", false},
        {kPassword, kAccount, "http://sync.example.com",
         "The sync service's address must start with https://. "
         "Plain http:// works only for this computer.",
         false},
        {"not the password", kAccount, kServer, "That is not the sync password set on your other device.", true},
    };
    // Another device set the account up first, so a wrong password is found out on joining.
    {
        // Its own folder and secure store keep this device's keys apart from the tested one. The
        // engine is gone after the block, but the account it set up stays in the service.
        DocumentFolder other("tallivant", dir.path() + "/other");
        sync::EncryptedSyncEngine first("tallivant", other, std::make_shared<MemorySecureStore>(),
                                        std::make_unique<FakeTransport>(service), now);
        first.enable({kServer, kAccount, kPassword, false});
    }
    for (const Case& c : cases) {
        // The service keeps its requests from case to case, so each case is measured against the
        // count just before it.
        const std::size_t before = service.requests.size();
        confirm("turnSyncOn", c.password, c.account, c.server);
        runWorker();
        EXPECT_EQ(nav->messages().last(), c.notice);
        EXPECT_EQ(service.requests.size() > before, c.sends) << c.notice;
        EXPECT_FALSE(controller->isSyncOn());
        EXPECT_EQ(visibleTexts().last(), "[Turn on sync]");
        EXPECT_EQ(label("syncError"), nullptr) << "a refused turning on is a notice only";
    }
}

// Another device's documents, kept in memory.
class OtherDeviceStore : public StoreAdapter {
public:
    std::vector<std::pair<std::string, std::string>> docs;
    std::vector<std::pair<std::string, std::string>> snapshot() override { return docs; }
    // The old document is removed before the new one is appended, so a key occurs at most once and
    // an update moves it to the end. Without a text, the document is only removed.
    void applyRemote(const std::string& key, const std::optional<std::string>& text) override {
        std::erase_if(docs, [&](auto& d) { return d.first == key; });
        if (text) docs.emplace_back(key, *text);
    }
    // Changes a member that already exists: an unknown key or member name leaves the documents as
    // they are. The text must be valid JSON with an object at the top, as the result of parsing is
    // used unchecked. The value is moved into the match, which relies on keys and member names
    // being unique.
    void setMember(const std::string& key, const std::string& member, Json value) {
        for (auto& [k, text] : docs)
            if (k == key) {
                Json json = *parseJson(text);
                for (auto& [name, v] : json.object())
                    if (name == member) v = std::move(value);
                text = encodeJson(json);
            }
    }
};

// One salary takes three values: 80,000 at first, 90,000 on the other device and 85,000 here. The
// tested device first ends up with 90,000, then takes its own 85,000 back and sends it out.
TEST_F(SyncSectionTest, AVersionSetAsideIsListedAndThisDevicesCanBeTakenBack) {
    Record mehreen = employee("Mehreen Qazi", values({{"salary", 80000.0}}));
    const std::string key = "employees/" + mehreen.id;
    turnOn();
    DocumentFolder otherFolder("tallivant", dir.path() + "/other");
    sync::EncryptedSyncEngine other("tallivant", otherFolder, std::make_shared<MemorySecureStore>(),
                                    std::make_unique<FakeTransport>(service), now);
    other.enable({kServer, kAccount, kPassword, false});
    OtherDeviceStore otherStore;
    // The first run brings the record into the other store, without which `setMember` would find
    // nothing to change. The second run sends the 90,000 to the service.
    other.run(otherStore);
    otherStore.setMember(key, "salary", Json{std::int64_t{90000}});
    other.run(otherStore);

    // Changed here too; the service refuses this device's version, so the other one is taken.
    mehreen.values.set("salary", 85000.0);
    controller->saveRecord(mehreen);
    // The service knows a document by its tag and not by its key. The same tag is worked out here
    // from the password and the service's own salt, so the refusal hits this one record.
    service.refuse.push_back(
        sync::documentTag(sync::deriveSyncKeys(kPassword, *sync::base64Decode(*service.salt)), key));
    button("syncNow")->click();
    runWorker();
    // Lifted before the next press, so only the first of the two runs meets the refusal.
    service.refuse.clear();
    button("syncNow")->click();
    runWorker();
    EXPECT_EQ(controller->store().find("employees", mehreen.id)->number("salary"), 90000);
    const QStringList shown = visibleTexts();
    const int at = shown.indexOf("Changed on two devices");
    // `indexOf` gives -1 for a missing heading, so the test stops here before using the position
    // to pick the lines after it.
    ASSERT_GE(at, 0) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown.mid(at + 1, 3).join(" | ").toStdString(),
              "Mehreen Qazi's monthly salary: 85,000 on this device, 90,000 from another device — kept 90,000 | "
              "[Use this device's version] | [Close]");

    button("useMine")->click();
    settle();
    // The store has this device's value back before any further run; sending it is left to the
    // next one.
    EXPECT_EQ(controller->store().find("employees", mehreen.id)->number("salary"), 85000);
    EXPECT_FALSE(visibleTexts().contains("Changed on two devices"));
    // The next run sends it, and the other device takes it.
    button("syncNow")->click();
    runWorker();
    other.run(otherStore);
    const auto found =
        std::find_if(otherStore.docs.begin(), otherStore.docs.end(), [&](auto& d) { return d.first == key; });
    ASSERT_NE(found, otherStore.docs.end());
    EXPECT_NE(found->second.find("85000"), std::string::npos) << found->second;
}

// Records of an employee deleted on another device show in the section, sync on or off, until
// they are moved to an employee (a clash refused with its message) or deleted after asking.
TEST_F(SyncSectionTest, RecordsWhoseEmployeeIsGoneAreListedUntilMovedOrDeleted) {
    // Ali gets an attendance record for 12 March, the same day as the orphaned one below, so
    // moving that one to him must clash. Bina has none and can take it.
    Record ali = employee("Ali Raza");
    Record bina = employee("Bina Shah");
    saved("attendance",
          values({{"employee", Value(ali.id)}, {"date", text("2025-03-12")}, {"status", text("Present")}}));
    // As a pull brings them: the employee they name is not here.
    auto orphans = [&](const std::string& suffix) {
        // The raw string ends right after `gone`, so the suffix becomes part of the employee's id:
        // "a" gives the record `attendance/o1a` for employee `gonea`. A second call with another
        // suffix makes new records and does not overwrite the first ones.
        controller->syncStore().applyRemote(
            "attendance/o1" + suffix, R"({"employee":"gone)" + suffix + R"(","date":"2025-03-12","status":"Present"})");
        controller->syncStore().applyRemote("advances/o2" + suffix,
                                            R"({"employee":"gone)" + suffix + R"(","date":"2025-03-10","amount":700})");
        // The records went straight into the store with no run behind them, so saving and telling
        // the section are done by hand.
        controller->persist();
        controller->notify();
        settle();
    };
    orphans("a");
    const QString line =
        "1 attendance record, 1 advance: their employee no longer exists. They count nowhere until you move "
        "them or delete them.";
    QStringList shown = visibleTexts();
    ASSERT_TRUE(shown.contains("Changed on two devices")) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown.mid(shown.indexOf(line), 3).join(" | ").toStdString(),
              line.toStdString() + " | [Move] | [Delete them]");
    auto* target = section()->findChild<QComboBox*>("orphanTarget");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(items(target), (QStringList{"Move them to…", "Ali Raza", "Bina Shah"}));
    // The first item is only a prompt, so nothing can be moved until an employee is chosen.
    EXPECT_FALSE(button("moveOrphans")->isEnabled());

    // Ali is marked for that day already: refused, and nothing moves.
    target->setCurrentIndex(1);
    ASSERT_TRUE(button("moveOrphans")->isEnabled());
    button("moveOrphans")->click();
    settle();
    ASSERT_FALSE(nav->messages().isEmpty());
    EXPECT_TRUE(nav->messages().last().startsWith("Ali Raza is already marked for"))
        << nav->messages().last().toStdString();
    // Only the attendance record clashes, yet the advance must stay put as well: the move is all
    // or nothing.
    EXPECT_EQ(store().find("advances", "o2a")->text("employee"), "gonea");

    // The combo box is looked up again, as the refused move may have updated the section. Index 2
    // is Bina, since the prompt takes index 0.
    section()->findChild<QComboBox*>("orphanTarget")->setCurrentIndex(2);
    button("moveOrphans")->click();
    settle();
    EXPECT_EQ(store().find("attendance", "o1a")->text("employee"), bina.id);
    EXPECT_EQ(store().find("advances", "o2a")->text("employee"), bina.id);
    EXPECT_FALSE(visibleTexts().contains(line));

    orphans("b");
    QString asked;
    // The question is copied out while the dialog is open, and the answer is no, so the check
    // after it must still find the records.
    screens::testing::setNextDialogAnswer([&](QDialog& d) {
        asked = d.findChild<QLabel*>("question")->text();
        return QDialog::Rejected;
    });
    button("deleteOrphans")->click();
    settle();
    EXPECT_EQ(asked, "Delete 1 attendance record, 1 advance? This cannot be undone.");
    EXPECT_NE(store().find("advances", "o2b"), nullptr);
    screens::testing::setNextDialogAnswer([](QDialog&) { return QDialog::Accepted; });
    button("deleteOrphans")->click();
    settle();
    EXPECT_EQ(store().find("attendance", "o1b"), nullptr);
    EXPECT_EQ(store().find("advances", "o2b"), nullptr);
    EXPECT_FALSE(visibleTexts().contains("Changed on two devices"));
}

// Another device added an employee with this device's number while they were apart: the one made
// later gets the next number, is sent back, and the section says so.
TEST_F(SyncSectionTest, AnEmployeeBroughtInWithATakenNumberIsRenumberedAndListed) {
    Record ali = employee("Ali Raza");
    turnOn();
    DocumentFolder otherFolder("tallivant", dir.path() + "/other");
    sync::EncryptedSyncEngine other("tallivant", otherFolder, std::make_shared<MemorySecureStore>(),
                                    std::make_unique<FakeTransport>(service), now);
    other.enable({kServer, kAccount, kPassword, false});
    OtherDeviceStore otherStore;
    // Run once before Omar is added, so the other device has already taken in what the service
    // holds.
    other.run(otherStore);
    // Made after Ali (a later time in its id), with his number.
    const std::string omar = "zzzzzzzzzz0";
    // The pieces join into one JSON object whose number is read from Ali's record, so the clash
    // does not rest on a fixed number.
    otherStore.docs.emplace_back("employees/" + omar,
                                 R"({"name":"Omar Farouk","status":"Active","number":")" + ali.text("number") + "\"}");
    other.run(otherStore);

    button("syncNow")->click();
    runWorker();
    // Ali, made first, keeps his number, and the later record moves on to the next one, from 0001
    // to 0002.
    EXPECT_EQ(store().find("employees", ali.id)->text("number"), "EMP-0001");
    EXPECT_EQ(store().find("employees", omar)->text("number"), "EMP-0002");
    const QStringList shown = visibleTexts();
    const QString line = "EMP-0001 Omar Farouk is now EMP-0002: another device had given out the same number.";
    ASSERT_TRUE(shown.contains(line)) << shown.join(" | ").toStdString();
    // Only a button to close follows: a renumbering has no other version to take back.
    EXPECT_EQ(shown.mid(shown.indexOf(line), 2).join(" | ").toStdString(), line.toStdString() + " | [Close]");
    // The other device gets the new number.
    other.run(otherStore);
    // There has been a single press of the sync button, so bringing Omar in, renumbering him and
    // sending him back must all come from that one press.
    const auto found = std::find_if(otherStore.docs.begin(), otherStore.docs.end(),
                                    [&](auto& d) { return d.first == "employees/" + omar; });
    ASSERT_NE(found, otherStore.docs.end());
    EXPECT_NE(found->second.find("EMP-0002"), std::string::npos) << found->second;

    button("closeConflict")->click();
    settle();
    EXPECT_FALSE(visibleTexts().contains(line));
}

TEST_F(SyncSectionTest, APasswordChangedElsewhereShowsTheErrorAboveTurnOn) {
    turnOn();
    // Another device sets a new password: the service's verifier is no longer this device's.
    {
        DocumentFolder other("tallivant", dir.path() + "/other");
        sync::EncryptedSyncEngine b("tallivant", other, std::make_shared<MemorySecureStore>(),
                                    std::make_unique<FakeTransport>(service), now);
        // The last argument, true, asks for a new password to be set, where false would join with
        // the one already there.
        b.enable({kServer, kAccount, "battery staple", true});
    }
    // The tested device learns of the change only by running; this run finds it and turns sync
    // off.
    button("syncNow")->click();
    runWorker();
    EXPECT_FALSE(controller->isSyncOn());
    const QString changed =
        "The sync password was changed on another device. Turn sync on again with the new password.";
    EXPECT_EQ(visibleTexts().mid(2), (QStringList{changed, "[Turn on sync]"}));
    EXPECT_EQ(label("syncError")->property("role").toString(), "error");
}

TEST_F(SyncSectionTest, ARunThatFailsShowsItsMessageAndAnUnexpectedFailureSaysSyncFailed) {
    turnOn();
    // An answer returned here takes the place of the service's own, while `nullopt` lets the
    // request through. Only the pull is made to fail, and the text in its `error` member is what
    // the section must show.
    service.before = [](const std::string& op, const Json&) -> std::optional<sync::SyncAnswer> {
        if (op == "pull") return sync::SyncAnswer{500, "{\"error\":\"The service is down.\"}"};
        return std::nullopt;
    };
    button("syncNow")->click();
    runWorker();
    EXPECT_EQ(label("syncStatus")->text(), "The service is down.");
    EXPECT_TRUE(button("syncNow")->isEnabled());

    // This time the hook throws and gives no answer. Such a failure shows only a general text in
    // the section, and its own message goes to the failure hook.
    service.before = [](const std::string& op, const Json&) -> std::optional<sync::SyncAnswer> {
        if (op == "pull") throw std::runtime_error("disk on fire");
        return std::nullopt;
    };
    button("syncNow")->click();
    runWorker();
    // The list holds just this one entry, so the earlier answer with status 500 did not reach the
    // hook.
    EXPECT_EQ(failures, std::vector<std::string>{"disk on fire"});
    EXPECT_EQ(label("syncStatus")->text(), "Sync failed.");
    EXPECT_FALSE(controller->syncing());
}

TEST_F(SyncSectionTest, TurningOffLeavesTheOffStateWithoutAnErrorAndForgetsTheKeys) {
    turnOn();
    // Counted after the first run has ended, so any later request would come from turning off.
    const std::size_t sent = service.requests.size();
    button("turnSyncOff")->click();
    settle();
    EXPECT_EQ(visibleTexts().mid(2), QStringList{"[Turn on sync]"});
    EXPECT_EQ(service.requests.size(), sent) << "nothing is sent when turning off";
    EXPECT_FALSE(secure->entries.count(sync::kRecordKeyEntry));
    EXPECT_FALSE(secure->entries.count(sync::kAccountEntry));
}

TEST_F(SyncSectionTest, ANewPasswordWaitsForTheRunInFlightAndReplacesTheCloudCopy) {
    turnOn();
    button("syncNow")->click(); // the run waits on the worker
    // Opened while the run is still queued and kept open while it finishes: the confirm button
    // must become enabled in the same dialog, without opening it again.
    screens::SyncPasswordDialog dialog(*controller, screens::SyncPasswordDialog::Mode::newPassword);
    auto* confirmButton = dialog.findChild<QPushButton*>("confirm");
    EXPECT_FALSE(confirmButton->isEnabled());
    runWorker();
    EXPECT_TRUE(confirmButton->isEnabled());

    confirm("newSyncPassword", "battery staple");
    runWorker();
    // One notice comes from `turnOn` and one from the new password; the ordinary run between them
    // adds none.
    EXPECT_EQ(nav->messages(), (QStringList{"Sync is on.", "Sync is on."}));
    // The account is set up twice, once when sync is first turned on and again for the new
    // password.
    EXPECT_EQ(service.count("init"), 2u);
    EXPECT_TRUE(controller->isSyncOn());
}

TEST_F(SyncSectionTest, DeletingWhileSyncIsOnSaysTheOtherDevicesLoseTheRecordToo) {
    Record asha = employee("Asha");
    // A new dialog is built for each check, over the same record, so the two texts differ only by
    // sync being off and then on.
    EXPECT_EQ(screens::DeleteDialog(*controller, asha).text(),
              "Asha will be removed from this device. This cannot be undone.");
    turnOn();
    EXPECT_EQ(screens::DeleteDialog(*controller, asha).text(),
              "Asha will be removed from this device and from your other devices. This cannot be undone.");
}

} // namespace
} // namespace tallivant::test
