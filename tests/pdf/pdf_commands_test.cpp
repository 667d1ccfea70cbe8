/*
 * Checks what the report and payslip commands save with --pdf, and how they refuse wrong requests.
 * Saved documents are read back and searched for the texts they must show; refusals are checked by
 * status, message and the absence of a file. Two tests go through the fixture's run, while the
 * last starts the tool by a shell command so that it can take variables out of the environment.
 */
#include "cli/cli_fixture.h"
#include "pdf_support.h"

namespace tallivant::cli {
namespace {

using test::pdfInfo;
using test::pdfText;

class PdfCommands : public CliFixture {
protected:
    test::TempDir out;

    // An empty list gives an empty id, because front() on an empty vector is undefined.
    std::string firstEmployee() {
        const auto list = lines(run({"list", "employees"}).out);
        return list.empty() ? std::string() : field(list.front(), "id");
    }
    static bool contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

TEST_F(PdfCommands, ReportAndPayslipSaveA4Documents) {
    ASSERT_EQ(run({"sample"}).status, 0);
    ASSERT_EQ(run({"settings", "business=Karim Traders", "footer=Private"}).status, 0);

    const std::string report = out.file("payroll.pdf");
    const std::string csv = out.file("payroll.csv");
    // Both options in one call must produce both files.
    Result saved = run({"report", "payroll-this-month", "--pdf", report, "--csv", csv});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, ""); // the files, not the table on the terminal
    EXPECT_TRUE(test::TempDir::exists(csv));
    // A4 is 210 x 297 mm; at 72 points to 25.4 mm that makes 595.276 x 841.89.
    EXPECT_TRUE(contains(pdfInfo(report), "Page size:       595.276 x 841.89 pts (A4)")) << pdfInfo(report);
    const std::string reportText = pdfText(report);
    for (const char* part :
         {"Karim Traders", "PAYROLL THIS MONTH", "10 Mar 2026", "Net pay", "Total", "Private", "Page 1 of 1"})
        EXPECT_TRUE(contains(reportText, part)) << part << "\n" << reportText;

    const std::string slip = out.file("slip.pdf");
    const std::string employee = firstEmployee();
    // With 10 March 2026 as the current day, "last" means February 2026, the month expected on the
    // slip.
    Result payslip = run({"payslip", employee, "last", "--pdf", slip});
    ASSERT_EQ(payslip.status, 0) << payslip.err;
    const std::string slipText = pdfText(slip);
    // The name is asked from the program, so the test does not depend on who is first in the
    // sample data.
    const std::string name = field(run({"show", "employees", employee}).out, "name");
    for (const std::string& part : {std::string("PAYSLIP"), std::string("February 2026"), name, std::string("Net pay"),
                                    std::string("Authorised signatory")})
        EXPECT_TRUE(contains(slipText, part)) << part << "\n" << slipText;
}

TEST_F(PdfCommands, WrongRequestsWriteNothing) {
    // Without the sample there would be no valid employee id, and the other payslip cases could
    // fail for that reason instead of their own.
    ASSERT_EQ(run({"sample"}).status, 0);
    const std::string employee = firstEmployee();
    const std::string file = out.file("x.pdf");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Only the unknown employee gives status 1, since that request is well formed; the others are
    // refused for their wording with 2.
    const Case cases[] = {
        {{"payslip", employee, "this"}, 2, "payslip needs --pdf FILE"},
        {{"payslip", employee, "next", "--pdf", file}, 2, "'this' or 'last'"},
        {{"payslip", "nobody", "this", "--pdf", file}, 1, "There is no employee with the id nobody."},
        {{"payslip", employee, "this", "--pdf"}, 2, "--pdf needs a file name"},
        {{"report", "payroll-this-month", "--pdf"}, 2, "--pdf needs a file name"},
        {{"report", "payroll-next-year", "--pdf", file}, 2, "unknown report"},
    };
    for (const Case& c : cases) {
        // Each case needs at least three arguments for this label.
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        Result r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        // Looked at after each case, so a failure names the request that wrote the file.
        EXPECT_FALSE(test::TempDir::exists(file));
    }
}

// The real tool on a machine without a screen: no DISPLAY, no WAYLAND_DISPLAY, no platform named,
// and no runtime folder (a container or a cron job), which Qt complains about but the PDF never needs.
TEST_F(PdfCommands, ToolSavesPdfWithoutADisplay) {
    // Fills the same data folder that the tool is given through --data below.
    ASSERT_EQ(run({"sample"}).status, 0);
    const std::string file = out.file("report.pdf");
    // Each -u removes one variable for this process alone. The single quotes keep paths with
    // spaces in one piece, so the paths themselves must not contain one. The fixed --today keeps
    // the result independent of the clock.
    const std::string command =
        std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR '") + TALLIVANT_CLI_PATH +
        "' --data '" + dir.path() + "' --today 2026-03-10 report leave-balances --pdf '" + file + "'";
    const test::Output result = test::runCommand(command);
    ASSERT_EQ(result.status, 0) << result.text;
    EXPECT_EQ(result.text, ""); // a saved file is the whole answer: nothing on the terminal
    EXPECT_TRUE(contains(pdfText(file), "LEAVE BALANCES")) << pdfText(file);
}

} // namespace
} // namespace tallivant::cli
