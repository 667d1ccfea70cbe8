/*
 * Checks the example data that loadSampleData writes: six employees, their attendance from the
 * first of the month to today, one leave request and one advance. Most tests load it through a
 * CheckedInserter, which throws when a record is refused, so sample data that breaks the program's
 * rules fails the test at once. Attendance is written day by day with the employees in the same
 * order, and the index arithmetic below depends on that. What is written follows the clock, so a
 * test that needs another date sets it before loading. The last test loads through the controller
 * instead.
 */
#include "core/controller.h"
#include "staff/attendance.h"
#include "staff/sample_data.h"
#include "staff_fixture.h"
#include "support/temp_dir.h"

namespace tallivant {
namespace {

using namespace staff;
using test::text;
using test::values;

class SampleData : public test::StaffStore {
protected:
    // Runs before each test body, when the store already exists. The store reads the date through
    // this same clock, so moving it here is enough.
    void SetUp() override { clock.setToday(Date{2025, 3, 13}); } // a Thursday
    // Bound to the store of the base class, which is built before this member.
    test::CheckedInserter sample{store};

    // Copies a table into a vector so that the tests can reach records by position.
    std::vector<Record> rows(const char* table) {
        std::vector<Record> out;
        for (const Record& r : store.table(table))
            out.push_back(r);
        return out;
    }
    // Employee k's record of the given day of this month.
    Record dayOf(int k, int day) { return rows("attendance")[static_cast<std::size_t>((day - 1) * 6 + k)]; }
};

TEST_F(SampleData, SixEmployeesInOrder) {
    loadSampleData(sample);
    std::vector<Record> employees = rows("employees");
    ASSERT_EQ(employees.size(), 6u);
    const char* names[] = {"Saleem Durrani", "Mehreen Qazi",  "Tahir Bashir",
                           "Njeri Wambui",   "Tiago Moreira", "Fahad Rasheed"};
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(employees[k].text("name"), names[k]);
        // The numbers come from the store in the order of insertion; a single digit after the
        // zeros is enough for six employees.
        EXPECT_EQ(employees[k].text("number"), "EMP-000" + std::to_string(k + 1));
        EXPECT_EQ(employees[k].text("joined"), "2024-01-13");
        EXPECT_EQ(employees[k].text("status"), "Active");
        EXPECT_EQ(employees[k].get("grace"), Value(std::int64_t{10}));
        EXPECT_EQ(employees[k].get("leaves"), Value(std::int64_t{14}));
    }
    // The whole map is compared, so a missing or an extra field fails as well. The phone is taken
    // from the record itself because its ending is not fixed; the next test covers it.
    EXPECT_EQ(employees[5].values, values({{"name", text("Fahad Rasheed")},
                                           {"dept", text("Drivers")},
                                           {"designation", text("Driver")},
                                           {"phone", employees[5].get("phone")},
                                           {"joined", text("2024-01-13")},
                                           {"salary", std::int64_t{42000}},
                                           {"otrate", std::int64_t{300}},
                                           {"shift", text("07:30")},
                                           {"grace", std::int64_t{10}},
                                           {"leaves", std::int64_t{14}},
                                           {"status", text("Active")},
                                           {"number", text("EMP-0006")}}));
    EXPECT_EQ(employees[2].get("salary"), Value(std::int64_t{70000}));
    EXPECT_EQ(employees[2].text("shift"), "08:00");
}

TEST_F(SampleData, PhoneNumbersRunOnAcrossLoads) {
    loadSampleData(sample);
    // The second load adds six more employees beside the first six; it does not replace them.
    loadSampleData(sample);
    std::vector<Record> employees = rows("employees");
    ASSERT_EQ(employees.size(), 12u);
    const std::string prefix = "+92 300 55500";
    const std::string firstPhone = employees[0].text("phone");
    // True only if the phone begins with the prefix; otherwise the text cut off below would not be
    // the running number.
    ASSERT_EQ(firstPhone.rfind(prefix, 0), 0u);
    // The start is read from the first employee and not assumed. From there each employee must be
    // one higher than the one before: if the first ends in 7, the twelfth ends in 18.
    const long first = std::stol(firstPhone.substr(prefix.size()));
    EXPECT_GE(first, 1);
    for (std::size_t i = 0; i < employees.size(); ++i)
        EXPECT_EQ(employees[i].text("phone"), prefix + std::to_string(first + static_cast<long>(i)));
    // Employee numbers run on as well, from EMP-0006 to EMP-0007 at the start of the second load.
    EXPECT_EQ(employees[11].text("number"), "EMP-0012");
}

TEST_F(SampleData, AttendanceFromTheFirstUpToToday) {
    loadSampleData(sample);
    std::vector<Record> days = rows("attendance");
    // Thirteen days, today and the Sunday included, with a record for each of the six employees.
    ASSERT_EQ(days.size(), 13u * 6);
    std::vector<Record> employees = rows("employees");
    // Position gives both day and employee: record 20 is of day 20 / 6 + 1 = 4 and employee 20 % 6
    // = 2.
    for (std::size_t i = 0; i < days.size(); ++i) {
        EXPECT_EQ(days[i].text("date"), dateText(Date{2025, 3, static_cast<int>(i / 6) + 1}));
        EXPECT_EQ(days[i].text("employee"), employees[i % 6].id);
    }

    struct Case {
        int k, day;
        const char* status;
        const char* in;
        const char* out;
        std::int64_t ot;
        bool late;
    };
    // The expected times depend on the shift. Employee 5 starts at 07:30, so 07:55 is 25 minutes
    // after it and late; employee 2 starts at 08:00, so 08:01 is within the grace.
    const Case cases[] = {
        {0, 10, "Present", "09:01", "18:00", 0, false},
        {2, 13, "Half day", "08:01", "12:00", 0, false},
        {4, 3, "Present", "08:02", "17:00", 0, false},
        {5, 8, "Present", "07:55", "16:30", 0, true},
        {0, 1, "Present", "09:03", "20:00", 2, false}, // r = 7: a long day with overtime
        {5, 11, "Absent", "", "", 0, false},           // r = 0
    };
    for (const Case& c : cases) {
        Record r = dayOf(c.k, c.day);
        std::string what = std::to_string(c.k) + " on " + std::to_string(c.day);
        EXPECT_EQ(r.text("status"), c.status) << what;
        // An absent day is expected to give empty text for both times.
        EXPECT_EQ(r.get("in"), Value(std::string(c.in))) << what;
        EXPECT_EQ(r.get("out"), Value(std::string(c.out))) << what;
        EXPECT_EQ(r.get("ot"), Value(c.ot)) << what;
        EXPECT_EQ(isLate(r, store), c.late) << what;
    }

    // 9 March 2025 is a Sunday.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(dayOf(k, 9).values, values({{"employee", employees[static_cast<std::size_t>(k)].id},
                                              {"date", text("2025-03-09")},
                                              {"status", text("Weekly off")},
                                              {"ot", std::int64_t{0}}}));

    // Late marks are exactly the 25-minute check-ins.
    for (const Record& r : days) {
        // The shift is looked up for each record because employees start at different times.
        const int shift = clockMinutes(store.find("employees", r.text("employee"))->get("shift"));
        // Holds in both directions: a check-in 25 minutes after the start is past the 10 minutes'
        // grace and must be late, and a record with any other time, or none, must not be.
        EXPECT_EQ(isLate(r, store), clockMinutes(r.get("in")) == shift + 25) << r.text("date");
    }
}

TEST_F(SampleData, OneLeaveRequestAndOneAdvance) {
    // Set before loading. Today is the 2nd, yet the leave and the advance fall on the 5th, so
    // sample records can lie after today.
    clock.setToday(Date{2025, 3, 2});
    loadSampleData(sample);
    std::vector<Record> employees = rows("employees");
    std::vector<Record> leaves = rows("leaves");
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].values, values({{"employee", employees[1].id},
                                        {"type", text("Annual")},
                                        {"from", text("2025-03-05")},
                                        {"to", text("2025-03-07")},
                                        {"status", text("Pending")},
                                        {"reason", text("Family wedding")}}));
    std::vector<Record> advances = rows("advances");
    ASSERT_EQ(advances.size(), 1u);
    EXPECT_EQ(advances[0].values, values({{"employee", employees[5].id},
                                          {"date", text("2025-03-05")},
                                          {"amount", std::int64_t{10000}},
                                          {"notes", text("Medical")}}));
}

TEST_F(SampleData, OnTheFirstOfAMonth) {
    clock.setToday(Date{2025, 3, 1}); // a Saturday
    loadSampleData(sample);
    // The first day of the month is also today, so there is a single day of records.
    EXPECT_EQ(store.table("attendance").size(), 6u);

    // A second store on the same clock keeps the March records out of the count. It needs its own
    // inserter, as the fixture's writes to the first store.
    RecordStore sunday(app(), clock);
    clock.setToday(Date{2025, 6, 1}); // a Sunday
    test::CheckedInserter sundaySample(sunday);
    loadSampleData(sundaySample);
    EXPECT_EQ(sunday.table("attendance").size(), 6u);
    for (const Record& r : sunday.table("attendance"))
        EXPECT_EQ(r.text("status"), "Weekly off");
}

TEST_F(SampleData, ThroughTheControllerEveryoneIsAlreadyMarked) {
    // Declared before the controller, so the folder is still there while the controller is
    // destroyed.
    test::TempDir dir;
    AppController::Services services;
    // The controller gets the fixture's clock and so loads for 13 March 2025. Its store is its
    // own, separate from the fixture's.
    services.clock = &clock;
    AppController controller(app(), DocumentFolder("tallivant", dir.path()), services);
    EXPECT_TRUE(controller.store().isEmpty());
    controller.addSampleData();
    EXPECT_FALSE(controller.store().isEmpty());
    // Taken after loading: everyone already has a record for today, so the action below must add
    // none.
    const std::size_t before = controller.store().table("attendance").size();
    app().appActions[0].run(nullptr, controller);
    EXPECT_EQ(controller.store().table("attendance").size(), before);
    EXPECT_TRUE(test::TempDir::exists(dir.file("employees.json.json")));
}

} // namespace
} // namespace tallivant
