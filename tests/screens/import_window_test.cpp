#include "exchange/import_file.h"
#include "screens/file_dialogs.h"
#include "screens/import_action.h"
#include "screens/message_bar.h"
#include "screens/record_list_model.h"
#include "screens/record_list_page.h"
#include "screens/shell.h"
#include "screens/standard_pages.h"
#include "support/records.h"
#include "support/worker_fakes.h"
#include "window_fixture.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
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
        EXPECT_EQ(state(), before);
    }

    // Rows that read but cannot be saved: the whole file stays out.
    c().folder().setSizeLimit(100);
    importFile("staff.csv", kStaff);
    waitForOutcome();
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

} // namespace
} // namespace tallivant::screens::test
