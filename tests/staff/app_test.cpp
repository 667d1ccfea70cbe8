/*
 * Pins down what the staff app declares: the ids by which callers find actions, documents and
 * reports, the labels users see, and which tables carry hooks such as badges and validation. Two
 * helpers turn a list of declared parts into plain texts, so one comparison covers the content,
 * the number and the order of the parts. A last group calls the validation of leave requests
 * directly, without a controller or a form.
 */
#include "staff/app.h"
#include "staff_fixture.h"

namespace tallivant {
namespace {

using test::text;
using test::values;

// Collects the visible names of a list of parts in their declared order. Swapping two parts
// therefore fails a test just as renaming one does.
std::vector<std::string> labelsOf(const auto& parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) {
        // Some parts are named by a label and others, such as reports, by a title. The choice is
        // made at compile time for each type, so the branch that does not fit is never compiled; a
        // type with both would use its label.
        if constexpr (requires { p.label; })
            out.push_back(p.label);
        else
            out.push_back(p.title);
    }
    return out;
}

using Labels = std::vector<std::string>;

// Keeps the declared order as well, so the expected lists fix both the ids and their sequence.
std::vector<std::string> idsOf(const auto& parts) {
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.push_back(p.id);
    return out;
}

// Callers (the tool, the window) find these by id; the report ids are also the tool's report names.
TEST(Declaration, ActionsDocumentsAndReportsHaveStableIds) {
    const AppDefinition& app = staff::app();
    EXPECT_EQ(idsOf(app.appActions), (Labels{"mark-everyone-present"}));
    EXPECT_EQ(idsOf(tableByKey(app, "employees").actions), (Labels{"mark-attendance", "give-advance"}));
    EXPECT_EQ(idsOf(tableByKey(app, "leaves").actions), (Labels{"approve", "reject"}));
    EXPECT_EQ(idsOf(tableByKey(app, "employees").documents), (Labels{"payslip-this-month", "payslip-last-month"}));
    EXPECT_EQ(idsOf(app.reports), (Labels{"payroll-this-month", "payroll-last-month", "attendance-summary-this-month",
                                          "late-arrivals-this-month", "leave-balances", "salary-transfers-last-month",
                                          "salary-transfers-this-month"}));
    EXPECT_EQ(findReport(app, "leave-balances")->title, "Leave balances");
    EXPECT_EQ(findRecordAction(tableByKey(app, "leaves"), "approve")->label, "Approve");
    // The lookup goes by id and is case-sensitive. "Approve" is the label of this action, not its
    // id, so nothing is found and the result is null.
    EXPECT_EQ(findRecordAction(tableByKey(app, "leaves"), "Approve"), nullptr);
    EXPECT_EQ(findRecordDocument(tableByKey(app, "employees"), "payslip-last-month")->label, "Payslip (last month)");
    EXPECT_EQ(findAppAction(app, "mark-everyone-present")->icon, "how_to_reg");
}

// Checks missing hooks as well as present ones. Attaching a hook to the wrong table fails here,
// for instance validation on employees or a badge on advances.
TEST(Declaration, HooksAreAttachedWhereTheyBelong) {
    const AppDefinition& app = staff::app();
    const TableDef& employees = tableByKey(app, "employees");
    EXPECT_EQ(labelsOf(employees.figures),
              (Labels{"Present this month", "Late this month", "Absent this month", "Leave taken this year",
                      "Leave balance", "Earned so far this month"}));
    EXPECT_EQ(labelsOf(employees.detailTables), (Labels{"This month"}));
    EXPECT_EQ(labelsOf(employees.actions), (Labels{"Mark attendance", "Give advance"}));
    EXPECT_EQ(labelsOf(employees.documents), (Labels{"Payslip (this month)", "Payslip (last month)"}));
    EXPECT_TRUE(employees.badge);
    EXPECT_FALSE(employees.validate);

    const TableDef& attendance = tableByKey(app, "attendance");
    EXPECT_EQ(labelsOf(attendance.figures), (Labels{"Hours worked", "Late"}));
    EXPECT_TRUE(attendance.badge);
    EXPECT_TRUE(attendance.actions.empty() && attendance.documents.empty() && attendance.detailTables.empty());

    const TableDef& leaves = tableByKey(app, "leaves");
    EXPECT_EQ(labelsOf(leaves.figures), (Labels{"Days"}));
    EXPECT_EQ(labelsOf(leaves.actions), (Labels{"Approve", "Reject"}));
    EXPECT_TRUE(leaves.badge);
    // Of the tables checked for validation here, leaves has it and employees does not. What it
    // refuses is tested further down.
    EXPECT_TRUE(leaves.validate);

    const TableDef& advances = tableByKey(app, "advances");
    EXPECT_TRUE(advances.figures.empty() && advances.actions.empty());
    EXPECT_FALSE(advances.badge);

    EXPECT_EQ(labelsOf(app.dashboardCards),
              (Labels{"Active employees", "Present today", "Late today", "Absent today", "Payroll this month so far"}));
    EXPECT_EQ(labelsOf(app.dashboardLists), (Labels{"Not marked today", "Leave requests waiting"}));
    EXPECT_EQ(
        labelsOf(app.reports),
        (Labels{"Payroll this month", "Payroll last month", "Attendance summary this month", "Late arrivals this month",
                "Leave balances", "Salary transfers last month", "Salary transfers this month"}));
    EXPECT_EQ(labelsOf(app.appActions), (Labels{"Mark everyone present today"}));
    EXPECT_TRUE(app.loadSampleData);
}

class LeaveDates : public test::StaffStore {};

TEST_F(LeaveDates, EndBeforeStartIsRefused) {
    const auto& validate = tableByKey(staff::app(), "leaves").validate;
    // Validates a record that is never stored. An empty result means the dates are accepted;
    // otherwise it holds the message for the user.
    auto check = [&](Value from, Value to) {
        return validate(Record{"leaves", "l", values({{"from", std::move(from)}, {"to", std::move(to)}})}, store);
    };
    EXPECT_EQ(check(text("2025-03-10"), text("2025-03-09")), "The end date is before the start date.");
    // One day of leave starts and ends on the same date, so equal dates must pass.
    EXPECT_EQ(check(text("2025-03-10"), text("2025-03-10")), std::nullopt);
    // An empty end is not an order mistake, so this check lets it through. Approving such a
    // request is refused separately, with "To is required."
    EXPECT_EQ(check(text("2025-03-10"), text("")), std::nullopt);
    // "soon" cannot be read as a date, so there is nothing to compare the end with and no message
    // about the order.
    EXPECT_EQ(check(text("soon"), text("2025-03-09")), std::nullopt);
}

} // namespace
} // namespace tallivant
