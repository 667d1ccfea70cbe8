#include "exchange/import_file.h"
#include "screens/file_dialogs.h"
#include "screens/import_action.h"
#include "screens/import_review_page.h"
#include "screens/message_bar.h"
#include "screens/record_list_model.h"
#include "screens/record_list_page.h"
#include "screens/report_table_view.h"
#include "screens/shell.h"
#include "screens/standard_pages.h"
#include "screens/switch_button.h"
#include "support/records.h"
#include "support/worker_fakes.h"
#include "window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tallivant::screens::test {
namespace {

class AnswerOpen : public FileDialogs {
public:
    std::optional<QString> answer;
    int asked = 0;
    std::optional<QString> saveFile(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> openFile(QWidget*, const QString&, const QString&) override {
        ++asked;
        return answer;
    }
};

// The sample company's window on its employees list, with the import wired as the program wires it.
class ImportWindowTest : public ::testing::Test {
protected:
    Company company;
    AnswerOpen dialogs;
    std::unique_ptr<Shell> shell;
    RecordListPage* list = nullptr;

    void SetUp() override {
        setFileDialogs(&dialogs);
        shell = std::make_unique<Shell>(*company.controller, standardPages());
        shell->resize(1280, 720);
        shell->show();
        shell->selectSection(1);
        list = qobject_cast<RecordListPage*>(shell->sectionPage());
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        shell.reset();
        // A read left running holds the test's reader; it ends before the test's objects go.
        QThreadPool::globalInstance()->waitForDone();
        setImportReader(nullptr);
        setFileDialogs(nullptr);
    }

    AppController& c() { return *company.controller; }
    MessageBar* bar() { return shell->messageBar(); }
    QWidget* progress() { return shell->findChild<QWidget*>("importProgress"); }

    // Picks the file in the dialog through the list's More menu.
    void importFile(const std::string& name, const std::string& bytes) {
        const std::string path = company.folder.file(name);
        tallivant::test::TempDir::write(path, bytes);
        dialogs.answer = QString::fromStdString(path);
        startImport();
    }
    void startImport() {
        // The list may have been rebuilt since; the current one holds the entry.
        list = qobject_cast<RecordListPage*>(shell->sectionPage());
        auto* entry = list->findChild<QAction*>("importCsv");
        ASSERT_NE(entry, nullptr);
        entry->trigger();
    }
    // Waits for the read to end; its outcome shows in the same turn.
    void waitForOutcome() {
        ASSERT_NE(progress(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return progress() == nullptr; }, 30000));
    }

    // The review page the read opened, or null.
    ImportReviewPage* review() { return qobject_cast<ImportReviewPage*>(shell->topPage()); }
    QPushButton* importButton() { return shell->findChild<QPushButton*>("importRows"); }
    // Presses "Import {n} {what}" on the review page.
    void confirm() {
        ASSERT_NE(review(), nullptr);
        ASSERT_NE(importButton(), nullptr);
        ASSERT_TRUE(importButton()->isEnabled()) << importButton()->text().toStdString();
        QTest::mouseClick(importButton(), Qt::LeftButton);
    }
    // Picks a field for a column as the person would in its drop-down.
    void choose(int column, const QString& field) {
        QComboBox* box = review()->columnChoice(column);
        ASSERT_NE(box, nullptr);
        const int index = box->findText(field);
        ASSERT_GE(index, 0) << field.toStdString();
        box->setCurrentIndex(index);
    }
    // The list's More menu entry that undoes the last import, as the menu shows it.
    QAction* undoEntry() {
        list = qobject_cast<RecordListPage*>(shell->sectionPage());
        auto* menu = list->findChild<QToolButton*>("more")->menu();
        emit menu->aboutToShow();
        auto* entry = list->findChild<QAction*>("undoImport");
        return entry && entry->isVisible() ? entry : nullptr;
    }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const Record& r : c().store().table("employees"))
            out.push_back(r.text("name"));
        return out;
    }
    std::string state() {
        std::string out;
        for (const auto& [key, text] : c().store().snapshot())
            out += key + "=" + text + "\n";
        return out;
    }
    const Record* employee(const std::string& name) {
        for (const Record& r : c().store().table("employees"))
            if (r.text("name") == name) return &r;
        return nullptr;
    }
};

const char* const kStaff = "Name,Monthly salary,Phone\nZara Khan,41000,0300 1234567\nYusuf Ali,\"38,500\",\n";

TEST_F(ImportWindowTest, ImportsACsvAndUndoesIt) {
    const std::vector<std::string> before = names();
    importFile("staff.csv", kStaff);
    waitForOutcome();
    confirm();
    EXPECT_EQ(review(), nullptr);
    EXPECT_EQ(bar()->text(), "Imported 2 employees.");
    ASSERT_TRUE(bar()->actionButton()->isVisible());
    EXPECT_EQ(bar()->actionButton()->text(), "Undo");
    ASSERT_NE(employee("Yusuf Ali"), nullptr);
    EXPECT_EQ(employee("Yusuf Ali")->number("salary"), 38500.0);
    // The list shows them, and they are on disk.
    EXPECT_EQ(qobject_cast<RecordListPage*>(shell->sectionPage())->model()->rowCount(),
              static_cast<int>(before.size()) + 2);
    EXPECT_NE(tallivant::test::TempDir::read(company.folder.file("employees.json.json")).find("Zara Khan"),
              std::string::npos);

    QTest::mouseClick(bar()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(bar()->text(), "Import undone.");
    EXPECT_FALSE(bar()->actionButton()->isVisible());
    EXPECT_EQ(names(), before);
    EXPECT_EQ(tallivant::test::TempDir::read(company.folder.file("employees.json.json")).find("Zara Khan"),
              std::string::npos);
}

TEST_F(ImportWindowTest, UndoRefusesOnceWorkBuildsOnTheImport) {
    struct Case {
        const char* what;
        std::function<void(const Record& zara)> after;
        const char* message;
    };
    const Case cases[] = {
        {"an imported employee edited",
         [&](const Record& zara) {
             Record edited = zara;
             edited.values.set("salary", 45000.0);
             c().saveRecord(edited);
         },
         "The import was not undone: Zara Khan has changed since."},
        {"attendance marked for an imported employee",
         [&](const Record& zara) {
             Record day = c().newRecord("attendance", tallivant::test::values({{"employee", zara.id}}));
             c().saveRecord(day);
         },
         "The import was not undone: Zara Khan is used by attendance Zara Khan."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        importFile("staff.csv", kStaff);
        waitForOutcome();
        confirm();
        ASSERT_TRUE(bar()->actionButton()->isVisible());
        const Record* zara = employee("Zara Khan");
        ASSERT_NE(zara, nullptr);
        k.after(*zara);
        const std::string kept = state();
        QTest::mouseClick(bar()->actionButton(), Qt::LeftButton);
        EXPECT_EQ(bar()->text(), k.message);
        EXPECT_EQ(state(), kept);
        // Clear the way for the next case (an employee's attendance goes with it).
        for (const char* name : {"Zara Khan", "Yusuf Ali"})
            c().deleteRecord(*employee(name));
    }
}

TEST_F(ImportWindowTest, AFileThatCannotBeImportedChangesNothing) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"staff.xlsx", std::string("PK\x03\x04", 4) + std::string(200, 'x'),
         "This XLSX file is not a valid ZIP-based workbook."},
        {"staff.xls", "Name\nZara\n", "Old .xls files are not supported. Save the file as .xlsx or .csv."},
        {"empty.csv", "", "The file is empty."},
        {"header.csv", "Name,Monthly salary\n\n  \n", "The file needs a header row and at least one data row."},
    };
    const std::string before = state();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        importFile(k.name, k.bytes);
        waitForOutcome();
        EXPECT_EQ(bar()->text(), k.message);
        EXPECT_FALSE(bar()->actionButton()->isVisible());
        EXPECT_EQ(review(), nullptr); // refused before any review
        EXPECT_EQ(state(), before);
    }

    // Rows that read but cannot be saved: the whole file stays out.
    c().folder().setSizeLimit(100);
    importFile("staff.csv", kStaff);
    waitForOutcome();
    confirm();
    EXPECT_NE(review(), nullptr); // still there, for another try
    EXPECT_TRUE(bar()->text().startsWith("The employees cannot be saved")) << bar()->text().toStdString();
    EXPECT_FALSE(bar()->actionButton()->isVisible());
    EXPECT_EQ(state(), before);
}

// The reader runs on a worker with no translator at hand; its refusal is looked up in the interface
// language, text first and values after, once it is back in the window.
TEST_F(ImportWindowTest, TheReadersRefusalShowsInTheInterfaceLanguage) {
    c().setTranslator(Translator([](std::string_view text, const TextValues& values) {
        const bool known = text == "The XLSX file is missing {part}.";
        return fillPlaceholders(known ? "Il manque {part} dans le fichier XLSX." : text, values);
    }));
    setImportReader([](const std::string&) -> ImportTable {
        throw ImportError("The XLSX file is missing {part}.", {{"part", "xl/workbook.xml"}});
    });
    importFile("staff.xlsx", "PK");
    waitForOutcome();
    EXPECT_EQ(bar()->text(), "Il manque xl/workbook.xml dans le fichier XLSX.");
}

TEST_F(ImportWindowTest, CancellingOrClosingChangesNothing) {
    const std::string before = state();

    // The dialog cancelled: no read, no message.
    dialogs.answer.reset();
    startImport();
    EXPECT_EQ(dialogs.asked, 1);
    settle();
    EXPECT_EQ(progress(), nullptr);
    EXPECT_EQ(bar()->text(), "");

    // A read held on the worker shows its progress; the window keeps serving events meanwhile.
    auto gate = std::make_shared<tallivant::test::Gate>();
    setImportReader([gate](const std::string& path) {
        EXPECT_TRUE(gate->wait());
        return readImportPath(path);
    });
    importFile("staff.csv", kStaff);
    QWidget* card = progress();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->findChild<QLabel*>("importProgressText")->text(), "Reading staff.csv…");
    // A second start while one reads asks nothing.
    startImport();
    EXPECT_EQ(dialogs.asked, 2);

    // Cancelled during the read: the rows that arrive later are dropped.
    QTest::mouseClick(card->findChild<QPushButton*>("importCancel"), Qt::LeftButton);
    EXPECT_EQ(progress(), nullptr);
    gate->open();
    QThreadPool::globalInstance()->waitForDone();
    settle();
    EXPECT_EQ(state(), before);
    EXPECT_EQ(bar()->text(), "");

    // The window closed during a read: nothing imported, nothing left to call into it.
    gate = std::make_shared<tallivant::test::Gate>();
    setImportReader([gate](const std::string& path) {
        EXPECT_TRUE(gate->wait());
        return readImportPath(path);
    });
    importFile("staff.csv", kStaff);
    ASSERT_NE(progress(), nullptr);
    shell.reset();
    gate->open();
    QThreadPool::globalInstance()->waitForDone();
    settle();
    EXPECT_EQ(state(), before);
}

// The bakery's sheet: half of its headers are not the fields' names.
const char* const kBakery = "Full name,Job title,Mobile,Date joined,Monthly pay\n"
                            "Amna Riaz,Baker,0300 1234567,01/02/2024,\"45,000\"\n"
                            "Bilal Shah,Cashier,0311 7654321,31/02/2024,twelve\n";

TEST_F(ImportWindowTest, TheReviewFollowsTheDropDownsAndTheImportCanBeUndoneFromTheMenu) {
    const std::string before = state();
    importFile("bakery.csv", kBakery);
    waitForOutcome();
    ImportReviewPage* page = review();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<QLabel*>("importFile")->text(), "bakery.csv · rows read: 2");
    // Nothing matched Name or the salary: every row would be skipped, and the page says why.
    EXPECT_EQ(page->columnChoice(0)->currentText(), "Don't import");
    EXPECT_TRUE(page->problemsText().contains("Name: Required value missing: the row is skipped.\n    Rows: 1, 2"))
        << page->problemsText().toStdString();
    EXPECT_EQ(importButton()->text(), "Import 0 employees");
    EXPECT_FALSE(importButton()->isEnabled());

    choose(0, "Name");
    choose(1, "Designation");
    choose(2, "Phone");
    choose(3, "Joining date");
    choose(4, "Monthly salary");
    // Each change shows at once: the preview holds the rows as they would be stored.
    EXPECT_EQ(importButton()->text(), "Import 2 employees");
    EXPECT_EQ(page->problemsText(), "Joining date: Not a date: left at its default.\n    Rows: 2 (\"31/02/2024\")\n"
                                    "Monthly salary: Not a number: stored as 0.\n    Rows: 2 (\"twelve\")");
    const auto views = page->findChildren<ReportTableView*>("importPreview");
    ASSERT_EQ(views.size(), 1);
    ReportTableView* preview = views.front();
    ASSERT_NE(preview->model(), nullptr);
    ASSERT_EQ(preview->model()->rowCount(), 2);
    EXPECT_EQ(preview->model()->data(preview->model()->index(0, 4), Qt::DisplayRole).toString(), "01 Feb 2024");
    EXPECT_EQ(preview->model()->data(preview->model()->index(1, 0), Qt::DisplayRole).toString(), "2");
    // A field picked for another column leaves the first one at "Don't import".
    choose(1, "Name");
    EXPECT_EQ(page->columnChoice(0)->currentText(), "Don't import");
    choose(0, "Name");
    EXPECT_EQ(page->columnChoice(1)->currentText(), "Don't import");
    choose(1, "Designation");
    EXPECT_EQ(state(), before); // nothing saved while reviewing

    confirm();
    EXPECT_EQ(bar()->text(), "Imported 2 employees.");
    const Record* amna = employee("Amna Riaz");
    ASSERT_NE(amna, nullptr);
    EXPECT_EQ(amna->text("designation"), "Baker");
    EXPECT_EQ(amna->text("phone"), "0300 1234567");
    EXPECT_EQ(amna->text("joined"), "2024-02-01");
    EXPECT_EQ(amna->number("salary"), 45000.0);

    // Long after the message has gone, the list's menu still offers the undo.
    bar()->hide();
    QAction* undo = undoEntry();
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), "Undo last import (2 employees)");
    undo->trigger();
    EXPECT_EQ(bar()->text(), "Import undone.");
    EXPECT_EQ(employee("Amna Riaz"), nullptr);
    EXPECT_EQ(undoEntry(), nullptr);
}

TEST_F(ImportWindowTest, RowsAlreadyInTheRecordsAreSkippedUnlessTheSwitchIsTurnedOff) {
    importFile("staff.csv", kStaff);
    waitForOutcome();
    confirm();
    const std::size_t count = names().size();
    // An edit to an imported record ends the undo offer.
    Record zara = *employee("Zara Khan");
    zara.values.set("salary", 42000.0);
    c().saveRecord(zara);
    EXPECT_EQ(undoEntry(), nullptr);

    importFile("staff.csv", kStaff);
    waitForOutcome();
    ASSERT_NE(review(), nullptr);
    EXPECT_EQ(review()->problemsText(),
              "Already in your records: skipped.\n    Rows: 1 (\"Zara Khan\"), 2 (\"Yusuf Ali\")");
    EXPECT_EQ(importButton()->text(), "Import 0 employees");
    EXPECT_FALSE(importButton()->isEnabled());
    const auto views = review()->findChildren<ReportTableView*>("importPreview");
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views.front()->model()->data(views.front()->model()->index(0, 0), Qt::DisplayRole).toString(),
              "1, not imported");
    auto* skip = review()->findChild<Switch*>("skipDuplicates");
    ASSERT_NE(skip, nullptr);
    EXPECT_TRUE(skip->isChecked());
    QTest::mouseClick(skip, Qt::LeftButton);
    EXPECT_EQ(importButton()->text(), "Import 2 employees");
    EXPECT_TRUE(review()->problemsText().startsWith("Already in your records: imported again."));
    confirm();
    EXPECT_EQ(names().size(), count + 2);
}

TEST_F(ImportWindowTest, BackOrClosingTheWindowDuringAReviewSavesNothing) {
    const std::string before = state();
    importFile("staff.csv", kStaff);
    waitForOutcome();
    ASSERT_NE(review(), nullptr);
    QTest::keyClick(review(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(review(), nullptr);
    EXPECT_EQ(state(), before);

    importFile("staff.csv", kStaff);
    waitForOutcome();
    ASSERT_NE(review(), nullptr);
    shell.reset();
    settle();
    EXPECT_EQ(state(), before);
}

TEST_F(ImportWindowTest, AFileChangedAfterItsReviewIsReadAndReviewedAgain) {
    const std::string path = company.folder.file("staff.csv");
    importFile("staff.csv", kStaff);
    waitForOutcome();
    ASSERT_NE(review(), nullptr);
    const std::string before = state();
    // Saved again from the spreadsheet while the review was open: another row, another size.
    tallivant::test::TempDir::write(path, std::string(kStaff) + "Noor Fatima,39000,\n");
    confirm();
    EXPECT_EQ(bar()->text(), "staff.csv has changed since it was read. Check it again before importing.");
    EXPECT_EQ(state(), before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return review() && importButton() && importButton()->isEnabled(); }, 30000));
    EXPECT_EQ(review()->findChild<QLabel*>("importFile")->text(), "staff.csv · rows read: 3");
    EXPECT_EQ(importButton()->text(), "Import 3 employees");
    confirm();
    EXPECT_EQ(bar()->text(), "Imported 3 employees.");
    EXPECT_NE(employee("Noor Fatima"), nullptr);
}

TEST_F(ImportWindowTest, TheChosenMatchingIsRememberedAcrossARestart) {
    tallivant::test::TempDir config;
    setImportMatchingFile(config.file("import-matching.json"));
    const auto forget = qScopeGuard([] { setImportMatchingFile({}); });
    importFile("bakery.csv", kBakery);
    waitForOutcome();
    choose(0, "Name");
    choose(4, "Monthly salary");
    choose(2, "Don't import");
    confirm();

    // The window closed and opened again; next month's file from the same sheet, columns moved.
    shell.reset();
    SetUp();
    importFile("march.csv", "Monthly pay,Full name,Job title,Mobile,Date joined\n9000,Sana Iqbal,Baker,0300,\n");
    waitForOutcome();
    ASSERT_NE(review(), nullptr);
    EXPECT_EQ(review()->columnChoice(0)->currentText(), "Monthly salary");
    EXPECT_EQ(review()->columnChoice(1)->currentText(), "Name");
    EXPECT_EQ(review()->columnChoice(3)->currentText(), "Don't import");
    EXPECT_EQ(importButton()->text(), "Import 1 employees");

    // Another set of headers is matched as before, by the fields' names.
    QTest::keyClick(review(), Qt::Key_Escape);
    settle();
    importFile("other.csv", "Full name,Name,Monthly salary\nx,Sana,1\n");
    waitForOutcome();
    EXPECT_EQ(review()->columnChoice(0)->currentText(), "Don't import");
    EXPECT_EQ(review()->columnChoice(1)->currentText(), "Name");
}

} // namespace
} // namespace tallivant::screens::test
