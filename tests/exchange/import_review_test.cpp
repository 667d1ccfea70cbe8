/*
 * Checks the review step of an import: what the user is shown before saving, and that saving then
 * does the same. A sheet of normalised keys and text rows is matched to a table's fields by
 * defaultChoices, adjusted with setColumnField, shown by previewImport and stored by importRows,
 * with the same choices object passed to both. The tests run on a real AppController over the
 * staff tables, because finding duplicates and resolving employee names depend on the records
 * already stored.
 */
#include "core/controller.h"
#include "exchange/import_rows.h"
#include "import_tables.h"
#include "staff/app.h"
#include "support/records.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace tallivant {
namespace {

using test::TempDir;
using test::values;

// The controller is declared last so that it is destroyed first: its services hold a pointer to
// the clock, and its documents live in the temporary folder. The clock's day, 14 March 2025, is
// also the date that a new employee's joined field falls back to.
class ImportReview : public ::testing::Test {
protected:
    TempDir dir;
    FixedDayClock clock{Date{2025, 3, 14}};
    std::unique_ptr<AppController> c;

    void SetUp() override {
        AppController::Services services;
        services.clock = &clock;
        c = std::make_unique<AppController>(staff::app(), DocumentFolder("tallivant", dir.path()), services);
        c->start();
    }

    const TableDef& table(const std::string& key) const { return tableByKey(c->definition(), key); }

    // Stores through a change that is begun and committed, and returns the record as put gave it
    // back. Inside this method the name table means the string parameter, not the method above.
    Record put(const std::string& table, const std::string& id, RecordMap values) {
        AppController::Change change = c->begin();
        Record record = change.put(Record{table, id, std::move(values)});
        change.commit();
        return record;
    }

    // The problems as "row field kind cell" lines, easy to compare as a whole.
    static std::vector<std::string> lines(const ImportPreview& preview) {
        // Row numbers count data rows from 1, without the header. The kind is printed as its enum
        // number, so reordering that enum changes the expected lines. A problem that belongs to no
        // single field has an empty name, which shows as two blanks, as in "3  5 ".
        std::vector<std::string> out;
        for (const ImportProblem& p : preview.problems)
            out.push_back(std::to_string(p.row) + " " + p.field + " " + std::to_string(static_cast<int>(p.kind)) + " " +
                          p.cell);
        return out;
    }

    std::size_t fieldIndex(const std::string& table, const std::string& key) const {
        // The parameter hides the method of the same name, hence this->. An unknown key throws, so
        // a mistyped field name fails the test instead of picking a wrong column.
        const auto& fields = this->table(table).fields;
        for (std::size_t f = 0; f < fields.size(); ++f)
            if (fields[f].key == key) return f;
        throw std::logic_error("no field " + key);
    }
};

// The bakery's sheet: half of its headers match no field's name.
ImportTable bakerySheet() {
    // Each row stands for one outcome: the first is sound, the second has a date that does not
    // exist and a word for a salary, the third an unknown department and a negative salary, the
    // fourth no name.
    return test::importTable({"fullname", "jobtitle", "mobile", "datejoined", "monthlypay", "department"},
                             {
                                 {"Amna Riaz", "Baker", "0300 1234567", "01/02/2024", "45,000", "Production"},
                                 {"Bilal Shah", "Cashier", "", "31/02/2024", "twelve", "Sales"},
                                 {"Chen Li", "Driver", "", "", "-5", "Bakery"},
                                 {"", "Helper", "", "", "20000", ""},
                             });
}

TEST_F(ImportReview, ChangedMatchingShowsTheRowsAsTheImportStoresThem) {
    const ImportTable rows = bakerySheet();
    ImportChoices choices = defaultChoices(table("employees"), rows);
    // Automatically only Department matches; Name and salary are required, so every row goes.
    ImportPreview preview = previewImport(*c, table("employees"), rows, choices, 10);
    EXPECT_EQ(preview.toImport, 0u);
    EXPECT_EQ(preview.rows.size(), 4u);
    EXPECT_TRUE(std::all_of(preview.rows.begin(), preview.rows.end(), [](const PreviewRow& r) { return r.skipped; }));

    const std::pair<std::size_t, const char*> picks[] = {
        {0, "name"}, {1, "designation"}, {2, "phone"}, {3, "joined"}, {4, "salary"}};
    // The columns are the sheet's, counted from 0; department, column 5, is already matched and is
    // left alone.
    for (const auto& [column, field] : picks)
        setColumnField(choices.mapping, column, fieldIndex("employees", field));
    // The limit of 2 cuts the rows that are kept, not the checking: problems of rows 3 and 4 are
    // still listed. Rows 1 and 2 are imported because a bad date or number falls back to a
    // default, while a refused check or a missing name drops the row.
    preview = previewImport(*c, table("employees"), rows, choices, 2);
    EXPECT_EQ(lines(preview), (std::vector<std::string>{
                                  "2 joined 2 31/02/2024", // left at today
                                  "2 salary 1 twelve",     // stored as 0
                                  "3 dept 4 Bakery",       // kept as written
                                  "3  5 ",                 // the check refuses a negative salary
                                  "4 name 0 ",             // no name: skipped
                              }));
    EXPECT_EQ(preview.toImport, 2u);
    ASSERT_EQ(preview.rows.size(), 2u); // only as many rows as asked for are kept
    EXPECT_EQ(preview.rows[1].record.text("joined"), "2025-03-14");
    EXPECT_EQ(preview.rows[1].record.get("salary"), Value(0.0));
    EXPECT_EQ(preview.problems[1].problem, "Not a number: stored as 0.");

    // Saving goes the same way: the rows the preview kept are stored with the same values.
    const ImportResult result = importRows(*c, table("employees"), rows, choices);
    // Stops the test here when the count is wrong, since the loop below indexes the first two
    // records.
    ASSERT_EQ(result.created, 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        RecordMap stored = result.records[i].values;
        // The stored record has been given a number that the preview does not show, so it is taken
        // out before comparing.
        stored.erase("number");
        EXPECT_EQ(stored, preview.rows[i].record.values) << i;
    }
    EXPECT_EQ(result.records[0].text("phone"), "0300 1234567");
    // Dates are read day first: 01/02/2024 is 1 February.
    EXPECT_EQ(result.records[0].text("joined"), "2024-02-01");
    EXPECT_EQ(result.records[0].get("salary"), Value(45000.0));

    // "Don't import" for a column leaves its field at the default.
    setColumnField(choices.mapping, 3, std::nullopt);
    // The mapping is indexed by field and holds the column that feeds it; fieldOfColumn looks the
    // other way round.
    EXPECT_FALSE(choices.mapping[fieldIndex("employees", "joined")]);
    EXPECT_EQ(fieldOfColumn(choices.mapping, 4), fieldIndex("employees", "salary"));
    // Picking a field that another column fed takes it from that column.
    setColumnField(choices.mapping, 1, fieldIndex("employees", "name"));
    EXPECT_FALSE(fieldOfColumn(choices.mapping, 0));
    EXPECT_EQ(fieldOfColumn(choices.mapping, 1), fieldIndex("employees", "name"));
}

// An employee is matched by name, ignoring case and outer blanks. Phone or ID number tells two
// people of the same name apart, but only if both the row and the record have one: Bilal has no
// stored phone, so a row with a phone still matches e2. Punctuation in these numbers is ignored,
// so 352021 equals 35202-1. Attendance needs the same employee and date; a leave needs the same
// employee, type and both dates.
TEST_F(ImportReview, RowsAlreadyInTheRecordsAreFound) {
    put("employees", "e1", values({{"name", "Amna Riaz"}, {"salary", 1.0}, {"phone", "0300-1234567"}}));
    put("employees", "e2", values({{"name", "Bilal Shah"}, {"salary", 1.0}}));
    put("employees", "e3", values({{"name", "Chen Li"}, {"salary", 1.0}, {"idno", "35202-1"}}));
    put("attendance", "a1", values({{"employee", "e1"}, {"date", "2025-03-03"}}));
    put("leaves", "l1", values({{"employee", "e1"}, {"type", "Sick"}, {"from", "2025-03-03"}, {"to", "2025-03-04"}}));

    struct Case {
        const char* table;
        std::vector<std::string> keys;
        std::vector<std::string> row;
        const char* duplicateOf; // empty: a new record
    };
    const Case cases[] = {
        {"employees", {"name", "salary", "phone"}, {"AMNA riaz ", "5", ""}, "e1"}, // case, spaces
        {"employees", {"name", "salary", "phone"}, {"Amna Riaz", "5", "0300 1234567"}, "e1"},
        {"employees", {"name", "salary", "phone"}, {"Amna Riaz", "5", "0311 7654321"}, ""},    // another Amna
        {"employees", {"name", "salary", "phone"}, {"Bilal Shah", "5", "0311 7654321"}, "e2"}, // only one has one
        {"employees", {"name", "salary", "idno"}, {"Chen Li", "5", "35202-2"}, ""},
        {"employees", {"name", "salary", "idno"}, {"Chen Li", "5", "352021"}, "e3"},
        {"employees", {"name", "salary"}, {"Dina", "5"}, ""},
        {"attendance", {"employee", "date"}, {"amna riaz", "03/03/2025"}, "a1"},
        {"attendance", {"employee", "date"}, {"Amna Riaz", "04/03/2025"}, ""},
        {"attendance", {"employee", "date"}, {"Bilal Shah", "03/03/2025"}, ""},
        {"leaves", {"employee", "leavetype", "from", "to"}, {"Amna Riaz", "Sick", "2025-03-03", "2025-03-04"}, "l1"},
        {"leaves", {"employee", "leavetype", "from", "to"}, {"Amna Riaz", "Annual", "2025-03-03", "2025-03-04"}, ""},
        {"leaves", {"employee", "leavetype", "from", "to"}, {"Amna Riaz", "Sick", "2025-03-03", "2025-03-05"}, ""},
        {"advances", {"employee", "date", "amount"}, {"Amna Riaz", "2025-03-03", "500"}, ""},
    };
    for (const Case& k : cases) {
        const ImportTable rows = test::importTable(k.keys, {k.row});
        const ImportPreview preview = previewImport(*c, table(k.table), rows, defaultChoices(table(k.table), rows), 1);
        // The id of the stored record that the row repeats, so a match with the wrong record fails
        // too, not just a missed one.
        const std::string found = preview.duplicates.empty() ? "" : preview.duplicates[0].id;
        EXPECT_EQ(found, k.duplicateOf) << k.table << " " << k.row[0] << " " << k.row[1] << " " << k.row[2];
        EXPECT_EQ(preview.rows[0].duplicate, !found.empty());
    }
}

TEST_F(ImportReview, ImportingTheSameFileTwiceAddsNothingUnlessDuplicatesAreKept) {
    const ImportTable rows = test::importTable({"name", "monthlysalary", "phone"}, {
                                                                                       {"Amna", "100", "0300 1"},
                                                                                       {"Bilal", "200", ""},
                                                                                   });
    // The three-argument importRows used below must act like the default choices, which skip
    // duplicates: the second run stores nothing and its message counts the skipped rows.
    const TableDef& employees = table("employees");
    EXPECT_EQ(importMessage(*c, employees, importRows(*c, employees, rows)), "Imported 2 employees.");
    const ImportPreview again = previewImport(*c, employees, rows, defaultChoices(employees, rows), 5);
    EXPECT_EQ(again.duplicates.size(), 2u);
    EXPECT_EQ(again.toImport, 0u);
    EXPECT_EQ(importMessage(*c, employees, importRows(*c, employees, rows)),
              "Imported 0 employees. 2 rows already in your records were skipped.");
    EXPECT_EQ(c->store().table("employees").size(), 2u);

    ImportChoices keep = defaultChoices(employees, rows);
    // With skipping off, both rows are stored again as new records beside the old ones, which is
    // why the table ends with 2 + 2 = 4 employees.
    keep.skipDuplicates = false;
    EXPECT_EQ(previewImport(*c, employees, rows, keep, 5).toImport, 2u);
    EXPECT_EQ(importMessage(*c, employees, importRows(*c, employees, rows, keep)), "Imported 2 employees.");
    EXPECT_EQ(c->store().table("employees").size(), 4u);
}

} // namespace
} // namespace tallivant
