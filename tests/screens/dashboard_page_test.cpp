/*
 * Drives the dashboard through its real widgets: records are saved or buttons clicked, settle()
 * lets the queued work run, and the tests then read labels, rows and cards back by object name.
 * The fixture's store, controller and navigator are shared state, so a change made through the
 * controller shows up both in store() and on the open page. Several tests also look at reopened(),
 * to compare what was saved with what the live store holds. Two tests carry on into detail pages
 * and a form, because an approval or an advance begun there must come back as records. The
 * expected values rest on a today of 12 March 2025.
 */
#include "screens/badge_chip.h"
#include "screens/dashboard_page.h"
#include "screens/detail_page.h"
#include "screens/form_page.h"
#include "screens/record_row.h"
#include "screens_fixture.h"
#include "support/faulty_file_system.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <list>
#include <set>

namespace tallivant::test {
namespace {

using screens::DashboardPage;
using screens::DetailPage;
using screens::FittedValue;

// The static readers return raw pointers or texts taken from the page as it stands. A rebuild
// replaces the widgets inside the page but not the page itself, so keep the page pointer and call
// lists() or cardValues() again after a change.
class DashboardTest : public ScreensTest {
protected:
    // Section indexes the page has asked for through its second callback, in order of the
    // requests.
    std::vector<int> selected;

    // The two callbacks are the page's only ways out: one builds the detail page for a table and
    // id, the other records a section index instead of switching. The window is resized before the
    // push, so the page is first laid out at the width under test.
    DashboardPage* openDashboard(int width = 1280) {
        auto* page = new DashboardPage(
            *nav, *controller,
            [](screens::Navigator& n, AppController& c, const std::string& table, const std::string& id) {
                return new DetailPage(n, c, table, id);
            },
            [this](int index) { selected.push_back(index); });
        nav->window().resize(width, 720);
        nav->pushPage(page); // the navigator rebuilds it on every change, as the shell does its section screen
        settle();
        return page;
    }
    static QStringList listTexts(QWidget* list, const char* name) {
        QStringList out;
        for (QLabel* l : list->findChildren<QLabel*>(QString::fromUtf8(name)))
            out << l->text();
        return out;
    }
    static QList<QWidget*> lists(DashboardPage* page) {
        return page->findChildren<QWidget*>(QStringLiteral("dashboardList"));
    }
    static QStringList rowTitles(QWidget* list) {
        QStringList out;
        for (auto* row : list->findChildren<screens::RecordRow*>(QStringLiteral("row")))
            out << row->row().title;
        return out;
    }
    // Keyed by the card's visible label, so two cards with the same label would collapse into one
    // entry. Look up exact labels only: operator[] adds a null pointer for a label that no card
    // has.
    static std::map<QString, FittedValue*> cardValues(DashboardPage* page) {
        std::map<QString, FittedValue*> out;
        for (QWidget* card : page->findChildren<QWidget*>(QStringLiteral("dashboardCard")))
            out[card->findChild<QLabel*>(QStringLiteral("label"))->text()] = card->findChild<FittedValue*>();
        return out;
    }
    // Copies the records, so a caller can delete or change them while looping without disturbing
    // the table it would otherwise be iterating.
    std::vector<Record> all(const std::string& table) {
        std::vector<Record> out;
        for (const Record& r : store().table(table))
            out.push_back(r);
        return out;
    }
    // Saves an attendance record dated on the fixture's today; the date must stay equal to the
    // test clock's day or the "today" cards and the "Not marked today" list will not see it.
    // Further fields, such as the arrival time "in", go in through extra.
    Record today(const Record& emp, const char* status, RecordMap extra = {}) {
        RecordMap v = values({{"employee", Value(emp.id)}, {"date", text("2025-03-12")}, {"status", text(status)}});
        v.merge(extra);
        return saved("attendance", std::move(v));
    }
};

TEST_F(DashboardTest, WelcomeCardOnAnEmptyStoreAndTheTwoWaysToBegin) {
    DashboardPage* page = openDashboard();
    EXPECT_EQ(page->title(), "Dashboard");
    EXPECT_EQ(child<QLabel>(page, "welcomeTitle")->text(), "Welcome to Tallivant");
    EXPECT_EQ(child<QLabel>(page, "welcomeText")->text(), QString::fromStdString(controller->definition().description));
    EXPECT_EQ(page->findChild<QWidget*>("appActions"), nullptr);
    // The cards and lists follow as usual, at zero and with their empty texts.
    auto cards = cardValues(page);
    ASSERT_EQ(cards.size(), 5u);
    EXPECT_EQ(cards["Active employees"]->text(), "0");
    EXPECT_EQ(cards["Payroll this month so far"]->text(), "Rs 0");
    ASSERT_EQ(lists(page).size(), 2);
    EXPECT_EQ(listTexts(lists(page)[0], "empty"), QStringList{"Everyone is marked for today."});
    EXPECT_EQ(listTexts(lists(page)[1], "empty"), QStringList{"No leave requests waiting."});

    // Starting one's own company only asks for section 1; it must not create a record.
    child<QPushButton>(page, "startOwn")->click();
    EXPECT_EQ(selected, std::vector<int>{1});
    EXPECT_EQ(store().table("employees").size(), 0u);

    // Two presses before the first ran: one sample company.
    child<QPushButton>(page, "trySample")->click();
    child<QPushButton>(page, "trySample")->click();
    settle();
    EXPECT_EQ(store().table("employees").size(), 6u);
    EXPECT_EQ(reopened()->store().table("employees").size(), 6u);
    EXPECT_EQ(page->findChild<QWidget*>("welcome"), nullptr);
    EXPECT_NE(page->findChild<QPushButton*>("appAction-mark-everyone-present"), nullptr);
    EXPECT_EQ(cardValues(page)["Active employees"]->text(), "6");
    // Every sample employee already has a day for today.
    EXPECT_EQ(listTexts(lists(page)[0], "empty"), QStringList{"Everyone is marked for today."});
    EXPECT_EQ(rowTitles(lists(page)[1]), QStringList{"Mehreen Qazi"});

    // Any one record, in any table, ends the welcome state.
    for (const Record& r : all("employees"))
        controller->deleteRecord(r);
    // Only employees were deleted, yet the welcome card has to return. As one record in another
    // table is enough to hide it, this also checks that the sample's attendance and leaves went
    // away with their employees.
    settle();
    ASSERT_NE(page->findChild<QWidget*>("welcome"), nullptr);
    // A lone leave request, as a sync might bring one in before its employee.
    controller->syncStore().applyRemote("leaves/lone", std::string(R"({"from":"2025-03-12","status":"Pending"})"));
    // The record went straight into the sync store and not through a controller save, so the test
    // itself calls persist() before it lets the page settle.
    controller->persist();
    settle();
    EXPECT_EQ(page->findChild<QWidget*>("welcome"), nullptr);
}

TEST_F(DashboardTest, CardsPerRowFollowTheWidthAndTheNumberOfCards) {
    struct Case {
        int width;
        std::size_t cards;
        int perRow;
    };
    // Width and count decide together. One pixel moves five cards from two columns to three (740
    // and 741), while at 900 px four cards fill a single row but five are laid out as three and
    // two.
    const Case cases[] = {{600, 4, 2}, {600, 5, 2}, {740, 5, 2}, {741, 5, 3}, {900, 4, 4}, {900, 5, 3}, {1280, 8, 4}};
    std::list<AppDefinition> apps; // each lives as long as the controller that reads it
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " px, " << c.cards << " cards");
        // A std::list does not move its elements when it grows, so references taken in earlier
        // rounds stay valid; a vector could reallocate and leave them dangling.
        AppDefinition& app = apps.emplace_back(staff::app());
        // The staff app has five cards: a case of eight adds three copies of the first, a case of
        // four has its last one cut by resize(). The copies share a label, so the cards are
        // counted as widgets here and not through cardValues().
        while (app.dashboardCards.size() < c.cards)
            app.dashboardCards.push_back(app.dashboardCards.front());
        app.dashboardCards.resize(c.cards);
        open(app);
        DashboardPage* page = openDashboard(c.width); // 20 px margins: 740 px leaves 700 for the cards
        const QList<QWidget*> cards = page->findChildren<QWidget*>(QStringLiteral("dashboardCard"));
        ASSERT_EQ(static_cast<std::size_t>(cards.size()), c.cards);
        std::set<int> columns, rows;
        for (QWidget* card : cards) {
            // Cards in one column share x and cards in one row share y, so the sizes of the two
            // sets are the numbers of columns and rows. The expected rows are rounded up: five
            // cards at three per row give (5 + 3 - 1) / 3 = 2.
            columns.insert(card->x());
            rows.insert(card->y());
        }
        EXPECT_EQ(static_cast<int>(columns.size()), c.perRow);
        EXPECT_EQ(rows.size(), (c.cards + c.perRow - 1) / c.perRow);
        // Columns share the width equally, 8 px apart.
        EXPECT_LE(std::abs(cards[0]->width() - cards[1]->width()), 1);
        // QRect::right() is the last pixel inside the card, x + width - 1, hence the extra 1. A
        // card at x 0 and 344 px wide ends at 343; with the next one at 352 the gap is 352 - 343 -
        // 1 = 8.
        EXPECT_EQ(cards[1]->x() - cards[0]->geometry().right() - 1, 8);
    }
    // Moves the fixture off the last definition in apps before the list is destroyed at the end of
    // the test.
    open(staff::app());
}

TEST_F(DashboardTest, CardValuesAreCountedColouredAndShrunkToFit) {
    Record asha = employee("Asha");
    Record bilal = employee("Bilal");
    Record chen = employee("Chen");
    Record left = employee("Dara", values({{"status", text("Left")}}));
    today(asha, "Present", values({{"in", text("09:40")}})); // late
    today(bilal, "Absent");
    today(chen, "Half day");
    today(left, "Present"); // a leaver's day still counts
    DashboardPage* page = openDashboard();
    auto cards = cardValues(page);
    // Dara has left and is not among the three active. The two present are Asha and Dara: Chen's
    // half day is not counted as present, and Asha is counted as present and late at once.
    EXPECT_EQ(cards["Active employees"]->text(), "3");
    EXPECT_EQ(cards["Present today"]->text(), "2");
    EXPECT_EQ(cards["Late today"]->text(), "1");
    EXPECT_EQ(cards["Absent today"]->text(), "1");
    EXPECT_FALSE(cards["Active employees"]->colour().has_value());
    EXPECT_EQ(cards["Absent today"]->colour(), QColor(0xF4, 0x43, 0x36));
    EXPECT_EQ(cards["Late today"]->colour(), QColor(0xFF, 0x98, 0x00));

    // A figure wider than its card is drawn smaller until it fits; a short one keeps its size.
    controller->saveSettings(values({{"currency", text("Rs")}, {"decimals", 2.0}}));
    for (int i = 0; i < 40; ++i)
        employee("Extra", values({{"salary", 90000000.0}}));
    page->resize(360, 720);
    settle();
    cards = cardValues(page);
    FittedValue* payroll = cards["Payroll this month so far"];
    // A card that has not been laid out has no width, and the comparison of text and card below
    // would then say nothing about the fit.
    ASSERT_GT(payroll->width(), 0);
    EXPECT_LT(payroll->pixelSize(), FittedValue::kLargest);
    EXPECT_LE(QFontMetrics(payroll->fontAt(payroll->pixelSize())).horizontalAdvance(payroll->text()), payroll->width());
    // Forty more employees make this figure 43, still short enough for the largest size: shrinking
    // is decided per card, not for the whole page.
    EXPECT_EQ(cards["Active employees"]->pixelSize(), FittedValue::kLargest);
}

TEST_F(DashboardTest, ListsShowTheirFirstEightRowsAndHowManyMoreAndOpenTheRecord) {
    for (int i = 1; i <= 11; ++i)
        employee("Employee " + std::to_string(i));
    DashboardPage* page = openDashboard();
    QWidget* notMarked = lists(page)[0];
    EXPECT_EQ(listTexts(notMarked, "").value(0), "Not marked today");
    const QStringList titles = rowTitles(notMarked);
    ASSERT_EQ(titles.size(), 8);
    EXPECT_EQ(titles.front(), "Employee 1");
    // The rows are not in plain text order, which would run 1, 10, 11, 2 and so on and put
    // Employee 6 in eighth place.
    EXPECT_EQ(titles.back(), "Employee 8");
    EXPECT_EQ(listTexts(notMarked, "more"), QStringList{"and 3 more"});
    EXPECT_EQ(notMarked->findChild<screens::RecordRow*>("row")->row().badge, "Not marked today");

    auto* first = notMarked->findChild<screens::RecordRow*>("row");
    first->click();
    auto* detail = nav->topAs<DetailPage>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->title(), "Employee · Employee 1");
    nav->goBack();
    settle();

    // Exactly eight: no "more" line.
    const std::vector<Record> employees = all("employees");
    // Marking three of the eleven takes them off the list and leaves exactly eight, the most it
    // shows.
    for (int i = 0; i < 3; ++i)
        today(employees[static_cast<std::size_t>(i)], "Present");
    settle();
    EXPECT_EQ(rowTitles(lists(page)[0]).size(), 8);
    EXPECT_TRUE(listTexts(lists(page)[0], "more").isEmpty());
}

TEST_F(DashboardTest, MarkEveryonePresentTwiceMarksOnlyTheFirstTime) {
    // The shift start becomes the arrival time when Asha is marked, which is why nobody counts as
    // late afterwards.
    Record asha = employee("Asha", values({{"shift", text("08:30")}}));
    employee("Bilal");
    Record chen = employee("Chen");
    employee("Dara", values({{"status", text("Left")}}));
    today(chen, "Absent");
    DashboardPage* page = openDashboard();

    child<QPushButton>(page, "appAction-mark-everyone-present")->click();
    settle();
    EXPECT_EQ(nav->messages(), QStringList{"2 employees marked present. Change anyone who is absent or late."});
    std::size_t presents = 0;
    for (const Record& r : store().table("attendance")) {
        if (r.get("employee") == Value(asha.id)) {
            EXPECT_EQ(r.get("in"), text("08:30"));
            EXPECT_EQ(r.get("date"), text("2025-03-12"));
        }
        if (r.text("status") == "Present") ++presents;
    }
    EXPECT_EQ(presents, 2u); // Chen stays absent, Dara has left
    // Chen's earlier record plus the two new ones; a second record for Chen would make it four.
    EXPECT_EQ(reopened()->store().table("attendance").size(), 3u);
    auto cards = cardValues(page);
    EXPECT_EQ(cards["Present today"]->text(), "2");
    EXPECT_EQ(cards["Late today"]->text(), "0");
    EXPECT_EQ(listTexts(lists(page)[0], "empty"), QStringList{"Everyone is marked for today."});

    child<QPushButton>(page, "appAction-mark-everyone-present")->click();
    settle();
    ASSERT_EQ(nav->messages().size(), 2);
    EXPECT_EQ(nav->messages()[1], "0 employees marked present. Change anyone who is absent or late.");
    EXPECT_EQ(store().table("attendance").size(), 3u);
}

TEST_F(DashboardTest, AFailedWriteLeavesNoActionHalfDone) {
    FaultyFileSystem fs;
    // The folder goes before the file system it writes through, however the test ends.
    const auto closeFirst = qScopeGuard([this] {
        // The navigator was built on a reference to the controller, so it has to go first. The
        // guard is declared after fs and therefore runs before fs is destroyed.
        nav.reset();
        controller.reset();
    });
    nav.reset();
    AppController::Services services;
    services.clock = &clock;
    // Takes the place of the fixture's controller, on the same folder but writing through fs, so
    // that a chosen step can be made to fail. Until a failure is set below, the setup records are
    // saved normally.
    controller = std::make_unique<AppController>(staff::app(), DocumentFolder("tallivant", dir.path(), fs), services);
    controller->start();
    nav = std::make_unique<TestNavigator>(*controller);
    screens::installFormPrompt(*controller, *nav);
    Record asha = employee("Asha");
    employee("Bilal");
    Record leave = saved("leaves", values({{"employee", Value(asha.id)},
                                           {"from", text("2025-03-13")},
                                           {"to", text("2025-03-15")},
                                           {"status", text("Pending")}}));
    DashboardPage* page = openDashboard();

    fs.setTarget("attendance");
    fs.failAt(FaultyFileSystem::Step::rename);
    child<QPushButton>(page, "appAction-mark-everyone-present")->click();
    settle();
    EXPECT_EQ(store().table("attendance").size(), 0u);
    ASSERT_EQ(nav->messages().size(), 1);
    // Both employees are listed as unmarked again, so the page agrees with the store after the
    // failed write.
    EXPECT_EQ(rowTitles(lists(page)[0]).size(), 2);

    // The approval writes attendance and the leave: with the second write failing, neither stays.
    fs.reset();
    fs.setTarget("leaves");
    fs.failAt(FaultyFileSystem::Step::rename);
    nav->pushPage(new DetailPage(*nav, *controller, "leaves", leave.id));
    auto* detail = nav->topAs<DetailPage>();
    child<QPushButton>(detail, "action-approve")->click();
    settle();
    EXPECT_EQ(store().find("leaves", leave.id)->get("status"), text("Pending"));
    EXPECT_EQ(store().table("attendance").size(), 0u);
    EXPECT_EQ(nav->messages().size(), 2);
    // The leave is still pending, so the approval stays on offer and can be tried again.
    EXPECT_NE(detail->findChild<QPushButton*>("action-approve"), nullptr);
    auto again = reopened();
    EXPECT_EQ(again->store().table("attendance").size(), 0u);
    EXPECT_EQ(again->store().find("leaves", leave.id)->get("status"), text("Pending"));
}

TEST_F(DashboardTest, ApprovingALeaveFromItsDetailPageWritesItsDays) {
    Record asha = employee("Asha");
    today(asha, "Present"); // 12 March is already recorded and stays so
    Record leave = saved("leaves", values({{"employee", Value(asha.id)},
                                           {"type", text("Unpaid")},
                                           {"from", text("2025-03-11")},
                                           {"to", text("2025-03-13")},
                                           {"status", text("Pending")}}));
    DashboardPage* dashboard = openDashboard();
    QWidget* waiting = lists(dashboard)[1];
    ASSERT_EQ(rowTitles(waiting).size(), 1);
    waiting->findChild<screens::RecordRow*>("row")->click();
    auto* page = nav->topAs<DetailPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(child<screens::BadgeChip>(page, "badge")->text(), "Pending");
    ASSERT_NE(page->findChild<QPushButton*>("action-reject"), nullptr);

    child<QPushButton>(page, "action-approve")->click();
    settle();
    EXPECT_TRUE(nav->messages().isEmpty());
    EXPECT_EQ(store().find("leaves", leave.id)->get("status"), text("Approved"));
    // Keyed by date, so a second record for one day would be hidden here; the count of three from
    // reopened() further down would reveal it. The "Paid" on 12 March is not set by this test, and
    // the unpaid leave must not overwrite it.
    std::map<std::string, std::string> days;
    for (const Record& r : store().table("attendance"))
        days[r.text("date")] = r.text("status") + "/" + r.text("paidleave");
    EXPECT_EQ(days,
              (std::map<std::string, std::string>{
                  {"2025-03-11", "Leave/Unpaid"}, {"2025-03-12", "Present/Paid"}, {"2025-03-13", "Leave/Unpaid"}}));
    EXPECT_EQ(page->findChild<QPushButton*>("action-approve"), nullptr);
    EXPECT_EQ(page->findChild<QPushButton*>("action-reject"), nullptr);
    EXPECT_EQ(child<screens::BadgeChip>(page, "badge")->text(), "Approved");
    EXPECT_EQ(reopened()->store().table("attendance").size(), 3u);

    // Back on the dashboard, nothing waits any more.
    nav->goBack();
    settle();
    // The list is looked up afresh, since the pointer in waiting dates from before the rebuild.
    EXPECT_EQ(listTexts(lists(dashboard)[1], "empty"), QStringList{"No leave requests waiting."});
}

TEST_F(DashboardTest, GiveAdvanceAsksTheFormAndRejectLeavesAttendanceAlone) {
    screens::installFormPrompt(*controller, *nav);
    Record asha = employee("Asha");
    nav->pushPage(new DetailPage(*nav, *controller, "employees", asha.id));
    auto* page = nav->topAs<DetailPage>();

    child<QPushButton>(page, "action-give-advance")->click();
    // The click returns before the form is answered, so the answer is queued behind it and runs
    // inside settle(), when the form is on top. The ASSERT in the lambda leaves only the lambda;
    // the size check after settle() is what stops the test if no advance was saved.
    QTimer::singleShot(0, [&] {
        auto* form = nav->topAs<screens::FormPage>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->title(), "Salary advance");
        // The employee is not asked for: it comes from the record whose page the action was
        // pressed on, as the saved advance shows.
        EXPECT_EQ(form->editor("employee"), nullptr);
        EXPECT_EQ(form->findChild<QLineEdit*>("date")->text(), "12 Mar 2025");
        form->findChild<QLineEdit*>("amount")->setText("2,500");
        press(form, "submit");
    });
    settle();
    ASSERT_EQ(store().table("advances").size(), 1u);
    const Record& advance = *store().table("advances").begin();
    EXPECT_EQ(advance.get("employee"), Value(asha.id));
    // The form shows and accepts readable text, but the record holds plain values: "12 Mar 2025"
    // is stored as 2025-03-12 and "2,500" as the number 2500.
    EXPECT_EQ(advance.get("date"), text("2025-03-12"));
    EXPECT_EQ(advance.number("amount"), 2500);
    EXPECT_EQ(nav->top(), page);
    EXPECT_EQ(reopened()->store().table("advances").size(), 1u);

    Record leave = saved("leaves", values({{"employee", Value(asha.id)},
                                           {"from", text("2025-03-13")},
                                           {"to", text("2025-03-14")},
                                           {"status", text("Pending")}}));
    nav->pushPage(new DetailPage(*nav, *controller, "leaves", leave.id));
    child<QPushButton>(nav->top(), "action-reject")->click();
    settle();
    EXPECT_EQ(store().find("leaves", leave.id)->get("status"), text("Rejected"));
    // An approval would have written days for 13 and 14 March; a rejection changes only the
    // leave's status.
    EXPECT_EQ(store().table("attendance").size(), 0u);
    EXPECT_EQ(nav->top()->findChild<QPushButton*>("action-approve"), nullptr);
    EXPECT_TRUE(nav->messages().isEmpty());
}

} // namespace
} // namespace tallivant::test
