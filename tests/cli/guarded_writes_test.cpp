// Every writer a person drives passes the same record check: each case runs through the command
// line's add, the record actions' values and import, and a refusal leaves every document as it was.
#include "cli_fixture.h"

#include <fstream>

namespace tallivant::cli {
namespace {

class GuardedWrites : public CliFixture {
protected:
    std::string emp;
    std::string mehreen;

    void SetUp() override {
        Result added = run({"add", "employees", "name=Saleem Durrani", "salary=65000", "shift=09:00"});
        ASSERT_EQ(added.status, 0) << added.err;
        emp = field(added.out, "id");
        mehreen = field(run({"add", "employees", "name=Mehreen Qazi", "salary=80000"}).out, "id");
    }

    // Import files live in a folder of their own: outside the data folder, whose documents the
    // cases compare, and apart from other tests running at the same time.
    test::TempDir files;
    std::string csv(const std::string& text) {
        const std::string path = files.file("import-" + std::to_string(++m_files) + ".csv");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Runs a command that must be refused with `message` and change no document. A new employee
    // refused by `add` still uses up the number it drew, as a refused save in the window does, so
    // there the counters alone may move.
    void expectRefused(const std::vector<std::string>& args, const std::string& message) {
        const bool drawsNumber = args.size() > 1 && args[0] == "add" && args[1] == "employees";
        auto before = documents();
        Result r = run(args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.err, message + "\n");
        auto after = documents();
        if (drawsNumber) {
            before.erase("counters.json.json");
            after.erase("counters.json.json");
        }
        EXPECT_EQ(after, before) << "a refusal changed a document";
    }

private:
    int m_files = 0;
};

struct Case {
    const char* table;
    std::vector<std::string> values; // KEY=VALUE, besides the employee
    std::string message;
};

// Values no writer may store, with what the person is told.
const std::vector<Case> kRefused = {
    {"employees", {"name=Ali", "salary=-65000"}, "Monthly salary cannot be negative."},
    {"employees", {"name=Ali", "salary=1e15"}, "Monthly salary: enter a number such as 65,000"},
    {"employees", {"name=Ali", "salary=6.5e4"}, "Monthly salary: enter a number such as 65,000"},
    {"employees", {"name=Ali", "salary=12 abc 34"}, "Monthly salary: enter a number such as 65,000"},
    {"employees", {"name=Ali", "salary=65k"}, "Monthly salary: enter a number such as 65,000"},
    {"employees", {"name=Ali", "salary=1000", "otrate=-5"}, "Overtime rate per hour cannot be negative."},
    {"employees", {"name=Ali", "salary=1000", "grace=-1"}, "Late after (minutes) cannot be negative."},
    {"employees", {"name=Ali", "salary=1000", "leaves=-14"}, "Paid leave per year (days) cannot be negative."},
    {"employees",
     {"name=Ali", "salary=1000", "shift=9am"},
     "Shift starts at: enter a 24-hour time such as 09:00 or 18:30."},
    {"employees",
     {"name=Ali", "salary=1000", "shift=25:99"},
     "Shift starts at: enter a 24-hour time such as 09:00 or 18:30."},
    {"employees",
     {"name=Ali", "salary=1000", "shift=1:30 pm"},
     "Shift starts at: enter a 24-hour time such as 09:00 or 18:30."},
    {"employees",
     {"name=Ali", "salary=1000", "shift=09:60"},
     "Shift starts at: enter a 24-hour time such as 09:00 or 18:30."},
    {"employees",
     {"name=\u202eRLO 0,000,999 sR", "salary=1000"},
     "Name: remove the invisible control characters from the text."},
    {"employees", {"name=Ali\x1b[2J", "salary=1000"}, "Name: remove the invisible control characters from the text."},
    {"employees", {"name=Ali", "salary=1000", "status=Gone"}, "Status: choose one of Active, Left."},
    {"employees", {"salary=1000"}, "Name is required."},
    {"attendance", {"date="}, "Date is required."},
    {"attendance", {"in=9am"}, "Check-in time: enter a 24-hour time such as 09:00 or 18:30."},
    {"attendance", {"out=24:00"}, "Check-out time: enter a 24-hour time such as 09:00 or 18:30."},
    {"attendance", {"ot=-2"}, "Overtime hours cannot be negative."},
    {"advances", {"amount=-500"}, "Amount cannot be negative."},
    {"advances", {"amount=500", "date="}, "Date is required."},
};

TEST_F(GuardedWrites, AddRefusesWhatNoWriterMayStore) {
    for (const Case& c : kRefused) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"add", c.table};
        if (std::string(c.table) != "employees") {
            args.push_back("employee=" + emp);
            if (std::string(c.table) == "advances" && c.values.size() == 1) args.push_back("date=2026-03-09");
        }
        args.insert(args.end(), c.values.begin(), c.values.end());
        expectRefused(args, c.message);
    }
}

TEST_F(GuardedWrites, RecordActionValuesPassTheSameCheck) {
    for (const Case& c : kRefused) {
        if (std::string(c.table) == "employees") continue;
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {std::string(c.table) == "advances" ? "give-advance" : "mark-attendance", emp};
        args.insert(args.end(), c.values.begin(), c.values.end());
        expectRefused(args, c.message);
    }
    // The same values pass once they are right.
    EXPECT_EQ(run({"give-advance", emp, "amount=500"}).status, 0);
    EXPECT_EQ(run({"mark-attendance", emp, "in=9.05", "out=18:30", "ot=1"}).status, 0);
}

TEST_F(GuardedWrites, EditRefusesAndKeepsTheStoredRecord) {
    expectRefused({"edit", "employees", emp, "salary=-1"}, "Monthly salary cannot be negative.");
    expectRefused({"edit", "employees", emp, "shift=25:00"},
                  "Shift starts at: enter a 24-hour time such as 09:00 or 18:30.");
}

TEST_F(GuardedWrites, ChoicesAreStoredAsTheirOptionsWhateverTheCase) {
    Result added = run({"add", "employees", "name=Ali", "salary=1000", "status=  active ", "dept=SALES"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_NE(added.out.find("\"dept\":\"Sales\""), std::string::npos) << added.out;
    EXPECT_NE(added.out.find("\"status\":\"Active\""), std::string::npos) << added.out;
    // Currency text around a number stays allowed.
    for (const char* salary : {"Rs 65,000", "PKR 65000", "65,000/-", "65,000 PKR", "Rs. 65,000"}) {
        Result r = run({"add", "employees", "name=Ali", std::string("salary=") + salary});
        EXPECT_EQ(r.status, 0) << salary << ": " << r.err;
        EXPECT_NE(r.out.find("\"salary\":65000"), std::string::npos) << salary << ": " << r.out;
    }
}

TEST_F(GuardedWrites, OneAttendanceRecordPerEmployeeAndDay) {
    ASSERT_EQ(run({"add", "attendance", "employee=" + emp, "date=2025-03-05"}).status, 0);
    const std::string refusal = "Saleem Durrani is already marked for 05 Mar 2025. Open that day to change it.";
    expectRefused({"add", "attendance", "employee=" + emp, "date=2025-03-05", "status=Absent"}, refusal);
    // Another employee, or another day, is a record of its own.
    EXPECT_EQ(run({"add", "attendance", "employee=" + mehreen, "date=2025-03-05"}).status, 0);
    Result other = run({"add", "attendance", "employee=" + emp, "date=2025-03-06"});
    ASSERT_EQ(other.status, 0);
    // Moving a record onto a day already marked is refused too; editing the record itself is not.
    expectRefused({"edit", "attendance", field(other.out, "id"), "date=2025-03-05"}, refusal);
    EXPECT_EQ(run({"edit", "attendance", field(other.out, "id"), "status=Absent"}).status, 0);

    // An attendance file imported twice would pay the days twice.
    const std::string file =
        csv("Employee,Date,Status\nSaleem Durrani,2025-03-10,Present\nSaleem Durrani,2025-03-11,Present\n");
    Result first = run({"import", "attendance", file});
    EXPECT_EQ(first.out, "Imported 2 attendance records.\n");
    Result second = run({"import", "attendance", file});
    EXPECT_EQ(
        second.out,
        "Imported 0 attendance records. 2 rows were skipped: Saleem Durrani is already marked for 10 Mar 2025. Open "
        "that day to change it (1), Saleem Durrani is already marked for 11 Mar 2025. Open that day to change "
        "it (1).\n");
}

TEST_F(GuardedWrites, ImportSkipsRefusedRowsAndSaysWhy) {
    const std::string file = csv("Name,Monthly salary,Status,Shift starts at,Phone\n"
                                 ",5000,Active,09:00,\n"
                                 "Asha,-300,Active,09:00,\n"
                                 "   ,6000,Active,09:00,\n"
                                 "Bilal,\"7,000\",  active ,9.30,'+92 300 1234567\n"
                                 "Chen,7000,On leave,08:00,\n"
                                 "Dara,7000,Active,9am,\n"
                                 "Esha,Rs.(300),Active,09:00,\n");
    const auto before = documents();
    Result r = run({"import", "employees", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Imported 2 employees. 5 rows were skipped: Name is required (2), Monthly salary cannot be "
                     "negative (2), Shift starts at: enter a 24-hour time such as 09:00 or 18:30 (1). Rows with a "
                     "value that is none of its field's choices, kept as written: 1.\n");
    auto stored = lines(run({"list", "employees"}).out);
    ASSERT_EQ(stored.size(), 4u);
    // The choice is stored as its option, and the export's formula guard is taken off again.
    EXPECT_NE(stored[2].find("\"name\":\"Bilal\""), std::string::npos) << stored[2];
    EXPECT_NE(stored[2].find("\"status\":\"Active\""), std::string::npos) << stored[2];
    EXPECT_NE(stored[2].find("\"phone\":\"+92 300 1234567\""), std::string::npos) << stored[2];
    EXPECT_NE(stored[3].find("\"status\":\"On leave\""), std::string::npos) << stored[3];
    // No number was used up by a skipped row.
    EXPECT_NE(stored[3].find("\"number\":\"EMP-0004\""), std::string::npos) << stored[3];

    // A file of refused rows alone imports nothing and writes nothing.
    const auto afterFirst = documents();
    Result none = run({"import", "employees", csv("Name,Monthly salary\nAsha,-1\n")});
    EXPECT_EQ(none.out, "Imported 0 employees. 1 row was skipped: Monthly salary cannot be negative (1).\n");
    EXPECT_EQ(documents(), afterFirst);
    (void)before;
}

TEST_F(GuardedWrites, ImportNeverApprovesLeave) {
    const std::string file = csv("Employee,Leave type,From,To,Status\n"
                                 "Saleem Durrani,Annual,2026-03-02,2026-03-04,Approved\n"
                                 "Saleem Durrani,Sick,2026-03-05,2026-03-05,pending\n");
    Result r = run({"import", "leaves", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Imported 2 leave requests. Leave requests marked Approved in the file: 1. They were stored as "
                     "Pending; approve them to write their days into attendance.\n");
    for (const std::string& line : lines(run({"list", "leaves"}).out))
        EXPECT_NE(line.find("\"status\":\"Pending\""), std::string::npos) << line;
    EXPECT_TRUE(lines(run({"list", "attendance"}).out).empty());
}

TEST_F(GuardedWrites, AnUnclosedQuoteRefusesTheFile) {
    expectRefused({"import", "employees", csv("Name,Monthly salary\nAli,\"65000\nBilal,12\nChen,13\n")},
                  "A quoted value is not closed (from line 2).");
}

TEST_F(GuardedWrites, SampleDataRefusesAFolderWithRecordsUnlessAsked) {
    expectRefused({"sample"}, "This data folder already holds records. Run \"sample --add\" to add the sample "
                              "employees to them anyway.");
    Result added = run({"sample", "--add"});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(lines(run({"list", "employees"}).out).size(), 8u);
}

// An approved leave that is cancelled or deleted leaves its days in attendance unless asked to take
// them: the command line says which days stay, and --leave-days=remove takes them with the change.
TEST_F(GuardedWrites, ACancelledLeaveNamesTheDaysItLeavesBehind) {
    const std::string leave =
        field(run({"add", "leaves", "employee=" + emp, "from=2026-03-12", "to=2026-03-14"}).out, "id");
    ASSERT_EQ(run({"approve", leave}).status, 0);
    auto leaveDays = [&] {
        int n = 0;
        for (const std::string& line : lines(run({"list", "attendance"}).out))
            n += line.find("\"status\":\"Leave\"") != std::string::npos;
        return n;
    };
    ASSERT_EQ(leaveDays(), 3);
    // A day changed by hand since is no longer a leave day and is never taken.
    const std::string worked = field(lines(run({"list", "attendance"}).out)[1], "id");
    ASSERT_EQ(run({"edit", "attendance", worked, "status=Present"}).status, 0);

    Result kept = run({"edit", "leaves", leave, "status=Rejected"});
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.err, "The 2 leave days this request wrote stay in attendance: 12 Mar 2026, 14 Mar 2026. Give "
                        "--leave-days=remove to remove them with the change.\n");
    EXPECT_EQ(leaveDays(), 2);

    ASSERT_EQ(run({"edit", "leaves", leave, "status=Approved"}).status, 0);
    Result removed = run({"delete", "leaves", leave, "--leave-days=remove"});
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.err, "");
    EXPECT_EQ(leaveDays(), 0);
    EXPECT_EQ(lines(run({"list", "attendance"}).out).size(), 1u); // the worked day stays
}

} // namespace
} // namespace tallivant::cli
