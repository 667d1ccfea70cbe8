/*
 * Closes a finished month through the application's controller and checks what stays fixed
 * afterwards. The fixture writes employees, attendance, advances and leave as committed changes,
 * and a second path puts records straight into the store as a sync does. One test closes February
 * from the report's own action, tries a list of changes that must be refused, then reopens the
 * month. The other compares a sheet and a payslip taken before the closing with those built after
 * a raise, after remote records and after reopening.
 */
#include "core/controller.h"
#include "core/errors.h"
#include "core/json.h"
#include "staff/app.h"
#include "staff/closing.h"
#include "staff/payroll.h"
#include "staff/payslip.h"
#include "staff/reports.h"
#include "staff_fixture.h"
#include "support/temp_dir.h"

namespace tallivant {
namespace {

using namespace staff;
using test::text;
using test::values;

// A business on 12 Mar 2025 whose February is paid and closed.
class Closing : public ::testing::Test {
protected:
    FixedDayClock clock{Date{2025, 3, 12}};
    test::TempDir dir;
    // Declared after the clock and the folder, so it is destroyed before them; its services hold a
    // pointer to the clock.
    std::unique_ptr<AppController> controller;
    const Date february{2025, 2, 1};

    void SetUp() override {
        AppController::Services services;
        services.clock = &clock;
        controller = std::make_unique<AppController>(staff::app(), DocumentFolder("tallivant", dir.path()), services);
    }
    const RecordStore& store() { return controller->store(); }

    // Goes through a controller change, so the closed-month rule applies, and a refusal leaves as
    // an exception before any record is returned.
    Record write(const std::string& table, RecordMap v, bool numbered = false) {
        AppController::Change change = controller->begin();
        Record r = change.insert(table, std::move(v), numbered);
        change.commit();
        return r;
    }
    // In a 28-day February a salary of 28000 earns 1000 for a paid day, which keeps the expected
    // sums easy to follow.
    Record employee(const std::string& name, std::int64_t salary) {
        return write("employees",
                     values({{"name", name}, {"status", text("Active")}, {"salary", salary}, {"bank", text("PK1")}}),
                     true);
    }
    Record day(const Record& e, const std::string& date, const std::string& status = "Present") {
        return write("attendance", values({{"employee", e.id}, {"date", date}, {"status", status}}));
    }
    // What another device sends: stored without any check, as a sync run does.
    void arrives(const std::string& table, const std::string& id, RecordMap v) {
        controller->syncStore().applyRemote(table + "/" + id, encodeObject(v));
    }
    // Gives the text of the UserError, or a fixed phrase when the change goes through, so an
    // accepted change shows up as a text that does not match. An exception of another type is not
    // caught here and fails the test.
    std::string refusal(const std::function<void()>& change) {
        try {
            change();
        } catch (const UserError& e) {
            return e.what();
        }
        return "(not refused)";
    }
};

TEST_F(Closing, ClosedMonthRefusesEveryPersonsChangeAndReopens) {
    const Record ali = employee("Ali", 28000);
    const Record feb = day(ali, "2025-02-03");
    const Record advance =
        write("advances", values({{"employee", ali.id}, {"date", text("2025-02-10")}, {"amount", std::int64_t{500}}}));
    // Lies inside February and is still undecided, which is what brings up the first of the two
    // questions below.
    const Record pending = write("leaves", values({{"employee", ali.id},
                                                   {"from", text("2025-02-20")},
                                                   {"to", text("2025-02-21")},
                                                   {"status", text("Pending")}}));
    const std::vector<ReportDef> defs = reports();
    // A reference into defs, as is the action below, so the vector has to stay alive while they
    // are used.
    const ReportDef& lastMonth = defs[1];
    const ReportAction& close = lastMonth.actions.at(0);
    ASSERT_TRUE(close.available(store()));
    // The confirmation names the month and its total net pay, after a warning about leave still waiting.
    const std::vector<ShownText> asked = close.questions(store());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(fillPlaceholders(asked[0].text, asked[0].values),
              "1 leave request for February 2025 is still waiting. Close the month anyway?");
    // One paid day of 28 at 28000 earns 1000, and the advance of 500 leaves 500.
    EXPECT_EQ(fillPlaceholders(asked[1].text, asked[1].values),
              "Close February 2025? Total net pay Rs 500. Its attendance, advances and approved leave can then no "
              "longer be changed.");
    const ShownText done = close.run(*controller);
    EXPECT_EQ(fillPlaceholders(done.text, done.values), "February 2025 is closed.");
    EXPECT_FALSE(close.available(store()));

    const std::string closed = "February 2025 is closed. Reopen it in Settings to change it.";
    // The new date is in March, which is open, but the stored one is in February. A check of the
    // new date alone would let this change through.
    Record moved = feb;
    moved.values.set("date", std::string("2025-03-03"));
    Record approved = pending;
    approved.values.set("status", std::string("Approved"));
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a new day", [&] { day(ali, "2025-02-04"); }},
        {"a day changed",
         [&] {
             Record r = feb;
             r.values.set("status", std::string("Absent"));
             controller->saveRecord(r);
         }},
        {"a day moved out", [&] { controller->saveRecord(moved); }},
        {"a day deleted", [&] { controller->deleteRecord(feb); }},
        {"an advance deleted", [&] { controller->deleteRecord(advance); }},
        {"leave approved", [&] { controller->saveRecord(approved); }},
        {"the employee deleted with the month's days", [&] { controller->deleteRecord(ali); }},
    };
    // Taken after the closing, so the comparison below shows that no refused change left a part of
    // itself behind, such as days already removed when the employee's deletion was refused.
    const auto before = store().snapshot();
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.change), closed) << c.what;
    EXPECT_EQ(store().snapshot(), before);

    // The open month is not touched.
    const Record march = day(ali, "2025-03-03");
    EXPECT_EQ(store().find("attendance", march.id)->text("date"), "2025-03-03");

    EXPECT_THROW(closeMonth(*controller, february), UserError);         // already closed
    EXPECT_THROW(closeMonth(*controller, Date{2025, 4, 1}), UserError); // not started
    // Reopening lifts the refusal: the deletion refused above now passes. A second reopening is an
    // error, because the month is no longer closed.
    reopenMonth(*controller, february);
    EXPECT_EQ(refusal([&] { controller->deleteRecord(feb); }), "(not refused)");
    EXPECT_THROW(reopenMonth(*controller, february), UserError);
}

// Once closed, the month's reports and payslips say what was settled, whatever changes later; the
// month's records that arrive from another device are kept and counted.
TEST_F(Closing, ClosedMonthPrintsItsSnapshotAndCountsWhatArrivesLater) {
    const Record ali = employee("Ali", 28000);
    const Record bina = employee("Bina", 56000);
    for (const char* d : {"2025-02-03", "2025-02-04"})
        day(ali, d);
    const Record binaDay = day(bina, "2025-02-03");
    // The sheet and the payslip have to be built before the closing, as they are the figures it
    // must keep. Ali has two days at 1000 and Bina one day at 2000, so each earns 2000.
    const ReportTable live = buildPayrollSheet(store(), february);
    const PrintDocument slipBefore = buildPayslip(ali, store(), february);
    closeMonth(*controller, february);
    EXPECT_EQ(reports()[1].build(store()).rows, live.rows);
    EXPECT_EQ(reports()[1].build(store()).totalsRow, live.totalsRow);
    EXPECT_EQ(reports()[1].note(store()), "Closed on 12 Mar 2025");
    EXPECT_TRUE(closingNotices(store()).empty());

    // A raise after the closing changes the live figures but not the closed month.
    Record raised = *store().find("employees", ali.id);
    // Doubles Ali's daily rate, so the live sheet now gives him 4000 for the same two days.
    raised.values.set("salary", std::int64_t{56000});
    controller->saveRecord(raised);
    EXPECT_NE(buildPayrollSheet(store(), february).rows, live.rows);
    EXPECT_EQ(reports()[1].build(store()).rows, live.rows);
    // The record passed in already carries the new salary, yet the rows must still be the settled
    // ones.
    PrintDocument slip = buildPayslip(raised, store(), february);
    for (std::size_t i = 0; i < slip.sections.size(); ++i)
        EXPECT_EQ(slip.sections[i].rows, slipBefore.sections.at(i).rows);
    EXPECT_EQ(slip.totals, slipBefore.totals);
    EXPECT_EQ(slip.meta, "12 Mar 2025 · Closed on 12 Mar 2025");
    ASSERT_EQ(reports()[1].batch->build(store()).size(), 2u);
    EXPECT_EQ(reports()[1].batch->build(store())[0].document.totals, slipBefore.totals);
    EXPECT_EQ(std::get<double>(reports()[5].build(store()).rows[0][3]), 2000.0); // the bank pays what was settled

    // Another device's work for the month is never thrown away, only pointed out.
    arrives("attendance", "remote1",
            values({{"employee", ali.id}, {"date", text("2025-02-05")}, {"status", text("Present")}}));
    // Arrives under the id of a stored day, so it replaces that day instead of adding one.
    // Together with remote1 it makes two February changes; remote2 is dated in March and is not
    // counted.
    RecordMap changed = binaDay.values;
    changed.set("status", std::string("Absent"));
    arrives("attendance", binaDay.id, changed);
    arrives("attendance", "remote2",
            values({{"employee", ali.id}, {"date", text("2025-03-05")}, {"status", text("Present")}}));
    EXPECT_NE(store().find("attendance", "remote1"), nullptr);
    EXPECT_EQ(store().find("attendance", binaDay.id)->text("status"), "Absent");
    const std::vector<ShownText> notices = closingNotices(store());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(fillPlaceholders(notices[0].text, notices[0].values),
              "2 changes arrived for February 2025 after it was closed");
    EXPECT_EQ(reports()[1].build(store()).rows, live.rows);

    // Reopened, the month is computed from its records again.
    reopenMonth(*controller, february);
    // Ali now has three days at 2000 and Bina's only day is Absent, so they earn 6000 and 0 where
    // the closed month showed 2000 for each.
    EXPECT_EQ(reports()[1].build(store()).rows, buildPayrollSheet(store(), february).rows);
    EXPECT_NE(reports()[1].build(store()).rows, live.rows);
    EXPECT_EQ(reports()[1].note(store()), "");
    EXPECT_TRUE(closingNotices(store()).empty());
}

} // namespace
} // namespace tallivant
