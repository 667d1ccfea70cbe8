/*
 * Drives the settings page through its own fields and buttons, then checks the navigator's
 * messages, the controller's store and what a second controller reads from the folder. The tests
 * cover saving, changes arriving from outside while the page is open, backup and restore, and
 * sample data. Nobody answers a dialog by hand: file choices come from a queue filled before the
 * click, and questions go to a handler that must be set before the click that asks.
 */
#include "exchange/backup.h"
#include "screens/dialogs.h"
#include "screens/file_dialogs.h"
#include "screens/question_dialog.h"
#include "screens/settings_page.h"
#include "screens/switch_button.h"
#include "screens_fixture.h"

#include <QPushButton>
#include <deque>

namespace tallivant::test {
namespace {

using screens::SettingsPage;

// Answers the file dialogs with the paths queued by the test; an empty answer is a cancel.
class QueuedFileDialogs : public screens::FileDialogs {
public:
    std::deque<std::optional<QString>> answers;
    // Names proposed by save dialogs, recorded even when the answer is a cancel; open dialogs add
    // nothing here.
    QStringList suggested;
    std::optional<QString> saveFile(QWidget*, const QString&, const QString& name) override {
        suggested << name;
        return next();
    }
    std::optional<QString> openFile(QWidget*, const QString&, const QString&) override { return next(); }

private:
    // Save and open dialogs take from the same queue, one answer per dialog in the order asked. A
    // queue that has run out gives the same result as a queued nullopt.
    std::optional<QString> next() {
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

class SettingsTest : public ScreensTest {
protected:
    QueuedFileDialogs dialogs;
    std::unique_ptr<SettingsPage> page;

    void SetUp() override {
        ScreensTest::SetUp();
        screens::setFileDialogs(&dialogs);
    }
    void TearDown() override {
        // The page refers to the navigator and the controller, so it is destroyed here while both
        // still exist. The global file dialogs are then unset, because the object they point to is
        // a member of this fixture and dies with it.
        page.reset();
        screens::setFileDialogs(nullptr);
    }
    SettingsPage& openPage() {
        page = std::make_unique<SettingsPage>(*nav, *controller);
        return *page;
    }
    QLineEdit* field(const char* key) { return child<QLineEdit>(page.get(), key); }
    void click(const char* name) { child<QPushButton>(page.get(), name)->click(); }
    QString path(const char* name) { return QString::fromStdString(dir.file(name)); }
};

TEST_F(SettingsTest, SaveStoresTheTrimmedFieldsAndTheDecimals) {
    openPage();
    EXPECT_EQ(field("currency")->text(), "Rs"); // none stored
    EXPECT_EQ(field("business")->text(), "");
    EXPECT_EQ(field("footer")->placeholderText(), "Thank you for your business.");

    field("business")->setText("  Qazi Traders ");
    click("save");
    EXPECT_EQ(nav->messages().value(0), "Saved.");
    const RecordMap& s = store().settings();
    EXPECT_EQ(entry(s, "business"), text("Qazi Traders"));
    EXPECT_EQ(entry(s, "currency"), text("Rs")); // now stored explicitly
    EXPECT_FALSE(s.contains("decimals"));        // the switch was not touched

    // With no decimals stored the switch starts off, so this one click turns it on and Save writes
    // 2.
    child<screens::Switch>(page.get(), "decimals")->click();
    click("save");
    EXPECT_EQ(entry(store().settings(), "decimals"), Value(std::int64_t{2}));
    EXPECT_EQ(controller->moneyFormat().decimals, 2);
    // The store above lives in memory; reading the folder again shows that the save was also
    // written out.
    EXPECT_EQ(entry(reopened()->store().settings(), "business"), text("Qazi Traders"));
}

TEST_F(SettingsTest, OutsideChangesRefillAnUntouchedPageAndSurviveSave) {
    RecordMap start = values({{"business", text("Old name")}, {"footer", text("Bye")}});
    controller->saveSettings(start);
    openPage();
    EXPECT_EQ(field("business")->text(), "Old name");

    // Nothing typed: the page follows the new settings.
    RecordMap synced = values({{"business", text("Synced name")}, {"footer", text("Bye")}, {"theme", text("x")}});
    controller->saveSettings(synced);
    EXPECT_EQ(field("business")->text(), "Synced name");

    // Something typed: it stays, and Save keeps what came from outside meanwhile.
    field("phone")->setText("0300");
    // setText does not emit textEdited, which Qt keeps for input by the user. Sending it by hand
    // makes the page treat the field as typed in.
    Q_EMIT field("phone")->textEdited("0300");
    RecordMap later = synced;
    // The page still shows an empty address and a switch that is off, so a Save that wrote back
    // every field would wipe both of these values.
    later.set("address", text("Mall Road"));
    later.set("decimals", std::int64_t{2});
    controller->saveSettings(later);
    EXPECT_EQ(field("phone")->text(), "0300");
    EXPECT_EQ(field("address")->text(), ""); // not refilled under the user's hands
    click("save");
    const RecordMap& s = store().settings();
    EXPECT_EQ(entry(s, "phone"), text("0300"));
    EXPECT_EQ(entry(s, "theme"), text("x"));
    EXPECT_EQ(entry(s, "decimals"), Value(std::int64_t{2}));
    EXPECT_EQ(entry(s, "address"), text("Mall Road")); // untouched here, so the newer value stays

    // After Save the page shows what is stored, so a second Save cannot put the stale text back.
    EXPECT_EQ(field("address")->text(), "Mall Road");
    field("business")->setText("Qazi Traders");
    Q_EMIT field("business")->textEdited("Qazi Traders");
    click("save");
    EXPECT_EQ(entry(store().settings(), "address"), text("Mall Road"));
    EXPECT_EQ(entry(store().settings(), "business"), text("Qazi Traders"));
}

TEST_F(SettingsTest, TheSwitchShowsDecimalsStoredAsAWholeFloatingPointNumber) {
    // A settings document written elsewhere may hold 2.0; amounts then show decimals, and so does the switch.
    controller->saveSettings(values({{"decimals", 2.0}}));
    // The rest of the test means something only if 2.0 is read as two decimals, so it stops here
    // otherwise.
    ASSERT_EQ(controller->moneyFormat().decimals, 2);
    openPage();
    EXPECT_TRUE(child<screens::Switch>(page.get(), "decimals")->isChecked());
    // Starting from on, one click gives 0 after Save. A switch that had missed the 2.0 would start
    // off, and the same click would end at 2.
    child<screens::Switch>(page.get(), "decimals")->click();
    click("save");
    EXPECT_EQ(controller->moneyFormat().decimals, 0);
}

TEST_F(SettingsTest, RestoreReplacesTheDataAndRefillsThePage) {
    employee("Asha");
    controller->saveSettings(values({{"business", text("Before")}}));
    // Taken while there is one employee and the name is "Before". The second employee and "After"
    // come later, so a restore has something visible to take back.
    const std::string backup = buildBackup(store());
    TempDir::write(dir.file("good.json"), backup);
    // One file is valid JSON with a foreign format, the other cannot be parsed at all; both have
    // to be refused with the data left alone.
    TempDir::write(dir.file("bad.json"), "{\"format\": \"quorbel-other-backup\"}");
    TempDir::write(dir.file("broken.json"), "{not json");

    saved("employees", values({{"name", text("Bilal")}, {"salary", 1.0}}));
    controller->saveSettings(values({{"business", text("After")}}));
    openPage();
    EXPECT_EQ(field("business")->text(), "After");

    // One answer for each of the next three clicks: a cancel, the foreign file, the broken file.
    dialogs.answers = {std::nullopt, path("bad.json"), path("broken.json")};
    click("restoreBackup"); // cancelled
    EXPECT_TRUE(nav->messages().isEmpty());
    click("restoreBackup");
    EXPECT_EQ(nav->messages().value(0), "This is not a Tallivant backup file.");
    click("restoreBackup");
    // The cancel added no message and the two refusals added one each, which makes 2.
    EXPECT_EQ(nav->messages().size(), 2);
    EXPECT_EQ(store().table("employees").size(), 2u);
    EXPECT_EQ(field("business")->text(), "After");

    dialogs.answers = {path("good.json")};
    click("restoreBackup");
    EXPECT_TRUE(nav->messages().last().startsWith("Backup restored. The data it replaced was kept in "));
    EXPECT_EQ(store().table("employees").size(), 1u);
    EXPECT_EQ(field("business")->text(), "Before");
    EXPECT_EQ(reopened()->store().table("employees").size(), 1u);
}

TEST_F(SettingsTest, SaveBackupSaysWhereItWentOrWhyItDidNot) {
    employee("Asha");
    openPage();
    // The third path lies in a folder that does not exist, so writing there fails.
    dialogs.answers = {std::nullopt, path("b.json"), path("missing-folder/b.json")};
    click("saveBackup");
    EXPECT_TRUE(nav->messages().isEmpty());
    // The date in the name comes from the fixture's fixed clock, and the name was recorded
    // although this first dialog was cancelled.
    EXPECT_EQ(dialogs.suggested.value(0), "tallivant-backup-2025-03-12.json");

    click("saveBackup");
    EXPECT_EQ(nav->messages().value(0), "Backup saved to b.json.");
    // The file is compared with a second buildBackup call, so the same store has to give the same
    // text each time; a value that changes between calls would break this.
    EXPECT_EQ(TempDir::read(dir.file("b.json")), buildBackup(store()));

    click("saveBackup");
    EXPECT_TRUE(nav->messages().value(1).startsWith("The backup was not saved to b.json: "))
        << nav->messages().value(1).toStdString();
}

TEST_F(SettingsTest, AddsTheSampleCompany) {
    openPage();
    // No dialog answer is set, since an empty store has no records the samples could mix with.
    click("addSampleData");
    EXPECT_EQ(store().table("employees").size(), 6u);
    EXPECT_EQ(reopened()->store().table("employees").size(), 6u);
}

// Made-up employees among real ones would be paid with them: asked first, and taken back by Undo.
TEST_F(SettingsTest, SampleDataAmongRecordsAsksFirstAndCanBeUndone) {
    Record asha = employee("Asha");
    openPage();
    QString question;
    screens::testing::setNextDialogAnswer([&](QDialog& d) {
        // The handler runs during the click below, while the dialog exists, so the question is
        // copied out for checking afterwards. The cast relies on the dialog being a
        // QuestionDialog.
        question = static_cast<screens::QuestionDialog&>(d).question();
        return QDialog::Rejected;
    });
    click("addSampleData");
    EXPECT_EQ(question, "Add six sample employees, with their attendance, a leave request and an advance, to your "
                        "records?");
    EXPECT_EQ(store().table("employees").size(), 1u);

    // An answer serves the next dialog only, so the second click needs its own. Accepting gives 1
    // + 6 = 7 employees.
    screens::testing::setNextDialogAnswer([](QDialog&) { return QDialog::Accepted; });
    click("addSampleData");
    EXPECT_EQ(store().table("employees").size(), 7u);
    EXPECT_EQ(nav->messages().last(), "Sample data added.");
    EXPECT_EQ(nav->lastActionLabel(), "Undo");
    nav->runLastAction();
    EXPECT_EQ(nav->messages().last(), "Sample data removed.");
    EXPECT_EQ(store().table("employees").size(), 1u);
    EXPECT_TRUE(store().table("attendance").empty());
    EXPECT_EQ(reopened()->store().table("employees").size(), 1u);
    // A count of 1 would also fit if a sample had been left and the real employee removed, so the
    // id is checked too.
    EXPECT_NE(store().find("employees", asha.id), nullptr);
}

} // namespace
} // namespace tallivant::test
