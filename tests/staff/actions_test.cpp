/*
 * Runs the staff app's actions through a real controller that writes its documents to a temporary
 * folder, with a fake screen and a scripted form in place of a user. A test stores records through
 * the fixture, sets the form's answer where the action asks for one, runs the action found by its
 * label, then checks the store, the messages and the written documents. The clock stands at 12
 * March 2025, which is why "2025-03-12" means today throughout. A second fixture adds leave
 * requests, and a file system that fails on demand shows that a failed write leaves nothing
 * behind.
 */
#include "core/controller.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/translate.h"
#include "staff/actions.h"
#include "staff/app.h"
#include "staff_fixture.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace tallivant {
namespace {

using test::text;
using test::values;

// Collects messages in order so that a test can compare them. Setting shown to false plays a
// screen that is no longer visible, on which an action must stay silent while still doing its
// work.
class FakeScreen : public ScreenContext {
public:
    void showMessage(const std::string& t) override { messages.push_back(t); }
    bool isShown() const override { return shown; }
    std::vector<std::string> messages;
    bool shown = true;
};

// What the form prompt was asked, and what it answers.
struct Prompt {
    // Counts the times the form was opened, while the fields below describe the last opening
    // alone.
    int calls = 0;
    std::string title;
    std::vector<std::string> fieldKeys;
    std::string submitLabel;
    RecordMap initial;
    // Empty until a test fills it, and empty means the user left the form. It is read when the
    // form opens, so it must be set before the action runs.
    std::optional<RecordMap> answer;
};

// The order of the members matters: they are destroyed from last to first, so the controller goes
// before the clock it was given by pointer and before the folder it writes to. Keep the controller
// declared after them.
class Actions : public ::testing::Test {
protected:
    FixedDayClock clock{Date{2025, 3, 12}};
    test::TempDir dir;
    test::FaultyFileSystem fs;
    std::unique_ptr<AppController> controller;
    FakeScreen screen;
    Prompt prompt;

    void SetUp() override {
        AppController::Services services;
        services.clock = &clock;
        controller =
            std::make_unique<AppController>(staff::app(), DocumentFolder("tallivant", dir.path(), fs), services);
        // Takes the place of the real form: it notes what the action asked for and returns the
        // scripted answer at once. It captures the fixture, so an answer set later in a test body
        // is still the one returned.
        controller->setAskForValues([this](ScreenContext*, AppController&, const std::string& title,
                                           const std::vector<FieldDef>& fields, const std::string& submit,
                                           const RecordMap& initial) {
            ++prompt.calls;
            prompt.title = title;
            // Without this a second form in the same test would add its keys to those of the
            // first.
            prompt.fieldKeys.clear();
            for (const FieldDef& f : fields)
                prompt.fieldKeys.push_back(f.key);
            prompt.submitLabel = submit;
            prompt.initial = initial;
            return prompt.answer;
        });
    }

    const RecordStore& store() { return controller->store(); }

    // Stores an active employee on a 09:00 shift, with the given values laid over these defaults.
    // For example, extra values of {"shift", ""} give an employee without a shift, as Bina is in
    // the first test.
    Record employee(const std::string& name, RecordMap extra = {}) {
        RecordMap v = values(
            {{"name", name}, {"status", text("Active")}, {"shift", text("09:00")}, {"salary", std::int64_t{30000}}});
        v.merge(extra);
        return write("employees", std::move(v), true);
    }
    Record add(const std::string& table, RecordMap v) { return write(table, std::move(v), false); }
    // A record as an earlier version, or another device, may have stored it: past today's checks.
    Record legacy(const std::string& table, RecordMap v) {
        // The counter makes the ids legacy1, legacy2 and so on, shared by all tables, so two such
        // records in one test cannot overwrite each other.
        Record r{table, "legacy" + std::to_string(++m_legacy), std::move(v)};
        // Goes in by the sync route, under a key such as "leaves/legacy1", instead of through a
        // change. That is how values get in that a change would refuse today.
        controller->syncStore().applyRemote(table + "/" + r.id, encodeObject(r.values));
        // Written out at once, so that a later check for an empty dirty list sees just what the
        // action left.
        controller->persist();
        return r;
    }
    int m_legacy = 0;
    // Stores one record as a change of its own. The returned record is a copy from the time of the
    // insert: after an action has run, look the record up in the store again to see its new
    // values.
    Record write(const std::string& table, RecordMap v, bool numbered) {
        AppController::Change change = controller->begin();
        Record r = change.insert(table, std::move(v), numbered);
        change.commit();
        return r;
    }

    // Finds an action by its label and throws if there is none, so a renamed label fails the test
    // with a clear message. The result refers into the app's definition and is not a copy.
    const RecordAction& action(const std::string& table, const std::string& label) {
        for (const RecordAction& a : tableByKey(staff::app(), table).actions)
            if (a.label == label) return a;
        throw std::runtime_error("no action " + label);
    }
    // Runs the action directly, without asking visibleWhen first. Tests that care about visibility
    // must check it themselves.
    void run(const std::string& table, const std::string& label, const Record& record) {
        RecordActionContext ctx{&screen, *controller, record};
        action(table, label).run(ctx);
    }
    // Copies the employee's attendance in store order, which is the order of insertion and not of
    // dates. Tests rely on this when they index the result: a record an action adds comes after
    // those stored before it.
    std::vector<Record> attendanceOf(const Record& emp) {
        std::vector<Record> out;
        for (const Record& r : store().table("attendance"))
            if (r.text("employee") == emp.id) out.push_back(r);
        return out;
    }
    // The document as last written to the data folder.
    std::string file(const std::string& table) { return test::TempDir::read(dir.file(table + ".json.json")); }
};

// Of six employees three are marked. Ali has a record for yesterday alone, Bina has no shift and
// Odd's date text has a trailing space. Absent already has a record for today, and Gone and Blank
// do not have the status Active.
TEST_F(Actions, MarkEveryonePresentMarksActiveEmployeesNotYetMarked) {
    Record ali = employee("Ali");
    Record bina = employee("Bina", values({{"shift", text("")}}));
    Record absent = employee("Absent");
    Record gone = employee("Gone", values({{"status", text("Left")}}));
    Record blank = employee("Blank", values({{"status", text("")}}));
    Record odd = employee("Odd");
    add("attendance", values({{"employee", absent.id}, {"date", text("2025-03-12")}, {"status", text("Absent")}}));
    add("attendance", values({{"employee", ali.id}, {"date", text("2025-03-11")}, {"status", text("Present")}}));
    // Reads as today but is not today's text: the action compares texts, so Odd is marked again.
    add("attendance", values({{"employee", odd.id}, {"date", text("2025-03-12 ")}, {"status", text("Absent")}}));

    // The size is asserted before the first action is used, because the index would be out of
    // range on an empty list.
    const std::vector<AppAction>& appActions = staff::app().appActions;
    ASSERT_EQ(appActions.size(), 1u);
    EXPECT_EQ(appActions[0].label, "Mark everyone present today");
    EXPECT_EQ(appActions[0].icon, "how_to_reg");
    appActions[0].run(&screen, *controller);

    EXPECT_EQ(screen.messages,
              (std::vector<std::string>{"3 employees marked present. Change anyone who is absent or late."}));
    ASSERT_EQ(attendanceOf(ali).size(), 2u);
    // Index 1 is the new record, after yesterday's. The check-in time is taken from the shift, and
    // the check-out time is stored as empty text.
    EXPECT_EQ(attendanceOf(ali)[1].values, values({{"employee", ali.id},
                                                   {"date", text("2025-03-12")},
                                                   {"status", text("Present")},
                                                   {"in", text("09:00")},
                                                   {"out", text("")},
                                                   {"ot", std::int64_t{0}}}));
    ASSERT_EQ(attendanceOf(bina).size(), 1u);
    // No shift means no time to assume, so the check-in stays empty, yet Bina still counts as
    // present.
    EXPECT_EQ(attendanceOf(bina)[0].text("in"), "");
    ASSERT_EQ(attendanceOf(absent).size(), 1u);
    EXPECT_EQ(attendanceOf(absent)[0].text("status"), "Absent");
    EXPECT_TRUE(attendanceOf(gone).empty());
    EXPECT_TRUE(attendanceOf(blank).empty());
    EXPECT_EQ(attendanceOf(odd).size(), 2u);
    // The action saves by itself: the test never calls persist, but nothing is waiting to be
    // written and the new record is already in the document.
    EXPECT_TRUE(store().dirty().empty());
    EXPECT_NE(file("attendance").find(bina.id), std::string::npos);

    // A second run marks nobody and still says so.
    appActions[0].run(&screen, *controller);
    EXPECT_EQ(screen.messages.back(), "0 employees marked present. Change anyone who is absent or late.");
    // Three records stored by the test and three from the first run. The second run found today's
    // record for each active employee and added none.
    EXPECT_EQ(store().table("attendance").size(), 6u);
}

TEST_F(Actions, MarkEveryonePresentMessageIsTranslatedAndOnlyShownOnAVisibleScreen) {
    employee("Ali");
    // The brackets show that the message went through the translator, which gets the template and
    // its values apart and fills the count in itself.
    controller->setTranslator(
        Translator([](std::string_view t, const TextValues& v) { return "[" + fillPlaceholders(t, v) + "]"; }));
    staff::app().appActions[0].run(&screen, *controller);
    // The message was translated when it was shown, so taking the translator away here does not
    // alter the one already collected.
    controller->setTranslator(Translator{});
    EXPECT_EQ(screen.messages,
              (std::vector<std::string>{"[1 employees marked present. Change anyone who is absent or late.]"}));

    employee("Bina");
    // A hidden screen and a null screen both silence the message but not the work. Bina and Chen
    // are still marked, which with Ali makes three records, while the message count stays at one.
    screen.shown = false;
    staff::app().appActions[0].run(&screen, *controller);
    employee("Chen");
    staff::app().appActions[0].run(nullptr, *controller);
    EXPECT_EQ(screen.messages.size(), 1u);
    EXPECT_EQ(store().table("attendance").size(), 3u);
}

TEST_F(Actions, EmployeeActionsOnlyForActiveEmployees) {
    const RecordAction& mark = action("employees", "Mark attendance");
    const RecordAction& give = action("employees", "Give advance");
    EXPECT_EQ(mark.icon, "how_to_reg");
    EXPECT_EQ(give.icon, "request_quote");
    // The status is compared as exact text, so neither the empty status nor "active" in lower case
    // makes the actions visible.
    for (const char* status : {"Active", "Left", "", "active"}) {
        Record e = legacy("employees", values({{"name", text("E")}, {"status", text(status)}}));
        EXPECT_EQ(mark.visibleWhen(e, store()), std::string(status) == "Active") << status;
        EXPECT_EQ(give.visibleWhen(e, store()), std::string(status) == "Active") << status;
    }
}

TEST_F(Actions, MarkAttendanceCreatesTodaysRecord) {
    Record ali = employee("Ali", values({{"shift", text("08:30")}}));
    // The check-in differs from the 08:30 the form is offered, so finding 08:45 in the store
    // proves that the answer was saved and not the initial value.
    prompt.answer = values({{"date", text("2025-03-12")},
                            {"status", text("Present")},
                            {"in", text("08:45")},
                            {"out", text("")},
                            {"ot", std::int64_t{1}},
                            {"paidleave", text("Paid")}});
    run("employees", "Mark attendance", ali);

    EXPECT_EQ(prompt.title, "Mark attendance");
    EXPECT_EQ(prompt.submitLabel, "Save");
    EXPECT_EQ(prompt.fieldKeys, (std::vector<std::string>{"date", "status", "in", "out", "ot", "paidleave"}));
    // A new day starts as present today from the start of the shift. The check-out and the
    // overtime are left out of the initial values, not set to empty ones.
    EXPECT_EQ(prompt.initial, values({{"date", text("2025-03-12")},
                                      {"status", text("Present")},
                                      {"in", text("08:30")},
                                      {"paidleave", text("Paid")}}));
    std::vector<Record> days = attendanceOf(ali);
    ASSERT_EQ(days.size(), 1u);
    // The form has no employee field, so the action itself must tie the record to the employee it
    // was run on.
    EXPECT_EQ(days[0].get("employee"), Value(ali.id));
    EXPECT_EQ(days[0].text("in"), "08:45");
    EXPECT_EQ(days[0].get("ot"), Value(std::int64_t{1}));
    EXPECT_TRUE(store().dirty().empty());
}

// When today already has a record the action edits it instead of adding another. With two for the
// same day, the first in store order is taken and the other is left alone.
TEST_F(Actions, MarkAttendanceEditsTheFirstRecordOfToday) {
    Record ali = employee("Ali");
    add("attendance", values({{"employee", ali.id}, {"date", text("2025-03-11")}, {"status", text("Absent")}}));
    Record first = add("attendance", values({{"employee", ali.id},
                                             {"date", text("2025-03-12")},
                                             {"status", text("Absent")},
                                             {"reason", text("kept")}}));
    // A second record of the day, stored before one per day was enforced.
    Record second =
        legacy("attendance", values({{"employee", ali.id}, {"date", text("2025-03-12")}, {"status", text("Holiday")}}));
    // The answer leaves out the date, the employee and the reason. All three must survive, because
    // the answer is laid over the stored values and does not replace them.
    prompt.answer = values({{"status", text("Present")}, {"in", text("09:02")}});
    run("employees", "Mark attendance", ali);

    EXPECT_EQ(prompt.initial, first.values);
    EXPECT_EQ(store().table("attendance").size(), 3u);
    EXPECT_EQ(store().find("attendance", first.id)->values, values({{"employee", ali.id},
                                                                    {"date", text("2025-03-12")},
                                                                    {"status", text("Present")},
                                                                    {"reason", text("kept")},
                                                                    {"in", text("09:02")}}));
    EXPECT_EQ(store().find("attendance", second.id)->text("status"), "Holiday");
}

TEST_F(Actions, LeavingTheFormChangesNothing) {
    Record ali = employee("Ali");
    // Read after the employee is stored, since that was a commit too. From here on just the two
    // actions could move the revision.
    const std::uint64_t revision = controller->revision();
    run("employees", "Mark attendance", ali);
    run("employees", "Give advance", ali);
    EXPECT_EQ(prompt.calls, 2);
    EXPECT_TRUE(store().table("attendance").empty());
    EXPECT_TRUE(store().table("advances").empty());
    EXPECT_EQ(controller->revision(), revision); // and nothing was committed
}

TEST_F(Actions, GiveAdvance) {
    Record ali = employee("Ali");
    prompt.answer = values({{"date", text("2025-03-10")}, {"amount", std::int64_t{5000}}, {"notes", text("Rent")}});
    run("employees", "Give advance", ali);

    EXPECT_EQ(prompt.title, "Salary advance");
    EXPECT_EQ(prompt.fieldKeys, (std::vector<std::string>{"date", "amount", "notes"}));
    // An advance is offered today's date and nothing else. The answer moves it to 10 March, and
    // the answer's date is the one stored.
    EXPECT_EQ(prompt.initial, values({{"date", text("2025-03-12")}}));
    ASSERT_EQ(store().table("advances").size(), 1u);
    EXPECT_EQ(store().table("advances").begin()->values, values({{"employee", ali.id},
                                                                 {"date", text("2025-03-10")},
                                                                 {"amount", std::int64_t{5000}},
                                                                 {"notes", text("Rent")}}));
    EXPECT_NE(file("advances").find("Rent"), std::string::npos);
}

class LeaveActions : public Actions {
protected:
    // Stores a pending request through an ordinary change, so it has to pass today's checks.
    // Requests that would not pass are stored with legacy instead.
    Record request(const Record& emp, Value from, Value to, const char* type = "Sick") {
        return add("leaves", values({{"employee", emp.id},
                                     {"type", text(type)},
                                     {"from", std::move(from)},
                                     {"to", std::move(to)},
                                     {"status", text("Pending")}}));
    }
    // Gives the leave days in store order as date and pay, such as "2025-03-03 Paid". Attendance
    // with another status is left out, so an existing Present day does not show up.
    std::vector<std::string> leaveDays(const Record& emp) {
        std::vector<std::string> out;
        for (const Record& r : attendanceOf(emp))
            if (r.text("status") == "Leave") out.push_back(r.text("date") + " " + r.text("paidleave"));
        return out;
    }
};

// The request covers 3 to 5 March. Ali was present on the 4th, so leave is written for the 3rd and
// the 5th and the 4th keeps its status. The other employee's record on the 5th must not stop Ali's
// from being written.
TEST_F(LeaveActions, ApproveWritesLeaveDaysNotYetRecorded) {
    Record ali = employee("Ali");
    Record other = employee("Other");
    add("attendance", values({{"employee", ali.id}, {"date", text("2025-03-04")}, {"status", text("Present")}}));
    add("attendance", values({{"employee", other.id}, {"date", text("2025-03-05")}, {"status", text("Present")}}));
    Record req = request(ali, text("2025-03-03"), text("2025-03-05"));
    run("leaves", "Approve", req);

    EXPECT_EQ(store().find("leaves", req.id)->text("status"), "Approved");
    EXPECT_EQ(leaveDays(ali), (std::vector<std::string>{"2025-03-03 Paid", "2025-03-05 Paid"}));
    EXPECT_EQ(attendanceOf(ali)[1].values, values({{"employee", ali.id},
                                                   {"date", text("2025-03-03")},
                                                   {"status", text("Leave")},
                                                   {"paidleave", text("Paid")},
                                                   {"ot", std::int64_t{0}}}));
    EXPECT_EQ(attendanceOf(ali)[0].text("status"), "Present");
    EXPECT_NE(file("leaves").find("Approved"), std::string::npos);
    // The request is read from the store again because req still says Pending. Once decided, it
    // offers neither action.
    EXPECT_FALSE(action("leaves", "Approve").visibleWhen(*store().find("leaves", req.id), store()));
    EXPECT_FALSE(action("leaves", "Reject").visibleWhen(*store().find("leaves", req.id), store()));
}

TEST_F(LeaveActions, ApproveCases) {
    struct Case {
        const char* name;
        Value from;
        Value to;
        const char* type;
        std::vector<std::string> days;
        const char* refusal = nullptr; // a request stored before the checks, which approving now refuses
    };
    // The type decides the pay: Unpaid gives unpaid days, while Casual gives paid ones. A start
    // that is text but no date, "soon", is approved without writing a day, whereas a missing start
    // is refused.
    const Case cases[] = {
        {"unpaid", text("2025-03-03"), text("2025-03-04"), "Unpaid", {"2025-03-03 Unpaid", "2025-03-04 Unpaid"}},
        {"across months", text("2025-02-28"), text("2025-03-01"), "Casual", {"2025-02-28 Paid", "2025-03-01 Paid"}},
        {"no start", text("soon"), text("2025-03-06"), "Annual", {}},
        {"no end", text("2025-03-07"), text(""), "Annual", {}, "To is required."},
        {"backwards", text("2025-03-07"), text("2025-03-06"), "Annual", {}, "The end date is before the start date."},
        {"start missing", Value{}, text("2025-03-06"), "Annual", {}, "From is required."},
    };
    for (const Case& c : cases) {
        // A new employee for each case keeps the days of one case out of the next.
        Record emp = employee(c.name);
        // Requests a form would refuse now (no end, backwards) may have been stored before.
        Record req = legacy("leaves", values({{"employee", emp.id},
                                              {"type", text(c.type)},
                                              {"from", c.from},
                                              {"to", c.to},
                                              {"status", text("Pending")}}));
        if (c.refusal) {
            try {
                run("leaves", "Approve", req);
                // Does not end the test, so the remaining cases still run. An exception other than
                // UserError is not caught here and fails the test.
                ADD_FAILURE() << c.name << ": approved";
            } catch (const UserError& e) {
                EXPECT_STREQ(e.what(), c.refusal) << c.name;
            }
        } else {
            run("leaves", "Approve", req);
        }
        EXPECT_EQ(leaveDays(emp), c.days) << c.name;
        // A refused request must still be pending, with no days written and nothing waiting to be
        // saved.
        EXPECT_EQ(store().find("leaves", req.id)->text("status"), c.refusal ? "Pending" : "Approved") << c.name;
        EXPECT_TRUE(store().dirty().empty()) << c.name;
    }
}

TEST_F(LeaveActions, ARequestOfMoreThanAYearIsRefusedBeforeAnythingChanges) {
    Record ali = employee("Ali");
    Record year = request(ali, text("2024-03-01"), text("2025-02-28")); // 365 days
    // Runs for thousands of years. The length has to be checked before the first day is written,
    // or a refusal would leave part of the leave behind.
    Record open = request(ali, text("2025-01-01"), text("9999-12-31"));
    controller->persist();
    const std::string leaves = file("leaves");
    try {
        run("leaves", "Approve", open);
        FAIL() << "approved";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "This leave request covers more than 366 days. Shorten it before approving.");
    }
    EXPECT_EQ(store().find("leaves", open.id)->text("status"), "Pending");
    EXPECT_TRUE(store().table("attendance").empty());
    EXPECT_EQ(file("leaves"), leaves);
    // The refusal leaves the controller usable, and a request of 365 days is within the limit of
    // 366, so each of its days is written.
    run("leaves", "Approve", year);
    EXPECT_EQ(leaveDays(ali).size(), 365u);
}

// Every action is one change: when any of its documents cannot be written, neither the store nor
// any document keeps a part of it.
TEST_F(LeaveActions, AnActionWhoseWriteFailsLeavesStoreAndDocumentsAsTheyWere) {
    Record ali = employee("Ali");
    Record req = request(ali, text("2025-03-03"), text("2025-03-05"));
    controller->persist();
    const std::string leaves = file("leaves");
    // Taken once for all cases. Since a failed action must leave nothing behind, each case starts
    // from this same state and the order of the cases does not matter.
    const auto snapshot = store().snapshot();
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"approve", [&] { run("leaves", "Approve", req); }},
        {"mark everyone present", [&] { staff::markEveryonePresent(*controller); }},
        {"mark attendance",
         [&] {
             prompt.answer = values({{"date", text("2025-03-12")}, {"status", text("Absent")}});
             run("employees", "Mark attendance", ali);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Approving changes both leaves and attendance. Failing just the attendance document shows
        // that the leaves document is not left approved without its days.
        fs.setTarget("attendance.json.json");
        fs.failAt(test::FaultyFileSystem::Step::rename);
        EXPECT_ANY_THROW(c.run());
        // The fault is cleared once the action has failed, so it cannot reach beyond its own case;
        // the next case sets it again.
        fs.reset();
        EXPECT_EQ(store().snapshot(), snapshot);
        EXPECT_EQ(file("leaves"), leaves);
        // No attendance was stored before, so even an empty document here would be a trace of the
        // failed action.
        EXPECT_FALSE(test::TempDir::exists(dir.file("attendance.json.json")));
    }
}

// Rejecting changes the request's status and saves it. Unlike approving, it writes no days,
// although the request has a valid range of three.
TEST_F(LeaveActions, RejectTouchesNoAttendance) {
    Record ali = employee("Ali");
    Record req = request(ali, text("2025-03-03"), text("2025-03-05"));
    EXPECT_TRUE(action("leaves", "Reject").visibleWhen(req, store()));
    EXPECT_EQ(action("leaves", "Approve").icon, "check");
    EXPECT_EQ(action("leaves", "Reject").icon, "close");
    run("leaves", "Reject", req);
    EXPECT_EQ(store().find("leaves", req.id)->text("status"), "Rejected");
    EXPECT_TRUE(store().table("attendance").empty());
    EXPECT_NE(file("leaves").find("Rejected"), std::string::npos);
}

} // namespace
} // namespace tallivant
