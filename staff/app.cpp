#include "app.h"

#include "actions.h"
#include "attendance.h"
#include "core/date.h"
#include "core/record_store.h"
#include "core/translate.h"
#include "payslip.h"
#include "reports.h"
#include "sample_data.h"
#include "summary.h"

namespace tallivant::staff {

namespace {

// A leave request may not end before it starts; unreadable dates are left to the required checks.
std::optional<std::string> checkLeaveDates(const Record& leave, const RecordStore&) {
    auto from = readDate(leave.get("from"));
    auto to = readDate(leave.get("to"));
    if (from && to && *to < *from) return std::string(uiText("The end date is before the start date."));
    return std::nullopt;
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
        } else if (t.key == "leaves") {
            t.figures = leaveFigures();
            t.actions = leaveActions();
            t.badge = leaveBadge;
            t.validate = checkLeaveDates;
        }
    }
    app.dashboardCards = dashboardCards();
    app.dashboardLists = dashboardLists();
    app.reports = reports();
    app.loadSampleData = loadSampleData;
    app.appActions = {markEveryonePresentAction()};
    return app;
}

} // namespace

const AppDefinition& app() {
    static const AppDefinition instance = build();
    return instance;
}

} // namespace tallivant::staff
