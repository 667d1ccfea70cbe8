/*
 * Drives the staff commands through the command line and checks exit status, printed text and the
 * records left behind. Tests usually add or load data with one run, take an id from its output,
 * pass it to later runs and list the tables to see the effect. State passes between runs through
 * the data folder, so the order of the runs within a test matters. Status 1 is expected when a
 * value or record is refused, and 2 when the command itself is malformed. One test also loads the
 * folder through the controller directly, to compare its export with the tool's.
 */
#include "cli_fixture.h"
#include "core/controller.h"
#include "exchange/csv_export.h"
#include "staff/app.h"

namespace tallivant::cli {
namespace {

class StaffCommandsTest : public CliFixture {
protected:
    // Holds backups, CSV files and PDFs apart from the data folder, so they do not mix with the
    // documents under test.
    test::TempDir elsewhere;
};

TEST_F(StaffCommandsTest, SampleCompanyThenEveryoneIsAlreadyMarked) {
    ASSERT_EQ(run({"sample"}).status, 0);
    EXPECT_EQ(lines(run({"list", "employees"}).out).size(), 6u);
    EXPECT_EQ(lines(run({"list", "attendance"}).out).size(), 60u); // 10 days × 6 employees
    EXPECT_EQ(lines(run({"list", "leaves"}).out).size(), 1u);
    EXPECT_EQ(lines(run({"list", "advances"}).out).size(), 1u);
    // The sample already has attendance for the default day, 2026-03-10, so nobody is left to
    // mark. The next run passes 2026-03-11, a day without records, and all 6 are marked.
    Result marked = run({"mark-everyone-present"});
    EXPECT_EQ(marked.status, 0);
    EXPECT_EQ(marked.out, "0 employees marked present. Change anyone who is absent or late.\n");
    Result next = run({"mark-everyone-present"}, "2026-03-11");
    EXPECT_EQ(next.out, "6 employees marked present. Change anyone who is absent or late.\n");
}

TEST_F(StaffCommandsTest, ActionsTakeTheirValuesFromTheCommandLine) {
    Result added = run({"add", "employees", "name=Tahir", "salary=30000", "shift=08:00"});
    const std::string emp = field(added.out, "id");

    Result marked = run({"mark-attendance", emp, "in=08:25", "ot=1.5"});
    ASSERT_EQ(marked.status, 0) << marked.err;
    auto attendance = lines(run({"list", "attendance"}).out);
    ASSERT_EQ(attendance.size(), 1u);
    // The match covers neighbouring fields as one string, so it fixes their order as well as their
    // values. Date, status and paid leave were not given on the command line; they are filled in
    // as today, Present and Paid.
    EXPECT_NE(attendance[0].find("\"employee\":\"" + emp +
                                 "\",\"date\":\"2026-03-10\",\"status\":\"Present\","
                                 "\"in\":\"08:25\",\"out\":\"\",\"ot\":1.5,\"paidleave\":\"Paid\""),
              std::string::npos)
        << attendance[0];
    // Marking again edits today's record instead of adding a second one.
    ASSERT_EQ(run({"mark-attendance", emp, "status=Absent"}).status, 0);
    attendance = lines(run({"list", "attendance"}).out);
    ASSERT_EQ(attendance.size(), 1u);
    // Only the status was given this time, so the arrival time from the first marking must survive
    // the edit.
    EXPECT_NE(attendance[0].find("\"status\":\"Absent\",\"in\":\"08:25\""), std::string::npos) << attendance[0];

    // An amount may be typed with a currency prefix and thousands separators: "Rs 2,500" is stored
    // as 2500.0.
    ASSERT_EQ(run({"give-advance", emp, "amount=Rs 2,500", "notes=Rent"}).status, 0);
    auto advances = lines(run({"list", "advances"}).out);
    ASSERT_EQ(advances.size(), 1u);
    EXPECT_NE(advances[0].find("\"date\":\"2026-03-10\",\"amount\":2500.0,\"notes\":\"Rent\""), std::string::npos)
        << advances[0];

    Result badValue = run({"give-advance", emp, "amount=lots"});
    EXPECT_EQ(badValue.status, 1);
    // The count is still 1, so the refused amount left no partial record.
    EXPECT_EQ(lines(run({"list", "advances"}).out).size(), 1u);

    // Once an employee's status is Left, the advance form no longer accepts them, even by a valid
    // id.
    ASSERT_EQ(run({"edit", "employees", emp, "status=Left"}).status, 0);
    Result refused = run({"give-advance", emp, "amount=100"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("is not offered"), std::string::npos) << refused.err;
}

// Every command that takes a record id takes the number people see on the record as well.
TEST_F(StaffCommandsTest, CommandsTakeTheRecordNumberForTheId) {
    ASSERT_EQ(run({"sample"}).status, 0);
    const std::string first = lines(run({"list", "employees"}).out)[0];
    const std::string id = field(first, "id");
    // Ties the number to the id taken from the same record. The rest of the test relies on both
    // naming one employee.
    ASSERT_EQ(field(first, "number"), "EMP-0001");

    Result shown = run({"show", "employees", "EMP-0001"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(field(shown.out, "id"), id);
    EXPECT_EQ(run({"mark-attendance", "EMP-0001", "status=Absent"}, "2026-03-11").status, 0);
    EXPECT_EQ(run({"give-advance", "EMP-0001", "amount=100"}).status, 0);
    EXPECT_EQ(run({"edit", "employees", "EMP-0001", "phone=0300 1"}).status, 0);
    // Looks the record up by id after an edit made by number, which shows that both reach the same
    // record.
    EXPECT_NE(run({"show", "employees", id}).out.find("0300 1"), std::string::npos);
    Result payslip = run({"payslip", "EMP-0001", "this", "--pdf", elsewhere.file("slip.pdf")});
    EXPECT_EQ(payslip.status, 0) << payslip.err;

    Result missing = run({"show", "employees", "EMP-0099"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "There is no employee with the id EMP-0099.\n");
}

TEST_F(StaffCommandsTest, ApproveWritesLeaveDaysOnceAndRejectTouchesNothing) {
    const std::string emp = field(run({"add", "employees", "name=Njeri", "salary=1"}).out, "id");
    // One day inside the coming leave already has a record. The leave runs from 3 to 5 March, so
    // approval adds only the 3rd and the 5th: 1 + 2 = 3 records. New ones are listed after the
    // old, hence indexes 1 and 2 below.
    ASSERT_EQ(run({"add", "attendance", "employee=" + emp, "date=2026-03-04"}).status, 0);
    const std::string leave =
        field(run({"add", "leaves", "employee=" + emp, "type=Sick", "from=2026-03-03", "to=2026-03-05"}).out, "id");
    ASSERT_EQ(run({"approve", leave}).status, 0);
    auto attendance = lines(run({"list", "attendance"}).out);
    ASSERT_EQ(attendance.size(), 3u);
    EXPECT_NE(attendance[1].find("\"date\":\"2026-03-03\",\"status\":\"Leave\",\"paidleave\":\"Paid\""),
              std::string::npos)
        << attendance[1];
    EXPECT_NE(attendance[2].find("\"date\":\"2026-03-05\""), std::string::npos) << attendance[2];
    Result again = run({"approve", leave});
    EXPECT_EQ(again.status, 1);

    const std::string other =
        field(run({"add", "leaves", "employee=" + emp, "from=2026-03-20", "to=2026-03-21"}).out, "id");
    ASSERT_EQ(run({"reject", other}).status, 0);
    // Still 3: neither the refused second approval nor the rejected two-day leave added any
    // attendance.
    EXPECT_EQ(lines(run({"list", "attendance"}).out).size(), 3u);
    EXPECT_NE(run({"show", "leaves", other}).out.find("\"badge\":\"Rejected\""), std::string::npos);
}

TEST_F(StaffCommandsTest, BackupRestoreRoundTripAndRefusals) {
    ASSERT_EQ(run({"sample"}).status, 0);
    ASSERT_EQ(run({"settings", "business=Holm Traders", "decimals=2"}).status, 0);
    const std::string backup = elsewhere.file("backup.json");
    ASSERT_EQ(run({"backup", backup}).status, 0);
    // Taken right after the backup with no change in between, so it is the exact state that a
    // restore must bring back.
    const auto saved = documents();

    // Change everything, then restore: the documents come back byte for byte.
    const std::string emp = field(lines(run({"list", "employees"}).out)[0], "id");
    ASSERT_EQ(run({"delete", "employees", emp}).status, 0);
    ASSERT_EQ(run({"settings", "business=Other"}).status, 0);
    Result restored = run({"restore", backup});
    ASSERT_EQ(restored.status, 0) << restored.err;
    const std::string said = "Backup restored. The data it replaced was kept in ";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    ASSERT_EQ(restored.out.rfind(said + dir.file("restore-undo/"), 0), 0u) << restored.out;
    // The message ends with a full stop and a newline after the path. The extraction below drops
    // those 2 characters, so "x.json.\n" gives "x.json"; a change to the wording must keep the two
    // in step.
    ASSERT_TRUE(restored.out.ends_with(".json.\n")) << restored.out;
    // What was replaced can itself be restored: it holds the state just before.
    const std::string kept = restored.out.substr(said.size(), restored.out.size() - said.size() - 2);
    EXPECT_NE(test::TempDir::read(kept).find("\"business\":\"Other\""), std::string::npos);
    EXPECT_EQ(documents(), saved);

    const std::string foreign = elsewhere.file("foreign.json");
    test::TempDir::write(foreign, R"({"format":"quorbel-other-backup","version":1,"tables":{}})");
    const std::string broken = elsewhere.file("broken.json");
    // Carries the right format name but also a byte that is not valid UTF-8, so it must be refused
    // for its content. Its message is left empty in the list below, so only the status and the
    // untouched documents are checked.
    test::TempDir::write(broken, std::string("{\"format\":\"quorbel-tallivant-backup\",\"x\":\"\xff\"}"));
    for (const auto& [file, message] : std::vector<std::pair<std::string, std::string>>{
             {foreign, "This is not a Tallivant backup file.\n"}, {broken, ""}, {elsewhere.file("missing.json"), ""}}) {
        Result r = run({"restore", file});
        EXPECT_EQ(r.status, 1) << file;
        if (!message.empty()) {
            EXPECT_EQ(r.err, message);
        }
        EXPECT_EQ(documents(), saved) << file;
    }
}

TEST_F(StaffCommandsTest, ReportsAndExportsGoToCsvFiles) {
    ASSERT_EQ(run({"sample"}).status, 0);
    const std::string csv = elsewhere.file("payroll.csv");
    ASSERT_EQ(run({"report", "payroll-last-month", "--csv", csv}).status, 0);
    const std::string text = test::TempDir::read(csv);
    // The file must open with the UTF-8 byte order mark and then the header. The literal is split
    // after the mark because a hex escape takes in every hex digit that follows, and the C of
    // "Code" is one.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF"
                         "Code,Employee,Department,Monthly salary,Paid days,Overtime hours,Salary earned,"
                         "Overtime pay,Advance,Net pay\n",
                         0),
              0u)
        << text;
    // The leading newline pins the match to the start of a row. The commas show that the employee
    // and department cells are blank in the total row.
    EXPECT_NE(text.find("\nTotal,,,"), std::string::npos);

    Result printed = run({"report", "leave-balances"});
    EXPECT_EQ(lines(printed.out)[0], "Employee        Allowed  Taken  Remaining");
    EXPECT_EQ(run({"report", "no-such-report"}).status, 2);

    const std::string exported = elsewhere.file("attendance.csv");
    ASSERT_EQ(run({"export", "attendance", "--csv", exported}).status, 0);
    // One header line plus the 60 attendance records of the sample.
    EXPECT_EQ(lines(test::TempDir::read(exported)).size(), 61u);
    EXPECT_EQ(run({"export", "attendance", "--csv"}).status, 2);
}

// The tool loads only the tables a reading command needs; an export with figures (leave taken,
// advances) needs the tables they are computed from, so it must match a full load.
TEST_F(StaffCommandsTest, AnExportWithFiguresMatchesAFullLoad) {
    ASSERT_EQ(run({"sample"}).status, 0);
    // Declared before the controller, which is given a pointer to it, so the clock is destroyed
    // after the controller.
    FixedDayClock day{Date{2026, 3, 10}}; // the day run() gives the tool
    AppController::Services services;
    services.clock = &day;
    AppController full(staff::app(), DocumentFolder(staff::app().id, dir.path()), services);
    full.startReadOnly();
    for (const char* table : {"employees", "attendance", "leaves", "advances"}) {
        Result r = run({"export", table});
        ASSERT_EQ(r.status, 0) << table;
        // The tool's output is compared with an export from a store loaded by the controller. A
        // table the tool failed to load would show up here as a wrong figure, not as an error.
        EXPECT_EQ(r.out, exportTableCsv(tableByKey(staff::app(), table), full.store())) << table;
    }
}

TEST_F(StaffCommandsTest, EmptyReportsSayThereIsNothingToShow) {
    for (const char* slug : {"payroll-this-month", "payroll-last-month", "attendance-summary-this-month",
                             "late-arrivals-this-month", "leave-balances"}) {
        // No sample is loaded, so there are no employees to report on. That counts as success:
        // status 0 and a sentence in place of a bare header.
        Result r = run({"report", slug});
        EXPECT_EQ(r.status, 0) << slug;
        EXPECT_EQ(r.out, "Nothing to show yet.\n") << slug;
    }
}

} // namespace
} // namespace tallivant::cli
