/*
 * Drives the preview, import and undo-import commands end to end and holds their printed text,
 * exit status and saved records to exact expectations. A test writes a small table file into a
 * temporary folder, passes its path to a command, then reads the result back from the output, from
 * "list", or from a snapshot of the documents. Preview comes in two forms: with a file alone it
 * prints the parsed cells, and with a table name as well it prints what an import would make of
 * each row. Steps within a test build on the records stored by the earlier ones, so their order
 * matters.
 */
#include "cli_fixture.h"
#include "core/json.h"

namespace tallivant::cli {
namespace {

// GoogleTest builds a new fixture object for each test, so files written by one test are not seen
// by the next.
class ImportCommands : public CliFixture {
protected:
    test::TempDir inputs; // apart from the data folder, whose documents the tests compare

    // Returns the full path, ready to be a command argument. The ending given in the name matters,
    // because the importer's answer depends on it.
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = inputs.file(name);
        test::TempDir::write(path, bytes);
        return path;
    }
};

TEST_F(ImportCommands, PreviewPrintsTheImportTable) {
    // Semicolons separate the cells here, so the quoted "Khan; Ali" has to stay one cell. The
    // empty third heading becomes column3, the blank line gives no row, and the spaces around the
    // quoted Sara are dropped. The amount 1.500,50 stays text, since this form of preview converts
    // nothing.
    const std::string file = write("staff.csv", "Name;Monthly salary;\n\"Khan; Ali\";\"1.500,50\";x\n\n \"Sara\" ;;\n");
    Result r = run({"preview", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"keys\":[\"name\",\"monthlysalary\",\"column3\"],\"rows\":["
                     "{\"name\":\"Khan; Ali\",\"monthlysalary\":\"1.500,50\",\"column3\":\"x\"},"
                     "{\"name\":\"Sara\",\"monthlysalary\":\"\",\"column3\":\"\"}]}\n");
}

TEST_F(ImportCommands, ImportPrintsTheOutcomeAndSavesTheRecords) {
    // Asha's row checks conversion: "Rs. 1,500/-" is stored as 1500.0, and 05/03/2024 is read day
    // first, as 2024-03-05. Bilal's empty salary costs only his own row.
    const std::string file = write("staff.csv", "Name,Monthly salary,Department,Joining date\n"
                                                "Asha,\"Rs. 1,500/-\",Sales,05/03/2024\n"
                                                "Bilal,,Admin,\n");
    Result r = run({"import", "employees", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Imported 1 employee. 1 row was skipped: Monthly salary is required (1).\n");
    std::vector<std::string> listed = lines(run({"list", "employees"}).out);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_NE(listed[0].find("\"dept\":\"Sales\",\"joined\":\"2024-03-05\""), std::string::npos) << listed[0];
    EXPECT_NE(listed[0].find("\"name\":\"Asha\",\"salary\":1500.0,\"number\":\"EMP-0001\""), std::string::npos)
        << listed[0];
}

TEST_F(ImportCommands, RefusalsGoToStderrAndChangeNothing) {
    ASSERT_EQ(run({"add", "employees", "name=Asha", "salary=1"}).status, 0);
    const auto before = documents();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // The files are written while this array is built, into the inputs folder, so they cannot
    // disturb the snapshot taken above. Three of them hold the same bytes under different endings,
    // which shows that .xls and .xlsx are refused for different reasons.
    const Case cases[] = {
        {{"import", "employees", write("empty.csv", "")}, 1, "The file is empty.\n"},
        {{"import", "employees", write("old.xls", "Name\nX\n")},
         1,
         "Old .xls files are not supported. Save the file as .xlsx or .csv.\n"},
        {{"import", "employees", write("broken.xlsx", "Name\nX\n")},
         1,
         "This XLSX file is not a valid ZIP-based workbook.\n"},
        {{"preview", write("header.csv", "Name\n")}, 1, "The file needs a header row and at least one data row.\n"},
        {{"import", "employees", inputs.file("missing.csv")}, 1, "The file cannot be read.\n"},
        {{"import", "payroll", write("a.csv", "Name\nX\n")}, 2, "tallivant: unknown table 'payroll'"},
        {{"preview"}, 2, "tallivant: missing arguments"},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
        // Only the start is compared, so an expected text without a final newline, as in the
        // status 2 cases, allows more output after it.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(documents(), before) << ::testing::PrintToString(c.args);
    }
}

// The member's text in the JSON output ("null" when it is null), to compare whole lines of it.
std::string text(const Json& json) {
    std::string out;
    if (json.isString()) return std::get<std::string>(json.data);
    if (std::holds_alternative<std::monostate>(json.data)) return "null";
    if (std::holds_alternative<std::int64_t>(json.data)) return std::to_string(std::get<std::int64_t>(json.data));
    // Doubles, booleans, arrays and objects end up here, so an unexpected type fails the
    // comparison visibly instead of throwing.
    return "?";
}

TEST_F(ImportCommands, TablePreviewPrintsMatchingRowsProblemsAndDuplicates) {
    ASSERT_EQ(run({"add", "employees", "name=Asha", "salary=1"}).status, 0);
    const std::string file = write("bakery.csv", "Full name,Monthly pay,Department,Phone\n"
                                                 "asha,900,Sales,\n"
                                                 "Bilal,twelve,Bakery,0300\n");
    // A column can be named by its heading or by its key (monthlypay), and a field by its key or
    // its label. Nothing after the equals sign leaves the column out; Phone is not mapped and
    // finds its field by itself.
    Result r = run({"preview", "employees", file, "--map", "Full name=name", "--map", "monthlypay=Monthly salary",
                    "--map", "Department="});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<Json> json = parseJson(r.out);
    ASSERT_TRUE(json && json->isObject()) << r.out;

    std::vector<std::string> columns;
    for (const Json& c : json->member("columns")->array())
        columns.push_back(text(*c.member("header")) + "=" + text(*c.member("field")));
    EXPECT_EQ(columns,
              (std::vector<std::string>{"Full name=name", "Monthly pay=salary", "Department=null", "Phone=phone"}));

    const Json::Array& rows = json->member("rows")->array();
    ASSERT_EQ(rows.size(), 2u);
    // The match ignores case and the differing salary: "asha" with 900 against the stored Asha
    // with 1.
    EXPECT_EQ(text(*rows[0].member("status")), "duplicate"); // Asha is there already
    EXPECT_EQ(text(*rows[1].member("status")), "new");
    // Bakery does not appear because its column was left out, so dept takes the default Admin, as
    // other fields missing from the file take theirs.
    EXPECT_EQ(encodeJson(*rows[1].member("values")),
              "{\"dept\":\"Admin\",\"joined\":\"2026-03-10\",\"shift\":\"09:00\",\"grace\":10,\"leaves\":14,"
              "\"status\":\"Active\",\"name\":\"Bilal\",\"phone\":\"0300\",\"salary\":0.0}");

    std::vector<std::string> problems;
    for (const Json& p : json->member("problems")->array())
        problems.push_back(text(*p.member("row")) + " " + text(*p.member("field")) + " " + text(*p.member("cell")) +
                           " " + text(*p.member("problem")));
    // Rows count from 1 at the first data row, so Bilal is row 2. An unreadable number is reported
    // but does not stop the row from being new.
    EXPECT_EQ(problems, (std::vector<std::string>{"2 salary twelve Not a number: stored as 0."}));
    const Json::Array& duplicates = json->member("duplicates")->array();
    ASSERT_EQ(duplicates.size(), 1u);
    EXPECT_EQ(text(*duplicates[0].member("row")) + " " + text(*duplicates[0].member("title")), "1 Asha");
    EXPECT_EQ(text(*json->member("import")), "1");

    // Mistakes in the options are the user's to fix: a column or a field that is not there.
    EXPECT_EQ(run({"preview", "employees", file, "--map", "Shoe size=name"}).err,
              "The file has no column Shoe size.\n");
    EXPECT_EQ(run({"preview", "employees", file, "--map", "Phone=mobile"}).err,
              "The employees table has no field mobile.\n");
    EXPECT_EQ(run({"import", "employees", file, "--map"}).status, 2);
}

TEST_F(ImportCommands, ImportSkipsDuplicatesAndItsLastImportCanBeUndone) {
    const std::string file = write("staff.csv", "Name,Monthly salary\nAsha,100\nBilal,200\n");
    EXPECT_EQ(run({"import", "employees", file}).out, "Imported 2 employees.\n");
    EXPECT_EQ(run({"import", "employees", file}).out,
              "Imported 0 employees. 2 rows already in your records were skipped.\n");
    // Two stored employees plus the two kept duplicates make four, and the undo below takes back
    // just the latter pair.
    EXPECT_EQ(run({"import", "employees", file, "--keep-duplicates"}).out, "Imported 2 employees.\n");
    EXPECT_EQ(lines(run({"list", "employees"}).out).size(), 4u);

    // The last import goes; the first stays.
    EXPECT_EQ(run({"undo-import", "employees"}).out, "Import undone.\n");
    EXPECT_EQ(lines(run({"list", "employees"}).out).size(), 2u);
    // Undo reaches back one import only: the first import's two records are still stored, yet
    // there is nothing more to undo.
    Result again = run({"undo-import", "employees"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "There is no import to undo.\n");

    // A record changed since the import keeps the import from being undone.
    const std::string other = write("more.csv", "Name,Monthly salary\nChen,300\n");
    EXPECT_EQ(run({"import", "employees", other}).out, "Imported 1 employee.\n");
    // The list ends with the newest record, which is how Chen's id is found.
    const std::string chen = lines(run({"list", "employees"}).out).back();
    const std::string id = text(*parseJson(chen)->member("id"));
    ASSERT_EQ(run({"edit", "employees", id, "salary=350"}).status, 0);
    Result refused = run({"undo-import", "employees"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "The import was not undone: Chen has changed since.\n");
    EXPECT_EQ(lines(run({"list", "employees"}).out).size(), 3u);

    // A restore forgets the imports before it.
    const std::string third = write("third.csv", "Name,Monthly salary\nDina,400\n");
    // Dina's import could still be undone at this point, so the refusal at the end can only come
    // from the restore.
    ASSERT_EQ(run({"import", "employees", third}).status, 0);
    const std::string backup = inputs.file("backup.json");
    ASSERT_EQ(run({"backup", backup}).status, 0) << run({"backup", backup}).err;
    ASSERT_EQ(run({"restore", backup}).status, 0);
    EXPECT_EQ(run({"undo-import", "employees"}).err, "There is no import to undo.\n");
}

} // namespace
} // namespace tallivant::cli
