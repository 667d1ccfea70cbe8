/*
 * Checks the figures shown on the dashboard and on an employee's page. The cards and lists are
 * computed from the whole store, while figures, badge and month table are computed for one
 * employee; in both cases the tests add records for a fixed today, 12 March 2025, and compare the
 * results. The cards, lists and figures are descriptions holding functions, so the fixtures'
 * helpers look one up by label or index and call it on the store as it is at that moment. The
 * tests mix in near misses such as yesterday's records and people who have left, to pin down what
 * is counted.
 */
#include "core/format.h"
#include "staff/colours.h"
#include "staff/summary.h"
#include "staff_fixture.h"

namespace tallivant {
namespace {

using namespace staff;
using test::text;
using test::values;

class Dashboard : public test::StaffStore {
protected:
    // Gives the text of every card by its label. Looking up a label that no card has yields an
    // empty string, so a renamed card shows up as a failed comparison.
    std::map<std::string, std::string> cardValues(const MoneyFormat& money = {"Rs", 0}) {
        std::map<std::string, std::string> out;
        for (const DashboardCard& c : dashboardCards())
            out[c.label] = c.value(store, money);
        return out;
    }
    // Joins name and reason so that one helper suits employees and leave requests alike: a field
    // the record lacks adds nothing.
    std::vector<std::string> listNames(std::size_t list) {
        std::vector<std::string> out;
        for (const Record* r : dashboardLists()[list].items(store))
            out.push_back(r->text("name") + r->text("reason"));
        return out;
    }
};

TEST_F(Dashboard, CardsInOrderWithTheirColours) {
    // The lookups by label elsewhere do not see the order, so it is fixed here, together with the
    // colours.
    std::vector<DashboardCard> cards = dashboardCards();
    ASSERT_EQ(cards.size(), 5u);
    EXPECT_EQ(cards[0].label, "Active employees");
    EXPECT_EQ(cards[0].colour, std::nullopt);
    EXPECT_EQ(cards[1].label, "Present today");
    EXPECT_EQ(cards[1].colour, kGreen);
    EXPECT_EQ(cards[2].label, "Late today");
    EXPECT_EQ(cards[2].colour, kOrange);
    EXPECT_EQ(cards[3].label, "Absent today");
    EXPECT_EQ(cards[3].colour, kRed);
    EXPECT_EQ(cards[4].label, "Payroll this month so far");
    EXPECT_EQ(cards[4].colour, std::nullopt);
}

// The counts of today go by the records and not by the employee's status, while the number of
// active employees and the payroll go by the status.
TEST_F(Dashboard, TodayCountsLookAtEveryRecordOfToday) {
    // Today is 2025-03-12.
    Record ali = employee("Ali", values({{"salary", std::int64_t{31000}}}));
    Record bina = employee("Bina");
    // The high salary would show in the payroll card at once if someone who has left were
    // included.
    Record gone = employee("Gone", values({{"status", text("Left")}, {"salary", std::int64_t{99999}}}));
    // A blank status does not count as active, but this employee's absence today is still counted.
    Record blank = employee("Blank", values({{"status", text("")}}));
    day(ali, "2025-03-12", "Present", values({{"in", text("09:20")}}));   // late
    day(bina, "2025-03-12", "Half day", values({{"in", text("11:00")}})); // neither present nor late
    day(gone, "2025-03-12", "Present", values({{"in", text("10:00")}}));  // counts though the employee left
    day(blank, "2025-03-12", "Absent");
    day(ali, "2025-03-11", "Absent");
    day(ali, "2025-03-12x", "Absent"); // still reads as today
    // Of an employee who no longer exists (deleted on another device): counted nowhere.
    add("attendance",
        values({{"employee", text("nobody")}, {"date", text("2025-03-12")}, {"status", text("Present")}}));

    auto cards = cardValues();
    // Ali and Bina.
    EXPECT_EQ(cards["Active employees"], "2");
    EXPECT_EQ(cards["Present today"], "2");
    // Ali at 09:20 and Gone at 10:00, both past 09:10, when the grace ends.
    EXPECT_EQ(cards["Late today"], "2");
    // Blank, and Ali's record with the odd date; yesterday's absence is not among them.
    EXPECT_EQ(cards["Absent today"], "2");
    EXPECT_EQ(cards["Payroll this month so far"], "Rs 1,000"); // one paid day of 31
    // Symbol and decimals come from the format passed in, not from the store's settings.
    EXPECT_EQ(cardValues({"$", 2})["Payroll this month so far"], "$ 1,000.00");
}

TEST_F(Dashboard, PayrollCardSumsNetPayOfActiveEmployees) {
    Record ali = employee("Ali", values({{"salary", std::int64_t{62000}}}));
    Record bina = employee("Bina");
    day(ali, "2025-03-01", "Present");
    day(ali, "2025-03-02", "Weekly off");
    advance(bina, "2025-03-03", std::int64_t{1500});
    // A day of March is worth 62,000 ÷ 31 = 2,000 and the weekly off is paid too, so Ali has
    // 4,000. Bina earns nothing and owes 1,500, and her negative pay lowers the sum to 2,500.
    EXPECT_EQ(cardValues()["Payroll this month so far"], "Rs 2,500");
}

TEST_F(Dashboard, ListsInStoreOrder) {
    Record ali = employee("Ali");
    employee("Bina");
    Record chen = employee("Chen");
    employee("Gone", values({{"status", text("Left")}}));
    // An absence is a mark too, so Chen is not on the list. Ali's record below is of yesterday and
    // does not count.
    day(chen, "2025-03-12", "Absent");
    day(ali, "2025-03-11", "Present");

    std::vector<DashboardList> lists = dashboardLists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].title, "Not marked today");
    EXPECT_EQ(lists[0].emptyText, "Everyone is marked for today.");
    EXPECT_EQ(lists[1].title, "Leave requests waiting");
    EXPECT_EQ(lists[1].emptyText, "No leave requests waiting.");
    EXPECT_EQ(listNames(0), (std::vector<std::string>{"Ali", "Bina"}));

    // The same list is asked again after requests are added: items looks at the store on each
    // call.
    EXPECT_TRUE(lists[1].items(store).empty());
    Record l1 = leave(ali, "2025-03-20", "2025-03-21", "Pending");
    leave(ali, "2025-03-22", "2025-03-23", "Approved");
    Record l3 = leave(chen, "2025-03-24", "2025-03-24", "Pending");
    // The status must match exactly, so this one in lower case is not waiting.
    leave(chen, "2025-03-24", "2025-03-24", "pending");
    std::vector<const Record*> waiting = lists[1].items(store);
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0]->id, l1.id);
    EXPECT_EQ(waiting[1]->id, l3.id);
}

class EmployeeSummary : public test::StaffStore {
protected:
    // Throws when there is no such figure, so a misspelt or renamed label fails the test instead
    // of comparing a blank value.
    Cell figure(const std::string& label, const Record& e) {
        for (const DetailFigure& f : employeeFigures())
            if (f.label == label) return f.value(e, store);
        throw std::runtime_error("no figure " + label);
    }
    // A figure may come without a colour function, and a function may decide on no colour; both
    // give nullopt.
    std::optional<Colour> figureColour(const std::string& label, const Record& e) {
        for (const DetailFigure& f : employeeFigures())
            if (f.label == label) return f.colour ? f.colour(e, store) : std::nullopt;
        throw std::runtime_error("no figure " + label);
    }
};

TEST_F(EmployeeSummary, FiguresInOrder) {
    std::vector<DetailFigure> figures = employeeFigures();
    std::vector<std::string> labels;
    for (const DetailFigure& f : figures)
        labels.push_back(f.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Present this month", "Late this month", "Absent this month",
                                                "Leave taken this year", "Leave balance", "Earned so far this month"}));
    // Exactly one figure is shown in the list and exactly one is formatted as money.
    for (const DetailFigure& f : figures) {
        EXPECT_EQ(f.showInList, f.label == "Present this month") << f.label;
        EXPECT_EQ(f.isMoney, f.label == "Earned so far this month") << f.label;
    }
}

TEST_F(EmployeeSummary, FigureValues) {
    Record emp = employee("Ali", values({{"salary", std::int64_t{31000}}, {"leaves", std::int64_t{14}}}));
    Record other = employee("Bina");
    day(emp, "2025-03-03", "Present", values({{"in", text("09:30")}}));
    day(emp, "2025-03-04", "Present", values({{"in", text("09:00")}}));
    day(emp, "2025-03-05", "Half day", values({{"in", text("12:00")}}));
    day(emp, "2025-03-06", "Absent");
    // Last month, so it must not be added to the one absence of March.
    day(emp, "2025-02-27", "Absent");
    day(other, "2025-03-03", "Present", values({{"in", text("10:30")}}));
    // From the 6th to the 21st with both ends counted is 16 days, weekends included, against 14
    // allowed: the balance is 14 − 16 = −2.
    leave(emp, "2025-01-06", "2025-01-21", "Approved");
    advance(emp, "2025-03-06", std::int64_t{500});

    EXPECT_EQ(figure("Present this month", emp), Cell(std::int64_t{2}));
    EXPECT_EQ(figure("Late this month", emp), Cell(std::int64_t{1}));
    EXPECT_EQ(figure("Absent this month", emp), Cell(std::int64_t{1}));
    EXPECT_EQ(figure("Leave taken this year", emp), Cell(16.0));
    EXPECT_EQ(figure("Leave balance", emp), Cell(-2.0));
    // Two full days and a half day at 1,000 each make 2,500, and the advance takes it down to
    // 2,000.
    EXPECT_EQ(figure("Earned so far this month", emp), Cell(31000 * 2.5 / 31 - 500));

    EXPECT_EQ(figureColour("Late this month", emp), kOrange);
    // Chen has no records, so a count of zero late days gets no colour.
    EXPECT_EQ(figureColour("Late this month", employee("Chen")), std::nullopt);
    EXPECT_EQ(figureColour("Present this month", emp), std::nullopt);
}

TEST_F(EmployeeSummary, Badge) {
    struct Case {
        const char* name;
        const char* status; // the employee's
        const char* today;  // today's first record, or null for none
        const char* in;
        std::optional<Badge> badge;
    };
    // The employee's own status comes first: one who has left keeps that badge even when marked
    // present today, and a blank status is treated the same. Otherwise today's record decides,
    // with lateness put before the status: 09:11 is late and 09:10 is not. Statuses without a
    // colour of their own, such as a half day or leave, are blue.
    const Case cases[] = {
        {"left", "Left", "Present", "09:00", Badge{"Left", kGrey}},
        {"blank", "", nullptr, "", Badge{"Left", kGrey}},
        {"unmarked", "Active", nullptr, "", Badge{"Not marked today", kGrey}},
        {"late", "Active", "Present", "09:11", Badge{"Late today", kOrange}},
        {"present", "Active", "Present", "09:10", Badge{"Present", kGreen}},
        {"absent", "Active", "Absent", "", Badge{"Absent", kRed}},
        {"half", "Active", "Half day", "11:00", Badge{"Half day", kBlue}},
        {"leave", "Active", "Leave", "", Badge{"Leave", kBlue}},
        {"empty", "Active", "", "", Badge{"", kBlue}},
    };
    for (const Case& c : cases) {
        Record e = employee(c.name, values({{"status", text(c.status)}}));
        day(e, "2025-03-11", "Absent"); // yesterday does not count
        // Tests for null, not for empty text: the last case does store a record for today, with a
        // blank status, and so differs from the unmarked one.
        if (c.today) {
            day(e, "2025-03-12", c.today, values({{"in", text(c.in)}}));
            day(e, "2025-03-12", "Absent"); // the first record of today decides
        }
        EXPECT_EQ(employeeBadge(e, store), c.badge) << c.name;
    }
}

TEST_F(EmployeeSummary, ThisMonthTableNewestFirst) {
    Record emp = employee("Ali");
    day(emp, "2025-03-03", "Present", values({{"in", text("09:30")}, {"out", text("18:00")}, {"ot", std::int64_t{2}}}));
    day(emp, "2025-03-10", "Absent");
    day(emp, "2025-02-28", "Present");
    // The blank overtime is shown as 0.0, not left empty.
    day(emp, "2025-03-05", "Half day", values({{"in", text("09:00")}, {"out", text("13:00")}, {"ot", text("")}}));
    day(emp, "2025-03-10", "Leave");

    std::vector<DetailTable> tables = employeeDetailTables();
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].title, "This month");
    ReportTable t = tables[0].build(emp, store);
    EXPECT_EQ(t.headers, (std::vector<std::string>{"Date", "Status", "In", "Out", "Hours", "Overtime", "Late"}));
    EXPECT_FALSE(t.totalsRow);
    EXPECT_TRUE(t.moneyColumns.empty());
    const std::string none;
    // The two records of the 10th keep the order in which they were added. Hours are the time
    // between in and out: 09:30 to 18:00 is 8.5, and 0.0 where there are no times. Last month's
    // record has no row.
    std::vector<std::vector<Cell>> expected = {
        {Date{2025, 3, 10}, std::string("Absent"), none, none, 0.0, 0.0, none},
        {Date{2025, 3, 10}, std::string("Leave"), none, none, 0.0, 0.0, none},
        {Date{2025, 3, 5}, std::string("Half day"), std::string("09:00"), std::string("13:00"), 4.0, 0.0, none},
        {Date{2025, 3, 3}, std::string("Present"), std::string("09:30"), std::string("18:00"), 8.5, 2.0,
         std::string("Late")},
    };
    EXPECT_EQ(t.rows, expected);
}

} // namespace
} // namespace tallivant
