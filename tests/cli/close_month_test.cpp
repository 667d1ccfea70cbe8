#include "cli_fixture.h"

namespace tallivant::cli {
namespace {

class CloseMonthCommands : public CliFixture {
protected:
    test::TempDir inputs;
};

// Every way a person writes from the command line meets the closed month, and a refusal exits 1
// with the month named; reopening lets the same writes through.
TEST_F(CloseMonthCommands, ClosedMonthRefusesEveryWriterUntilReopened) {
    ASSERT_EQ(run({"sample"}).status, 0);
    const auto employees = lines(run({"list", "employees"}).out);
    const std::string emp = field(employees.at(0), "id");
    const std::string day = field(lines(run({"list", "attendance"}).out).at(0), "id");
    // A second request for March waiting to be approved (the sample company has one).
    const Result asked =
        run({"add", "leaves", "employee=" + emp, "from=2026-03-04", "to=2026-03-05", "type=Casual", "status=Pending"});
    ASSERT_EQ(asked.status, 0) << asked.err;
    const std::string leave = field(asked.out, "id");
    const std::string payrollBefore = run({"report", "payroll-this-month", "--csv", "-"}).out;

    Result closed = run({"close-month", "2026-03"});
    ASSERT_EQ(closed.status, 0) << closed.err;
    EXPECT_NE(closed.err.find("leave requests for March 2026 are still waiting."), std::string::npos) << closed.err;
    const auto documentsBefore = documents();

    const std::string csv = inputs.file("days.csv");
    test::TempDir::write(csv, "Employee,Date,Status\n" + field(employees.at(0), "name") + ",2026-03-09,Present\n");
    const std::vector<std::vector<std::string>> writes = {
        {"add", "attendance", "employee=" + emp, "date=2026-03-02", "status=Present"},
        {"edit", "attendance", day, "status=Absent"},
        {"edit", "attendance", day, "date=2026-04-01"},
        {"delete", "attendance", day},
        {"mark-attendance", emp, "status=Absent"},
        {"give-advance", emp, "amount=100"},
        {"approve", leave},
        {"delete", "employees", emp},
    };
    for (const auto& args : writes) {
        std::string command;
        for (const std::string& a : args)
            command += a + " ";
        Result r = run(args);
        EXPECT_EQ(r.status, 1) << command << "\n" << r.err;
        EXPECT_EQ(r.err, "March 2026 is closed. Reopen it in Settings to change it.\n") << command;
    }
    // The next day of the month, when everyone is still to be marked.
    Result everyone = run({"mark-everyone-present"}, "2026-03-11");
    EXPECT_EQ(everyone.status, 1);
    EXPECT_EQ(everyone.err, "March 2026 is closed. Reopen it in Settings to change it.\n");
    Result imported = run({"import", "attendance", csv});
    EXPECT_NE(imported.out.find("March 2026 is closed"), std::string::npos) << imported.out << imported.err;
    EXPECT_EQ(documents(), documentsBefore);
    // The sheet as it stood when the month was closed.
    EXPECT_EQ(run({"report", "payroll-this-month", "--csv", "-"}).out, payrollBefore);

    // A day of another month is no business of the closing.
    EXPECT_EQ(run({"add", "attendance", "employee=" + emp, "date=2026-02-27", "status=Present"}).status, 0);

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case refusals[] = {
        {{"close-month", "2026-03"}, 1, "March 2026 is already closed."},
        {{"close-month", "2026-05"}, 1, "May 2026 has not started yet"},
        {{"reopen-month", "2026-01"}, 1, "January 2026 is not closed."},
        {{"close-month", "March"}, 2, "expected a month as YYYY-MM"},
        {{"close-month"}, 2, "missing arguments"},
    };
    for (const Case& c : refusals) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }

    ASSERT_EQ(run({"reopen-month", "2026-03"}).status, 0);
    Result edited = run({"edit", "attendance", day, "status=Absent"});
    EXPECT_EQ(edited.status, 0) << edited.err;
    EXPECT_NE(run({"report", "payroll-this-month", "--csv", "-"}).out, payrollBefore);
}

} // namespace
} // namespace tallivant::cli
