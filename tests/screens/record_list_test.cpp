/*
 * Exercises the list page of a table inside the real shell, over a sample company: searching,
 * filtering, empty states, changes to the data and CSV export. `open` builds a shell and selects
 * sections until one shows the wanted table; `type` and `filter` then work the page's widgets,
 * while `titles` and `shownEmptyState` read back what the user would see. Each call of `open`
 * replaces the shell, so a page from an earlier call must not be used afterwards.
 */
#include "exchange/csv_export.h"
#include "screens/empty_state.h"
#include "screens/file_dialogs.h"
#include "screens/message_bar.h"
#include "screens/record_list_model.h"
#include "screens/record_list_page.h"
#include "screens/shell.h"
#include "support/records.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tallivant::screens::test {
namespace {

class RecordListTest : public ::testing::Test {
protected:
    // The list of one table as its section shows it: inside the shell, so messages have a bar.
    RecordListPage* open(const std::string& table) {
        shell = std::make_unique<Shell>(*company.controller, PageFactory{});
        shell->resize(1280, 720);
        shell->show();
        // A section's page is asked for only after selecting it. The cast passes over sections
        // that are not record lists, and the title is compared with the table's plural label, so
        // no section numbers are fixed here.
        for (int i = 0; i < shell->sectionCount(); ++i) {
            shell->selectSection(i);
            if (auto* page = qobject_cast<RecordListPage*>(shell->sectionPage());
                page && page->title().toStdString() == tableByKey(staff::app(), table).pluralLabel)
                return page;
        }
        ADD_FAILURE() << "no section for " << table;
        return nullptr;
    }

    // Reads the rows from top to bottom, so comparing the result with a list checks the order as
    // well as the names.
    static QStringList titles(RecordListPage* page) {
        QStringList out;
        for (int r = 0; r < page->model()->rowCount(); ++r)
            out << page->model()->index(r).data().toString();
        return out;
    }

    // Cleared first, since the keys would otherwise be added to the previous search. They arrive
    // one by one, so the page also passes through every shorter search on the way; an empty text
    // leaves just the clearing.
    static void type(RecordListPage* page, const QString& text) {
        auto* search = page->findChild<QLineEdit*>("search");
        search->clear();
        QTest::keyClicks(search, text);
    }

    // The option is looked up by the item's data and not by its label. A failed ASSERT leaves only
    // this helper, so the calling test carries on with the filter unchanged.
    static void filter(RecordListPage* page, const QString& option) {
        auto* box = page->findChild<QComboBox*>("filter");
        ASSERT_NE(box, nullptr);
        const int index = box->findData(option);
        ASSERT_GE(index, 0) << option.toStdString();
        box->setCurrentIndex(index);
    }

    // The list view's parent is expected to be the stack that switches between the rows and the
    // empty state. The result is null while the rows are showing, and also when the parent is no
    // stack.
    static const EmptyState* shownEmptyState(RecordListPage* page) {
        auto* body = page->findChild<QListView*>("records")->parentWidget();
        auto* stack = qobject_cast<QStackedWidget*>(body);
        return stack ? qobject_cast<const EmptyState*>(stack->currentWidget()) : nullptr;
    }

    // Declared before the shell, which works on this company's controller: members are destroyed
    // in reverse order, so the shell goes first.
    Company company;
    std::unique_ptr<Shell> shell;
};

TEST_F(RecordListTest, SearchMatchesTitlesShownTextsAndNumbersButNotIds) {
    const Record* tahir = nullptr;
    for (const Record& e : company.controller->store().table("employees"))
        if (entryText(e.values, "name") == "Tahir Bashir") tahir = &e;
    ASSERT_NE(tahir, nullptr);
    const std::string number = tahir->text("number");
    ASSERT_FALSE(number.empty());
    struct Case {
        std::string search;
        QStringList expected;
    };
    const Case cases[] = {
        {"qazi", {"Mehreen Qazi"}},
        {"QAZI", {"Mehreen Qazi"}},       // case does not matter
        {"accountant", {"Mehreen Qazi"}}, // a field's shown text
        {number, {"Tahir Bashir"}},       // the number shown on the row, as on a paper slip
        {lowerText(number), {"Tahir Bashir"}},
        {tahir->id, {}}, // the record's id is never shown, so never searched
        {"", {"Saleem Durrani", "Mehreen Qazi", "Tahir Bashir", "Njeri Wambui", "Tiago Moreira", "Fahad Rasheed"}},
    };
    // One page serves all the cases in turn. The empty search comes last, so it also shows that
    // the searches before it left no rows hidden.
    RecordListPage* page = open("employees");
    for (const Case& c : cases) {
        type(page, QString::fromStdString(c.search));
        EXPECT_EQ(titles(page), c.expected) << c.search;
    }
}

TEST_F(RecordListTest, AttendanceIsFoundByTheEmployeesNameNewestFirst) {
    RecordListPage* page = open("attendance");
    const Record* tahir = nullptr;
    for (const Record& e : company.controller->store().table("employees"))
        if (entryText(e.values, "name") == "Tahir Bashir") tahir = &e;
    ASSERT_NE(tahir, nullptr);
    // Gathered in the table's order. The list runs the other way, so its first row should be
    // back() and its last row front().
    std::vector<std::string> his;
    for (const Record& a : company.controller->store().table("attendance"))
        if (entryText(a.values, "employee") == tahir->id) his.push_back(a.id);
    // With a single record the first and last rows would be the same, and the order checks below
    // would pass whatever the order.
    ASSERT_GT(his.size(), 1u);

    type(page, "tahir");
    ASSERT_EQ(page->model()->rowCount(), static_cast<int>(his.size()));
    // The last record added comes first.
    EXPECT_EQ(page->model()->recordId(0), his.back());
    EXPECT_EQ(page->model()->recordId(page->model()->rowCount() - 1), his.front());

    // The texts a record is searched by are separate: a trailing space matches only where a space
    // really follows, never across the end of one text and the start of the next.
    type(page, "bashir ");
    // In "Tahir Bashir" the space follows Tahir, while Bashir ends the text, so "bashir " finds
    // nothing and "tahir " finds all his days.
    EXPECT_EQ(page->model()->rowCount(), 0);
    type(page, "tahir ");
    EXPECT_EQ(page->model()->rowCount(), static_cast<int>(his.size()));

    // Renaming the employee changes what his attendance is found by, also once the list gathered
    // its search texts while idle.
    QTRY_VERIFY(page->model()->searchReady());
    // A changed copy is saved under the same id. The attendance records refer to that id, so they
    // stay as they are and only the name they are found by changes.
    Record renamed = *tahir;
    renamed.values.set("name", std::string("Tahir Khan"));
    company.controller->saveRecord(renamed);
    // QTRY_VERIFY keeps the event loop turning while it polls, which gives work done in idle time
    // the chance to finish before the next search.
    QTRY_VERIFY(page->model()->searchReady());
    type(page, "khan");
    EXPECT_EQ(page->model()->rowCount(), static_cast<int>(his.size()));
    type(page, "bashir");
    EXPECT_EQ(page->model()->rowCount(), 0);
}

TEST_F(RecordListTest, FilterOnTheFirstChoiceFieldAndEmptyStates) {
    RecordListPage* page = open("employees");
    filter(page, "Sales");
    EXPECT_EQ(titles(page), QStringList{"Saleem Durrani"});
    // The Sales filter is still on. "qazi" alone would find Mehreen Qazi, so no rows here means
    // that a record has to pass both the filter and the search.
    type(page, "qazi");
    EXPECT_EQ(page->model()->rowCount(), 0);
    const EmptyState* empty = shownEmptyState(page);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), "No matches");
    EXPECT_EQ(empty->message(), "Try another search.");

    // The advances table has no choice field, so no filter.
    EXPECT_EQ(open("advances")->findChild<QComboBox*>("filter"), nullptr);
}

TEST_F(RecordListTest, AnEmptyTableInvitesTheFirstRecord) {
    Company empty(false);
    Shell bare(*empty.controller, PageFactory{});
    bare.selectSection(1);
    auto* page = qobject_cast<RecordListPage*>(bare.sectionPage());
    ASSERT_NE(page, nullptr);
    // This shell is never shown. That does not matter, because the helper asks the stack for its
    // current widget and not whether it is visible.
    const EmptyState* state = shownEmptyState(page);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->title(), "No employees yet");
    EXPECT_EQ(state->message(), "Add your first one with the New button.");
    EXPECT_EQ(page->findChild<QLineEdit*>("search")->placeholderText(), "Search employees");
}

TEST_F(RecordListTest, ListFollowsChangesOfTheData) {
    RecordListPage* page = open("employees");
    // The search is typed before the record exists, so the saved record has to pass the search
    // already in force and appear without any more typing.
    type(page, "zoya");
    EXPECT_EQ(page->model()->rowCount(), 0);
    Record added = company.controller->newRecord(
        "employees", tallivant::test::values({{"name", std::string("Zoya Ahmed")}, {"salary", 50000.0}}));
    company.controller->saveRecord(added);
    EXPECT_EQ(titles(page), QStringList{"Zoya Ahmed"});
}

// Stands in for the file dialogs. An unset `answer` is a cancel, a set one is the path the user
// picked, and the suggested name is kept for the test to check.
class AnsweringDialogs : public FileDialogs {
public:
    std::optional<QString> answer;
    QString suggested;
    std::optional<QString> saveFile(QWidget*, const QString&, const QString& suggestedName) override {
        suggested = suggestedName;
        return answer;
    }
    std::optional<QString> openFile(QWidget*, const QString&, const QString&) override { return answer; }
};

TEST_F(RecordListTest, ExportCsvWritesTheTableAndSaysSo) {
    AnsweringDialogs dialogs;
    // The program keeps a pointer to this local object, so it has to be taken back before the test
    // ends. Only EXPECT checks stand in between, and a failed one still reaches the reset at the
    // bottom.
    setFileDialogs(&dialogs);
    RecordListPage* page = open("employees");
    type(page, "qazi"); // the search does not narrow the export

    // Cancelled: nothing written, nothing said.
    page->exportCsv();
    EXPECT_EQ(dialogs.suggested, "employees.csv");
    EXPECT_EQ(shell->messageBar()->text(), "");

    const std::string path = company.folder.file("out.csv");
    dialogs.answer = QString::fromStdString(path);
    page->exportCsv();
    EXPECT_EQ(tallivant::test::TempDir::read(path),
              exportTableCsv(tableByKey(staff::app(), "employees"), company.controller->store()));
    EXPECT_EQ(shell->messageBar()->text(), "Saved out.csv.");

    // A place that cannot be written: the error is shown, not a confirmation.
    dialogs.answer = QString::fromStdString(company.folder.file("missing/folder/out.csv"));
    page->exportCsv();
    EXPECT_TRUE(shell->messageBar()->text().startsWith("Could not save out.csv"))
        << shell->messageBar()->text().toStdString();
    setFileDialogs(nullptr);
}

TEST_F(RecordListTest, MoreMenuOffersExport) {
    RecordListPage* page = open("employees");
    auto* more = page->findChild<QToolButton*>("more");
    ASSERT_NE(more, nullptr);
    ASSERT_NE(more->menu(), nullptr);
    QStringList entries;
    for (QAction* a : more->menu()->actions())
        entries << a->text();
    // The whole list is compared, so an entry added to the menu has to be added here too.
    EXPECT_EQ(entries, QStringList{"Export CSV"});
}

} // namespace
} // namespace tallivant::screens::test
