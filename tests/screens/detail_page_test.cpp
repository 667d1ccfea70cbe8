/*
 * Tests the page that shows one record, together with the delete dialogs, notice and report table
 * it is built with. A test saves records through the fixture, pushes the page for one of them,
 * presses its buttons and then checks both the widgets and the store. Dialogs are answered by a
 * handler that has to be set before the press that opens them. Actions that ask through a form are
 * answered from a zero timer, which runs once settle() lets the event loop go on. Several tests
 * leave out settle() on purpose and so also pin down what the page does at once.
 */
#include "core/errors.h"
#include "core/json.h"
#include "screens/badge_chip.h"
#include "screens/child_list.h"
#include "screens/delete_dialog.h"
#include "screens/detail_page.h"
#include "screens/dialogs.h"
#include "screens/empty_state.h"
#include "screens/form_page.h"
#include "screens/left_behind_dialog.h"
#include "screens/notice.h"
#include "screens/report_table_view.h"
#include "screens_fixture.h"
#include "staff/actions.h"
#include "support/ledger_app.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace tallivant::test {
namespace {

using screens::DetailPage;
using screens::FormPage;

// Keeps helpers that save through the controller, so a test starts from records that passed the
// same path as real ones, and helpers that read labels and child rows back as plain strings to
// compare.
class DetailTest : public ScreensTest {
protected:
    // The prompt is given the controller and the navigator, so the base SetUp has to create both
    // first. A test that calls open() for another app installs the prompt again for the new pair.
    void SetUp() override {
        ScreensTest::SetUp();
        screens::installFormPrompt(*controller, *nav);
    }
    // The page receives just the table and the id, so it shows what the store holds, not the
    // values in r. The record must therefore be saved before this is called.
    DetailPage* openDetail(const Record& r) {
        nav->pushPage(new DetailPage(*nav, *controller, r.table, r.id));
        return nav->topAs<DetailPage>();
    }
    // Builds one attendance row that refers to emp by id. The callers use extra for fields the
    // base set lacks, such as "in"; a day without it has no arrival time.
    Record day(const Record& emp, const char* date, const char* status, RecordMap extra = {}) {
        RecordMap v = values({{"employee", Value(emp.id)}, {"date", text(date)}, {"status", text(status)}});
        v.merge(extra);
        return saved("attendance", std::move(v));
    }
    // Looks through the whole widget tree below in, not just its direct children, and keeps the
    // order in which Qt finds the labels. The tests that index into the result depend on that
    // order.
    static QStringList texts(QWidget* in, const char* name) {
        QStringList out;
        for (QLabel* l : in->findChildren<QLabel*>(QString::fromUtf8(name)))
            out << l->text();
        return out;
    }
    // Reads the rows from the list's model rather than from painted widgets. A card without a list
    // gives an empty result, so a size of 0 does not tell an empty list from an absent one.
    static QStringList rowTitles(QWidget* card) {
        QStringList out;
        if (auto* list = card->findChild<screens::ChildListView*>())
            for (int i = 0; i < list->rows()->rowCount(); ++i)
                out << list->rows()->rowText(i).subtitle;
        return out;
    }
};

TEST_F(DetailTest, ShowsTheRecordWithEverythingAttachedToIt) {
    Record asha = employee("Asha", values({{"designation", text("Clerk")}}));
    // The arrival times decide the "Late" part of the rows below: 09:30 is shown as late, 09:00 on
    // 12 March is not, and the absent day without a time is not late either.
    day(asha, "2025-03-10", "Present", values({{"in", text("09:30")}}));
    day(asha, "2025-03-11", "Absent");
    day(asha, "2025-03-12", "Present", values({{"in", text("09:00")}}));
    DetailPage* page = openDetail(asha);

    EXPECT_EQ(page->title(), "Employee · Asha");
    // The badge follows the row for the fixture's day, 12 March 2025. That row says Present and is
    // not late, so the absence on the 11th has no effect.
    EXPECT_EQ(child<screens::BadgeChip>(page, "badge")->text(), "Present");
    const QStringList cells = texts(child(page, "values"), "value");
    // value(i) gives an empty string when the list is too short, so a missing cell fails its
    // comparison instead of stopping the test run.
    EXPECT_EQ(cells.value(0), "EMP-0001");
    EXPECT_EQ(cells.value(1), "Asha");
    EXPECT_EQ(cells.value(3), "Clerk");
    EXPECT_EQ(cells.value(4), "—"); // no phone
    EXPECT_TRUE(cells.contains("Rs 30,000"));
    EXPECT_FALSE(texts(child(page, "figures"), "value").isEmpty());
    EXPECT_NE(page->findChild<QPushButton*>("action-mark-attendance"), nullptr);
    EXPECT_NE(page->findChild<QPushButton*>("document-payslip-this-month"), nullptr);
    auto* table = page->findChild<screens::ReportTableView*>("detailTable");
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->view(), nullptr);
    EXPECT_EQ(table->model()->rowCount(), 3);
    // Attendance has no numbers: its newest record comes first, as in its own list.
    EXPECT_EQ(rowTitles(child(page, "children-attendance")),
              QStringList({"Asha · 12 Mar 2025 · Present · Late: No", "Asha · 11 Mar 2025 · Absent · Late: No",
                           "Asha · 10 Mar 2025 · Present · Late: Yes"}));
    EXPECT_EQ(texts(child(page, "children-advances"), "").filter("None yet.").size(), 1);
    ASSERT_NE(nav->barButton(page, "edit"), nullptr);
    ASSERT_NE(nav->barButton(page, "delete"), nullptr);

    // A leaver is offered no actions.
    Record left = *store().find("employees", asha.id);
    left.values.set("status", text("Left"));
    controller->saveRecord(left);
    EXPECT_EQ(page->findChild<QPushButton*>("action-mark-attendance"), nullptr);
}

TEST_F(DetailTest, MarkAttendanceAsksThroughTheFormAndShowsTheNewDay) {
    Record asha = employee("Asha", values({{"shift", text("08:00")}}));
    DetailPage* page = openDetail(asha);

    // Left by Back: nothing is written.
    child<QPushButton>(page, "action-mark-attendance")->click();
    // Set after the click, so that the form is already on top when the callback runs inside
    // settle(). An ASSERT in here leaves just the lambda; the checks after settle() still run.
    QTimer::singleShot(0, [&] {
        ASSERT_NE(nav->topAs<FormPage>(), nullptr);
        EXPECT_TRUE(nav->goBack());
    });
    settle();
    EXPECT_EQ(store().table("attendance").size(), 0u);
    EXPECT_EQ(nav->top(), page);

    child<QPushButton>(page, "action-mark-attendance")->click();
    QTimer::singleShot(0, [&] {
        auto* form = nav->topAs<FormPage>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->title(), "Mark attendance");
        // The employee is not asked for, because the page's own record supplies it. The check on
        // the saved row below proves that the id was filled in all the same.
        EXPECT_EQ(form->editor("employee"), nullptr);
        EXPECT_EQ(form->findChild<QLineEdit*>("in")->text(), "08:00"); // the shift start
        EXPECT_EQ(form->findChild<QLineEdit*>("date")->text(), "12 Mar 2025");
        form->findChild<QLineEdit*>("in")->setText("08:40");
        // A comma is read as the decimal mark, so "1,5" has to be stored as the number 1.5.
        form->findChild<QLineEdit*>("ot")->setText("1,5");
        press(form, "submit");
    });
    settle();

    ASSERT_EQ(store().table("attendance").size(), 1u);
    const Record& marked = *store().table("attendance").begin();
    EXPECT_EQ(marked.get("employee"), Value(asha.id));
    // The form shows 12 Mar 2025, while the store keeps the year-month-day text.
    EXPECT_EQ(marked.get("date"), text("2025-03-12"));
    EXPECT_EQ(marked.get("in"), text("08:40"));
    EXPECT_EQ(marked.get("ot"), Value(1.5));
    EXPECT_EQ(nav->top(), page);
    // The shift starts at 08:00 and the arrival is 08:40, so today's row counts as late and the
    // badge changes on the page that stayed open.
    EXPECT_EQ(child<screens::BadgeChip>(page, "badge")->text(), "Late today");
    EXPECT_EQ(rowTitles(child(page, "children-attendance")).size(), 1);
}

TEST_F(DetailTest, DeleteSaysWhatGoesWithTheRecordAndTakesItAlong) {
    Record asha = employee("Asha");
    Record other = employee("Bilal");
    day(asha, "2025-03-10", "Present");
    day(asha, "2025-03-11", "Present");
    // A day of another employee, on a date the deleted one also has. It shows that the cascade
    // goes by the reference and not by the date.
    day(other, "2025-03-11", "Present");
    saved("advances", values({{"employee", Value(asha.id)}, {"date", text("2025-03-01")}, {"amount", 500.0}}));
    DetailPage* page = openDetail(asha);

    QString question, cascade;
    // The handler stands in for the user and its result for the button pressed. The cast holds
    // because the delete button of this page opens a DeleteDialog. The texts are copied out, as
    // the dialog is not available after the click.
    screens::testing::setNextDialogAnswer([&](QDialog& d) {
        auto& dialog = static_cast<screens::DeleteDialog&>(d);
        question = dialog.question();
        cascade = dialog.cascade();
        EXPECT_EQ(dialog.text(), "Asha will be removed from this device. This cannot be undone.");
        return QDialog::Rejected;
    });
    nav->barButton(page, "delete")->click();
    EXPECT_EQ(question, "Delete this employee?");
    // Two days and one advance refer to this employee; the third day belongs to the other one and
    // is not counted. The nouns follow the counts, "records" for 2 and "advance" for 1.
    EXPECT_EQ(cascade, "Also deleted with it: 2 attendance records, 1 advance.");
    EXPECT_NE(store().find("employees", asha.id), nullptr); // cancelled: nothing changed

    // A handler answers the next dialog and no later one, so the second press needs its own.
    screens::testing::setNextDialogAnswer([](QDialog&) { return QDialog::Accepted; });
    nav->barButton(page, "delete")->click();
    settle();
    // The detail page was the one page pushed, so depth 0 means that it closed itself once its
    // record was gone.
    EXPECT_EQ(nav->depth(), 0u);
    EXPECT_EQ(store().find("employees", asha.id), nullptr);
    EXPECT_EQ(store().table("attendance").size(), 1u); // Bilal's day stays
    EXPECT_EQ(store().table("advances").size(), 0u);
    // Reads the data back from disk, which shows that the cascade was written out and not just
    // applied in memory.
    EXPECT_EQ(reopened()->store().table("attendance").size(), 1u);
}

TEST_F(DetailTest, ASecondPressQueuedBehindAnActionDoesNotRunItAgain) {
    Record asha = employee("Asha");
    DetailPage* page = openDetail(asha);
    // Two presses of "Give advance" before the first opened its form: one form.
    child<QPushButton>(page, "action-give-advance")->click();
    child<QPushButton>(page, "action-give-advance")->click();
    std::size_t depth = 0;
    QTimer::singleShot(0, [&] {
        // The depth is taken before the forms are closed: the detail page and one form make 2. A
        // second form that opened later, after the first had closed, would be on top at the end
        // and fail the check on nav->top().
        depth = nav->depth();
        while (nav->depth() > 1)
            nav->goBack();
    });
    settle();
    EXPECT_EQ(depth, 2u);
    EXPECT_EQ(nav->top(), page);

    // Approve and Reject pressed at once: the leave is approved, and Reject, no longer offered,
    // does not turn it into a rejected leave that keeps its leave days.
    Record leave = saved("leaves", values({{"employee", Value(asha.id)},
                                           {"from", text("2025-03-13")},
                                           {"to", text("2025-03-14")},
                                           {"status", text("Pending")}}));
    DetailPage* leavePage = openDetail(leave);
    child<QPushButton>(leavePage, "action-approve")->click();
    child<QPushButton>(leavePage, "action-reject")->click();
    settle();
    EXPECT_EQ(store().find("leaves", leave.id)->get("status"), text("Approved"));
    // The leave runs from 13 to 14 March with both ends counted, so approving it writes two
    // attendance rows. They must still be there after the second press.
    EXPECT_EQ(store().table("attendance").size(), 2u);
}

TEST_F(DetailTest, ARecordWithNothingToRunOrPrintLeavesNoStrayWidgets) {
    Record asha = employee("Asha");
    Record advance = saved("advances", values({{"employee", Value(asha.id)}, {"amount", 500.0}}));
    openDetail(advance);
    controller->saveSettings(values({{"business", text("Rebuilt")}})); // a notification: the page rebuilds
    settle();
    int stray = 0;
    // A widget without a parent counts as a top-level widget in Qt, so a button row that was
    // created but not placed on the page would turn up in this list.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "buttons") ++stray;
    EXPECT_EQ(stray, 0); // an empty button row was never given to the page, and never freed
}

// A label that reads its text as markup drops the tags and comes out narrower than the text.
// Measured on one line, since a wrapping label is sized narrower than its text anyway.
bool showsAsTyped(QLabel* label) {
    // Wrapping is put back after measuring, since the label may belong to a page that is still in
    // use.
    const bool wrap = label->wordWrap();
    label->setWordWrap(false);
    const int width = label->sizeHint().width();
    label->setWordWrap(wrap);
    // The size hint also covers the label's margins, so text shown as typed comes out at least as
    // wide as its characters. "<b>Ali</b>" has ten characters, but read as markup it would be
    // measured as the three of "Ali".
    return width >= QFontMetrics(label->font()).horizontalAdvance(label->text());
}

TEST_F(DetailTest, MarkupInStoredTextIsShownAsTyped) {
    Record odd = employee("<b>Ali</b>", values({{"designation", text("<h1>Boss</h1>")}}));
    DetailPage* page = openDetail(odd);
    int checked = 0;
    for (QLabel* value : page->findChildren<QLabel*>("value")) {
        if (!value->text().contains('<')) continue;
        EXPECT_TRUE(showsAsTyped(value)) << value->text().toStdString();
        ++checked;
    }
    // Name and designation are the two values with a tag. Without this count the loop would pass
    // even if it had found no such label.
    EXPECT_EQ(checked, 2);

    // The dialog is built but not run, which is enough to lay out its text. That text names the
    // record and so carries the same tags.
    screens::DeleteDialog dialog(*controller, odd);
    EXPECT_TRUE(showsAsTyped(dialog.findChild<QLabel*>("text")));

    screens::Notice notice(screens::Notice::Kind::error, "Name: <i>x</i> is not allowed");
    EXPECT_TRUE(showsAsTyped(notice.findChild<QLabel*>("noticeText")));
}

TEST_F(DetailTest, ValuesStayInsideTheirCellsAndCellsOfARowLineUp) {
    const QString account = "PK36SCBL0000001123456702000000112345670299";
    Record asha =
        employee("Asha Bibi Muhammad Qureshi Siddiqui Durrani Khan", values({{"bank", Value(account.toStdString())}}));
    DetailPage* page = openDetail(asha);
    settle();
    QLabel* bank = nullptr;
    for (QLabel* value : page->findChildren<QLabel*>("value"))
        if (QString(value->text()).remove('\n') == account) bank = value;
    ASSERT_NE(bank, nullptr);
    // With wrapping off, the hint is the width of the longest piece between the line feeds. It
    // shows that the breaks alone keep the value within 250 pixels, without help from the label.
    bank->setWordWrap(false); // its widest line, measured
    EXPECT_LE(bank->sizeHint().width(), 250);

    // The name wraps onto a second line; the cells beside it still start level with it.
    auto* values = child(page, "values");
    QList<int> rowTops;
    // Direct children are the cells themselves; labels inside a cell have coordinates of their own
    // and would spoil the comparison. The limits on x and y pick cells near the top left, which
    // belong to the first row.
    for (QWidget* cell : values->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (cell->x() < 600 && cell->y() < 60) rowTops << cell->y();
    // With fewer than two cells the loop below would compare a cell with itself and prove nothing.
    ASSERT_GE(rowTops.size(), 2);
    for (int top : rowTops)
        EXPECT_EQ(top, rowTops.first());
}

TEST_F(DetailTest, GuardKeepsAReferredRecordAndSaysWhy) {
    open(ledgerApp());
    screens::installFormPrompt(*controller, *nav);
    Record zed = saved("people", values({{"name", text("Zed")}}));
    saved("items", values({{"name", text("Drill")}, {"owner", Value(zed.id)}}));
    DetailPage* page = openDetail(zed);

    // Starts with a text the dialog does not give, so that an empty cascade can be told from a
    // handler that did not run.
    QString cascade = "unset";
    screens::testing::setNextDialogAnswer([&](QDialog& d) {
        cascade = static_cast<screens::DeleteDialog&>(d).cascade();
        return QDialog::Accepted;
    });
    nav->barButton(page, "delete")->click();
    settle();
    EXPECT_EQ(cascade, ""); // an item refers to Zed but is not Zed's child
    // The dialog was accepted, yet the record stays: the refusal comes after the question and
    // reaches the user as a message that names the item in the way.
    EXPECT_EQ(nav->messages(),
              QStringList({"This record is used by 1 other records (item Drill). Delete or change those first."}));
    EXPECT_EQ(nav->top(), page);
    EXPECT_NE(store().find("people", zed.id), nullptr);
}

TEST_F(DetailTest, RecordDeletedElsewhereTurnsThePageIntoDeleted) {
    Record asha = employee("Asha");
    DetailPage* page = openDetail(asha);
    // Deletes through the controller, not through the page's button. The page stays open and must
    // show the new state by the time the call returns, as no settle() follows.
    controller->deleteRecord(asha);
    EXPECT_EQ(page->title(), "");
    EXPECT_EQ(child<screens::EmptyState>(page, "deleted")->title(), "Deleted");
    EXPECT_EQ(nav->barButton(page, "edit"), nullptr);
    EXPECT_EQ(nav->barButton(page, "delete"), nullptr);
}

TEST_F(DetailTest, EditAndAddChildGoThroughTheForm) {
    Record asha = employee("Asha");
    DetailPage* page = openDetail(asha);
    nav->barButton(page, "edit")->click();
    // Edit opens its form during the click, unlike the actions above, so the form can be fetched
    // straight away. The detail page stays below it and its pointer remains usable.
    auto* form = nav->topAs<FormPage>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "Edit employee");
    form->findChild<QLineEdit*>("name")->setText("Asha Bibi");
    press(form, "submit");
    settle();
    EXPECT_EQ(page->title(), "Employee · Asha Bibi");

    child<QPushButton>(page, "add-advances")->click();
    form = nav->topAs<FormPage>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "New advance");
    // The entry's data holds the id that gets stored; its visible text is a title. The new advance
    // must start with the employee of the page it was added from.
    EXPECT_EQ(form->findChild<QComboBox*>("employee")->currentData().toString().toStdString(), asha.id);
    form->findChild<QLineEdit*>("amount")->setText("2000");
    press(form, "submit");
    settle();
    EXPECT_EQ(rowTitles(child(page, "children-advances")).size(), 1);

    // Choosing the row opens the advance's own page.
    child(page, "children-advances")->findChild<screens::ChildListView*>()->activate(0);
    EXPECT_EQ(nav->top()->title(), "Advance · Asha Bibi");
}

TEST(ReportTableView, FormatsAlignsAndPadsCells) {
    // Plain TEST has no fixture, so the fixed day, the folder and the controller are made here.
    // Locals are destroyed in reverse order, so the clock and the folder outlast the controller.
    FixedDayClock clock{Date{2025, 3, 12}};
    TempDir dir;
    AppController c(staff::app(), DocumentFolder("tallivant", dir.path()));
    ReportTable table;
    table.headers = {"Name", "Pay", "Days"};
    // The second row has one cell for three columns. The model has to fill the other two with
    // blanks, and the blanks must not stop the last column from counting as numeric.
    table.rows = {{std::string("Asha"), 1500.0, std::int64_t{3}}, {std::string("Bilal")}};
    table.totalsRow = std::vector<Cell>{std::string("Total"), 1500.0, std::int64_t{3}};
    table.moneyColumns = {1};
    screens::ReportTableView view(c, table);
    screens::ReportTableModel* m = view.model();
    ASSERT_NE(m, nullptr);
    // Two rows and the totals, which the model gives as the last row; that is why row 2 is the
    // bold one below.
    EXPECT_EQ(m->rowCount(), 3);
    // Column 1 is listed in moneyColumns and gets the currency and the grouping; column 2 is a
    // number too but shows as a plain 3.
    EXPECT_EQ(m->index(0, 1).data().toString(), "Rs 1,500");
    EXPECT_EQ(m->index(0, 2).data().toString(), "3");
    EXPECT_EQ(m->index(1, 2).data().toString(), ""); // a short row is padded
    EXPECT_FALSE(m->isNumericColumn(0));
    EXPECT_TRUE(m->isNumericColumn(2));
    EXPECT_TRUE(m->index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    EXPECT_TRUE(m->index(2, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m->index(0, 0).data(Qt::FontRole).value<QFont>().bold());

    // Without rows no table view is made, so callers have to expect null from view(); a label
    // takes its place.
    screens::ReportTableView empty(c, ReportTable{{"Name"}, {}, std::nullopt, {}});
    EXPECT_EQ(empty.view(), nullptr);
    EXPECT_EQ(empty.findChild<QLabel*>("nothingYet")->text(), "Nothing to show yet.");
}

TEST_F(DetailTest, DeletingAnApprovedLeaveAsksAboutItsDays) {
    Record asha = employee("Asha");
    Record leave = saved("leaves", values({{"employee", Value(asha.id)},
                                           {"from", text("2025-03-03")},
                                           {"to", text("2025-03-05")},
                                           {"status", text("Pending")}}));
    staff::approveLeave(*controller, leave);
    // 3, 4 and 5 March, both ends counted, give three leave days.
    ASSERT_EQ(store().table("attendance").size(), 3u);
    // A day changed by hand since no longer reads "Leave" and stays.
    Record worked;
    // The row is copied here and saved after the loop, so the table does not change while it is
    // being walked.
    for (const Record& r : store().table("attendance"))
        if (r.text("date") == "2025-03-04") worked = r;
    worked.values.set("status", std::string("Present"));
    controller->saveRecord(worked);

    // The first pass keeps the leave days and the second removes them. The order matters, because
    // the second pass needs the rows the first one left.
    for (const bool remove : {false, true}) {
        DetailPage* page = openDetail(*store().find("leaves", leave.id));
        QString question;
        screens::testing::setNextDialogAnswer([&](QDialog&) {
            // Two dialogs follow each other: the delete question, then the one about the days. A
            // handler serves a single dialog, so the first sets the second's before it accepts.
            screens::testing::setNextDialogAnswer([&](QDialog& d) {
                question = static_cast<screens::LeftBehindDialog&>(d).question();
                return remove ? QDialog::Accepted : screens::LeftBehindDialog::kKeep;
            });
            return QDialog::Accepted;
        });
        nav->barButton(page, "delete")->click();
        settle();
        // The day changed to Present no longer counts, so 2 of the 3 rows are asked about. Keeping
        // leaves 3 rows, removing leaves 1.
        EXPECT_EQ(question, "Its 2 leave days are in attendance. Remove them too?");
        EXPECT_EQ(store().find("leaves", leave.id), nullptr);
        EXPECT_EQ(store().table("attendance").size(), remove ? 1u : 3u);
        if (!remove) {
            // The approved request comes back (as from another device), to be deleted again.
            Record approved = leave;
            approved.values.set("status", std::string("Approved"));
            controller->syncStore().applyRemote("leaves/" + leave.id, encodeObject(approved.values));
            controller->persist();
        }
    }
    EXPECT_EQ(store().table("attendance").begin()->text("status"), "Present");
}

TEST_F(DetailTest, TheDeleteDialogNamesARecordByItsOwner) {
    Record asha = employee("Asha");
    Record advance =
        saved("advances", values({{"employee", Value(asha.id)}, {"date", text("2025-03-01")}, {"amount", 500.0}}));
    // An advance has no name of its own, so the dialog takes the title of the employee it refers
    // to and puts the kind of record in front. An employee is named directly.
    EXPECT_EQ(screens::DeleteDialog(*controller, advance).text(),
              "This advance of Asha will be removed from this device. This cannot be undone.");
    EXPECT_EQ(screens::DeleteDialog(*controller, asha).text(),
              "Asha will be removed from this device. This cannot be undone.");
}

} // namespace
} // namespace tallivant::test
