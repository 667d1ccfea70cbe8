/*
 * Assembles the one AppDefinition that describes the staff application. build starts from the
 * plain tables, attaches figures, actions, badges and checks to each by its key, and then adds the
 * parts that belong to the whole app. The functions above it are hooks for the leaves table: they
 * check the dates, keep an import from approving anything, and find the attendance days that a
 * changed or deleted request leaves behind.
 */
#include "app.h"

#include "actions.h"
#include "attendance.h"
#include "closing.h"
#include "core/date.h"
#include "core/format.h"
#include "core/record_store.h"
#include "core/text.h"
#include "core/translate.h"
#include "payslip.h"
#include "reports.h"
#include "sample_data.h"
#include "summary.h"

#include <algorithm>

namespace tallivant::staff {

namespace {

// A leave request may not end before it starts; unreadable dates are left to the required checks.
std::optional<std::string> checkLeaveDates(const Record& leave, const RecordStore&) {
    auto from = readDate(leave.get("from"));
    auto to = readDate(leave.get("to"));
    // Equal dates pass, as they make a request for one day. Returning nothing means the record is
    // accepted.
    if (from && to && *to < *from) return std::string(uiText("The end date is before the start date."));
    return std::nullopt;
}

// An import never approves: approving is what writes a request's days into attendance.
std::optional<std::string> importLeaveAsPending(Record& leave) {
    // Case and outer spaces are ignored because the text comes from a file: " APPROVED " is caught
    // as well. Every other status is left as it was read.
    if (lowerText(trim(leave.text("status"))) != "approved") return std::nullopt;
    leave.values.set("status", std::string("Pending"));
    // The text keeps its {n} placeholder, since one call sees a single record and cannot know the
    // total.
    return std::string(uiText("Leave requests marked Approved in the file: {n}. They were stored as Pending; approve "
                              "them to write their days into attendance."));
}

// An approved request wrote its days into attendance as "Leave". Once it is cancelled, moved or
// deleted, those days would still be paid (or counted against the allowance): name the ones that
// still read "Leave" so that the person can have them removed with the change.
std::optional<LeftBehind> leaveDaysLeftBehind(const Record& stored, const Record* saved, const RecordStore& store) {
    // stored is the request before the change and saved the one after it, null when it is being
    // deleted. Only an approved request has written days.
    if (stored.text("status") != "Approved") return std::nullopt;
    // While status, employee and both dates stay the same, the days still belong to the request,
    // so an edit to another field asks nothing.
    if (saved && saved->text("status") == "Approved" && saved->get("employee") == stored.get("employee") &&
        saved->get("from") == stored.get("from") && saved->get("to") == stored.get("to"))
        return std::nullopt;
    const std::optional<Date> from = readDate(stored.get("from"));
    if (!from) return std::nullopt;
    // Falls back to the start date just as approveLeave does, so the range searched is the range
    // that was written.
    const Date to = readDate(stored.get("to")).value_or(*from);
    const Value& employee = stored.get("employee");
    // The date comes first in the pair so that sorting puts the list in calendar order. For a
    // request from 4 to 6 March whose 5 March was since changed to Present, it ends up holding the
    // 4th and the 6th.
    std::vector<std::pair<Date, std::string>> days;
    for (const Record& r : store.table("attendance")) {
        if (r.get("employee") != employee || r.text("status") != "Leave") continue;
        const std::optional<Date> day = readDate(r.get("date"));
        if (day && *from <= *day && *day <= to) days.emplace_back(*day, r.id);
    }
    if (days.empty()) return std::nullopt;
    std::sort(days.begin(), days.end());
    LeftBehind behind;
    behind.question = uiText("Its {n} leave days are in attendance. Remove them too?");
    behind.note = uiText("The {n} leave days this request wrote stay in attendance: {list}.");
    for (const auto& [day, id] : days) {
        behind.records.emplace_back("attendance", id);
        behind.list += (behind.list.empty() ? "" : ", ") + formatDate(day);
    }
    return behind;
}

AppDefinition build() {
    AppDefinition app;
    app.id = "tallivant";
    app.name = "Tallivant";
    app.description = "Employees, daily attendance, late marks, leave, overtime, advances and a monthly payroll "
                      "sheet with payslips.";
    app.icon = "badge";
    app.currency = "Rs";
    app.tables = tables();
    // Taken by reference, so the hooks land in app.tables and not in a copy. Keys are compared as
    // plain text: a table renamed in tables() would lose its hooks without any error.
    for (TableDef& t : app.tables) {
        if (t.key == "employees") {
            t.figures = employeeFigures();
            t.detailTables = employeeDetailTables();
            t.actions = employeeActions();
            t.documents = payslipDocuments();
            t.badge = employeeBadge;
        } else if (t.key == "attendance") {
            t.figures = attendanceFigures();
            t.badge = attendanceBadge;
            t.guard = closedMonthGuard;
        } else if (t.key == "advances") {
            t.guard = closedMonthGuard;
        } else if (t.key == "leaves") {
            t.figures = leaveFigures();
            t.actions = leaveActions();
            t.badge = leaveBadge;
            t.validate = checkLeaveDates;
            t.adjustImported = importLeaveAsPending;
            t.leftBehind = leaveDaysLeftBehind;
            t.guard = closedMonthGuard;
        }
    }
    app.dashboardCards = dashboardCards();
    app.dashboardLists = dashboardLists();
    app.reports = reports();
    app.loadSampleData = loadSampleData;
    app.appActions = {markEveryonePresentAction()};
    app.dashboardNotices = closingNotices;
    app.closedPeriods = closedPeriods();
    return app;
}

} // namespace

const AppDefinition& app() {
    // A local static is built by the first caller while other threads wait, and it does not depend
    // on the order in which globals of other files are set up.
    static const AppDefinition instance = build();
    return instance;
}

} // namespace tallivant::staff
