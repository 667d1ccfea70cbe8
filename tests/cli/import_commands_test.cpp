#include "cli_fixture.h"

namespace tallivant::cli {
namespace {

class ImportCommands : public CliFixture {
protected:
    test::TempDir inputs; // apart from the data folder, whose documents the tests compare

    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = inputs.file(name);
        test::TempDir::write(path, bytes);
        return path;
    }
};

TEST_F(ImportCommands, PreviewPrintsTheImportTable) {
    const std::string file = write("staff.csv", "Name;Monthly salary;\n\"Khan; Ali\";\"1.500,50\";x\n\n \"Sara\" ;;\n");
    Result r = run({"preview", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"keys\":[\"name\",\"monthlysalary\",\"column3\"],\"rows\":["
                     "{\"name\":\"Khan; Ali\",\"monthlysalary\":\"1.500,50\",\"column3\":\"x\"},"
                     "{\"name\":\"Sara\",\"monthlysalary\":\"\",\"column3\":\"\"}]}\n");
}

TEST_F(ImportCommands, ImportPrintsTheOutcomeAndSavesTheRecords) {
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
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(documents(), before) << ::testing::PrintToString(c.args);
    }
}

} // namespace
} // namespace tallivant::cli
