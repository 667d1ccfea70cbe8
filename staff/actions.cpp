/*
 * Carries out the staff operations that write attendance, advances and leave decisions, and wraps
 * them as buttons for the app definition. Each operation reads what it needs from the store, asks
 * the user where a form is involved, and then puts all its writes into a single Change that is
 * committed at the end. The buttons and direct callers run the same functions. The conditions on a
 * record's status sit with the buttons, so a direct caller has to check them itself.
 */
#include "actions.h"

#include "attendance.h"
#include "core/errors.h"
#include "core/record_check.h"
#include "core/text.h"
#include "core/translate.h"

#include <string>
#include <unordered_set>

namespace tallivant::staff {

namespace {

// A whole leap year fits. leaveDays in attendance.cpp caps its count at the same number, so change
// both together.
constexpr long long kMaxLeaveDays = 366;

// These actions look records up by the stored date text, not by reading the date: they find what
// they themselves wrote.
std::string todayText(const AppController& c) {
    return dateText(c.store().today());
}

// The employee is settled by the record the action started from, so the form leaves the field out
// and the caller sets it.
std::vector<FieldDef> fieldsExceptEmployee(const AppController& c, std::string_view table) {
    std::vector<FieldDef> out;
    for (const FieldDef& f : tableByKey(c.definition(), table).fields)
        if (f.key != "employee") out.push_back(f);
    return out;
}

// The unused store parameter is there to fit the condition that RecordAction takes.
bool isActiveEmployee(const Record& employee, const RecordStore&) {
    return isActive(employee);
}
bool isPending(const Record& leave, const RecordStore&) {
    return leave.text("status") == "Pending";
}

} // namespace

// A second run on the same day adds nothing, because the records of the first are then found in
// marked.
int markEveryonePresent(AppController& controller) {
    const RecordStore& store = controller.store();
    const std::string today = todayText(controller);
    std::unordered_set<std::string> marked;
    // One pass collects everyone who has a record today, whatever its status, so an employee
    // already entered as Absent or on Leave is not marked again as Present.
    for (const Record& r : store.table("attendance")) {
        const auto* id = std::get_if<std::string>(&r.get("employee"));
        if (id && r.text("date") == today) marked.insert(*id);
    }

    std::vector<const Record*> toMark;
    for (const Record& e : store.table("employees"))
        if (isActive(e) && !marked.count(e.id)) toMark.push_back(&e);
    // Copy what is needed first: inserting may move the records the pointers refer to.
    std::vector<std::pair<std::string, std::string>> idAndShift;
    for (const Record* e : toMark) {
        // A shift stored by an earlier version that is no clock time gives no check-in time.
        std::string shift = e->text("shift");
        // trim gives a view into shift, which ends with this pass of the loop, so the text is
        // copied into the pair.
        idAndShift.emplace_back(e->id, isClockTime(trim(shift)) ? std::string(trim(shift)) : std::string());
    }

    AppController::Change change = controller.begin();
    for (const auto& [id, shift] : idAndShift) {
        RecordMap values;
        values.set("employee", id);
        values.set("date", today);
        values.set("status", std::string("Present"));
        values.set("in", shift); // at the shift start, so never late
        values.set("out", std::string());
        values.set("ot", std::int64_t{0});
        change.insert("attendance", std::move(values));
    }
    change.commit();
    return static_cast<int>(idAndShift.size());
}

bool markAttendance(ScreenContext* screen, AppController& controller, const Record& employeeRecord) {
    const Record employee = employeeRecord; // the caller's record may live in the store
    const std::string today = todayText(controller);
    // Holds a copy and not a pointer, since the record is needed again after the form has been
    // answered and the store may have changed by then.
    std::optional<Record> existing;
    for (const Record& r : controller.store().table("attendance")) {
        const auto* id = std::get_if<std::string>(&r.get("employee"));
        if (id && *id == employee.id && r.text("date") == today) {
            existing = r;
            break;
        }
    }

    RecordMap initial;
    if (existing) {
        initial = existing->values;
    } else {
        initial.set("date", today);
        initial.set("status", std::string("Present"));
        initial.set("in", employee.text("shift"));
        initial.set("paidleave", std::string("Paid"));
    }
    std::optional<RecordMap> entered = controller.askForValues(
        screen, "Mark attendance", fieldsExceptEmployee(controller, "attendance"), "Save", initial);
    if (!entered) return false;

    // The change begins only once the form is closed, so none is open while the user types and a
    // cancelled form leaves nothing to undo.
    AppController::Change change = controller.begin();
    if (existing) {
        // Merging into the stored record keeps its id, so the put updates that record instead of
        // adding a second one for the day.
        existing->values.merge(*entered);
        change.put(std::move(*existing));
    } else {
        RecordMap values;
        values.set("employee", employee.id);
        values.merge(*entered);
        change.insert("attendance", std::move(values));
    }
    change.commit();
    return true;
}

bool giveAdvance(ScreenContext* screen, AppController& controller, const Record& employeeRecord) {
    // The id is all that is needed after the form, and a copy of it does not depend on the
    // caller's record staying in place.
    const std::string employeeId = employeeRecord.id;
    RecordMap initial;
    initial.set("date", todayText(controller));
    std::optional<RecordMap> entered = controller.askForValues(
        screen, "Salary advance", fieldsExceptEmployee(controller, "advances"), "Save", initial);
    if (!entered) return false;
    RecordMap values;
    values.set("employee", employeeId);
    values.merge(*entered);
    AppController::Change change = controller.begin();
    change.insert("advances", std::move(values));
    change.commit();
    return true;
}

// Sets the status and writes the leave days in one change. A day that already has a record is
// skipped, so a second call adds only the days still missing.
void approveLeave(AppController& controller, const Record& leaveRecord) {
    Record leave = leaveRecord;
    leave.values.set("status", std::string("Approved"));
    const RecordStore& store = controller.store();

    // A request without a readable start date is approved without touching attendance, so the
    // approval never stops half-way.
    const std::optional<Date> from = readDate(leave.get("from"));
    // A missing or unreadable end date makes it a request for one day. The empty Date is never
    // used, as everything that reads it first tests from.
    const Date to = from ? readDate(leave.get("to")).value_or(*from) : Date{};
    // The leave rules count at most a year; an open end date typed as 9999-12-31 would otherwise
    // write millions of days.
    if (from && toDayNumber(to) - toDayNumber(*from) + 1 > kMaxLeaveDays)
        throw UserError("This leave request covers more than 366 days. Shorten it before approving.");
    AppController::Change change = controller.begin();
    if (from) {
        const Value employee = leave.get("employee");
        std::unordered_set<std::string> recorded;
        for (const Record& r : store.table("attendance"))
            if (r.get("employee") == employee) recorded.insert(r.text("date"));
        // Only the exact type "Unpaid" makes the days unpaid; an empty type counts as paid.
        // paidDayWeight reads the field by the same rule.
        const std::string paid = leave.text("type") == "Unpaid" ? "Unpaid" : "Paid";
        // When the end lies before the start, the loop does not run and only the status changes.
        for (Date d = *from; d <= to; d = addDays(d, 1)) {
            std::string day = dateText(d);
            if (recorded.count(day)) continue; // a day already recorded keeps what it says
            RecordMap values;
            values.set("employee", employee);
            values.set("date", day);
            values.set("status", std::string("Leave"));
            values.set("paidleave", paid);
            values.set("ot", std::int64_t{0});
            change.insert("attendance", std::move(values));
        }
    }
    // The request goes into the same change as its days, so the two are committed together.
    change.put(std::move(leave));
    change.commit();
}

// Leaves attendance alone: the button is offered on pending requests, whose days have not been
// written.
void rejectLeave(AppController& controller, const Record& leaveRecord) {
    Record leave = leaveRecord;
    leave.values.set("status", std::string("Rejected"));
    AppController::Change change = controller.begin();
    change.put(std::move(leave));
    change.commit();
}

// The marking happens with or without a screen; only the message needs one that is still shown.
AppAction markEveryonePresentAction() {
    return AppAction{"mark-everyone-present", "Mark everyone present today", "how_to_reg",
                     [](ScreenContext* screen, AppController& c) {
                         int n = markEveryonePresent(c);
                         if (screen && screen->isShown())
                             screen->showMessage(
                                 c.translate("{n} employees marked present. Change anyone who is absent or late.",
                                             {{"n", std::to_string(n)}}));
                     }};
}

// The results of both calls are dropped, because a form left unsaved needs no further message.
std::vector<RecordAction> employeeActions() {
    return {
        {"mark-attendance", "Mark attendance", "how_to_reg",
         [](RecordActionContext& ctx) { markAttendance(ctx.screen, ctx.controller, ctx.record); }, isActiveEmployee},
        {"give-advance", "Give advance", "request_quote",
         [](RecordActionContext& ctx) { giveAdvance(ctx.screen, ctx.controller, ctx.record); }, isActiveEmployee},
    };
}

// isPending takes both buttons away once a request is decided, so neither decision can be made
// again from there.
std::vector<RecordAction> leaveActions() {
    return {
        {"approve", "Approve", "check", [](RecordActionContext& ctx) { approveLeave(ctx.controller, ctx.record); },
         isPending},
        {"reject", "Reject", "close", [](RecordActionContext& ctx) { rejectLeave(ctx.controller, ctx.record); },
         isPending},
    };
}

} // namespace tallivant::staff
