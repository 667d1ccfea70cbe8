/*
 * Runs the command line tool in-process through the fixture and checks its exit status, its
 * printed text and the files it leaves behind. Each test has its own data folder, so numbering
 * starts at EMP-0001, and the day is 2026-03-10 unless a test passes another. Status 2 stands for
 * a command that is malformed or names something unknown, status 1 for a well-formed one that is
 * refused.
 */
#include "cli_fixture.h"

namespace tallivant::cli {
namespace {

class CliTest : public CliFixture {
protected:
    // Gives back the new record's id for later commands. EXPECT is used because gtest's ASSERT
    // macros cannot return from a function with a result; after a failed add the id is normally
    // empty and the test runs on.
    std::string addEmployee(const std::string& name) {
        Result r = run({"add", "employees", "name=" + name, "salary=60000"});
        EXPECT_EQ(r.status, 0) << r.err;
        return field(r.out, "id");
    }
};

TEST_F(CliTest, AddListShowEditDeleteRoundTrip) {
    // The spaces around the name and the comma in the salary are there to be cleaned up: they come
    // back as "Ali Khan" and 1234.5.
    Result added = run({"add", "employees", "name= Ali Khan ", "salary=1,234.50", "dept=Sales"});
    ASSERT_EQ(added.status, 0) << added.err;
    const std::string id = field(added.out, "id");
    // Only dept, name and salary were given; the other members are filled in by the tool, with
    // joined taken from the fixed day. The comparison is exact, so the order of members counts
    // too.
    EXPECT_EQ(added.out, "{\"id\":\"" + id +
                             "\",\"dept\":\"Sales\",\"joined\":\"2026-03-10\",\"shift\":\"09:00\",\"grace\":10,"
                             "\"leaves\":14,\"status\":\"Active\",\"name\":\"Ali Khan\",\"salary\":1234.5,"
                             "\"number\":\"EMP-0001\"}\n");
    EXPECT_EQ(run({"list", "employees"}).out, added.out);
    // The document is the compact array of the stored objects.
    EXPECT_EQ(files()["employees.json.json"], "[" + added.out.substr(0, added.out.size() - 1) + "]");
    // The last number drawn is kept in a document of its own, apart from the records.
    EXPECT_EQ(files()["counters.json.json"], "{\"employees\":1}");

    Result shown = run({"show", "employees", id});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find(",\"title\":\"Ali Khan\",\"badge\":"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\"figures\":{"), std::string::npos);

    Result edited = run({"edit", "employees", id, "salary=70000", "status=Left"});
    ASSERT_EQ(edited.status, 0) << edited.err;
    // An edit keeps the fields it does not name, the number among them, and a whole salary prints
    // as 70000.0.
    EXPECT_NE(edited.out.find("\"status\":\"Left\",\"name\":\"Ali Khan\",\"salary\":70000.0,\"number\":\"EMP-0001\""),
              std::string::npos)
        << edited.out;

    ASSERT_EQ(run({"delete", "employees", id}).status, 0);
    EXPECT_EQ(run({"list", "employees"}).out, "");
    // Deleting the last record leaves an empty array, not a missing file.
    EXPECT_EQ(files()["employees.json.json"], "[]");
}

TEST_F(CliTest, BadInputIsRefusedAndChangesNothing) {
    const std::string id = addEmployee("Sara");
    // Taken after the employee is stored, so the cases that use a real id get past the lookup and
    // fail on what they are meant to test.
    const auto before = files();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"list", "payroll"}, 2, "unknown table 'payroll'"},
        {{"show", "employees", "nope"}, 1, "There is no employee with the id nope."},
        {{"edit", "employees", "nope", "name=X"}, 1, "There is no employee with the id nope."},
        {{"delete", "attendance", "nope"}, 1, "There is no attendance with the id nope."},
        {{"add", "employees", "name"}, 2, "expected KEY=VALUE, got 'name'"},
        {{"add", "employees", "=x"}, 2, "expected KEY=VALUE"},
        {{"add", "employees", "colour=red"}, 2, "unknown field 'colour'"},
        {{"add", "employees", "name=X", "salary=abc"}, 1, "Monthly salary: enter a number such as 65,000"},
        {{"add", "employees", "name=X", "salary=1", "joined=2026-02-30"}, 1, "Joining date: enter the date"},
        {{"add", "employees", "name=X", "salary=1", "dept=Kitchen"}, 1, "Department: choose one of"},
        {{"add", "attendance", "employee=ghost"}, 1, "Employee: there is no employee with the id ghost."},
        {{"edit", "employees", id, "name=  "}, 1, "Name is required."},
        {{"settings", "decimals=3"}, 1, "decimals: enter 0 or 2."},
        {{"settings", "colour=red"}, 2, "unknown setting 'colour'"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"list"}, 2, "missing arguments"},
        {{"show", "employees", id, "extra"}, 2, "too many arguments"},
        {{}, 2, "no command given"},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args) << " " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << ::testing::PrintToString(c.args) << " " << r.err;
        // Compared after every command, so a failure names the one that wrote something. The
        // counters are part of it: an add refused for a bad value draws no number, unlike one
        // refused for a missing salary (see RefusedSaveStillConsumesTheDrawnNumber).
        EXPECT_EQ(files(), before) << ::testing::PrintToString(c.args);
    }
}

TEST_F(CliTest, GlobalOptionsAreChecked) {
    // These call cli::run directly, since the fixture's run puts a valid --data and --today in
    // front of every command.
    std::ostringstream out, err;
    EXPECT_EQ(cli::run({"--today", "2026-13-01", "list", "employees"}, out, err), 2);
    EXPECT_EQ(cli::run({"--data"}, out, err), 2);
    EXPECT_EQ(cli::run({"--verbose", "list", "employees"}, out, err), 2);

    // A data folder that is a file cannot be used: a clear refusal, the file untouched.
    const std::string file = dir.file("not-a-folder");
    test::TempDir::write(file, "keep me");
    // New streams, so that err2 holds this run's message alone.
    std::ostringstream out2, err2;
    EXPECT_EQ(cli::run({"--data", file, "add", "employees", "name=X", "salary=1"}, out2, err2), 1);
    EXPECT_NE(err2.str().find("cannot be used"), std::string::npos) << err2.str();
    EXPECT_EQ(test::TempDir::read(file), "keep me");
}

TEST_F(CliTest, RefusedSaveStillConsumesTheDrawnNumber) {
    Result refused = run({"add", "employees", "name=No salary"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Monthly salary is required.\n");
    EXPECT_EQ(run({"list", "employees"}).out, "");
    // The refused add took EMP-0001 although no record was stored, so gaps in the numbers are
    // expected.
    Result added = run({"add", "employees", "name=Paid", "salary=10"});
    EXPECT_NE(added.out.find("\"number\":\"EMP-0002\""), std::string::npos) << added.out;
}

TEST_F(CliTest, LeaveEndDateAndDeleteCascade) {
    const std::string emp = addEmployee("Mehreen");
    Result bad = run({"add", "leaves", "employee=" + emp, "from=2026-03-10", "to=2026-03-09"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "The end date is before the start date.\n");
    // A leave that starts and ends on the same day is accepted; one day earlier, as above, is not.
    ASSERT_EQ(run({"add", "leaves", "employee=" + emp, "from=2026-03-10", "to=2026-03-10"}).status, 0);
    ASSERT_EQ(run({"add", "attendance", "employee=" + emp}).status, 0);
    ASSERT_EQ(run({"add", "advances", "employee=" + emp, "amount=500"}).status, 0);
    // One record in each dependent table hangs on this employee, and deleting the employee must
    // empty them all.
    ASSERT_EQ(run({"delete", "employees", emp}).status, 0);
    for (const char* table : {"employees", "attendance", "leaves", "advances"})
        EXPECT_EQ(run({"list", table}).out, "") << table;
}

TEST_F(CliTest, SettingsAreTrimmedAndKept) {
    // An empty value is a real setting: currency is stored as "" and is not refused or skipped.
    Result r = run({"settings", "business= Holm Traders ", "decimals=2", "currency="});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"business\":\"Holm Traders\",\"decimals\":2,\"currency\":\"\"}\n");
    EXPECT_EQ(run({"settings"}).out, r.out);
    // The stored document is the printed line without its line break.
    EXPECT_EQ(files()["settings.json.json"] + "\n", r.out);
}

} // namespace
} // namespace tallivant::cli
