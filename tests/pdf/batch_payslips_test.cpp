/*
 * Checks the payslips command, which writes the payslips of a month into one PDF or as separate
 * files into a folder. The tests read the PDFs back as text and hold each page or file against
 * what the payslip command prints for that employee alone. The codes on last month's payroll
 * report give the expected number and order.
 */
#include "cli/cli_fixture.h"
#include "pdf_support.h"

#include <filesystem>
#include <set>

namespace tallivant::cli {
namespace {

using test::pdfInfo;
using test::pdfText;

class BatchPayslips : public CliFixture {
protected:
    // Takes only what the commands write, so the last test can simply ask whether it is empty.
    test::TempDir out;

    void SetUp() override {
        ASSERT_EQ(run({"sample"}).status, 0);
        // Names no file system takes as they are.
        const auto employees = lines(run({"list", "employees"}).out);
        // Stops here if the sample is too small, before the second entry is read.
        ASSERT_GE(employees.size(), 3u);
        // The tests look for this name under codes[1], so the second employee in the list must
        // also come second on the payroll sheet.
        ASSERT_EQ(run({"edit", "employees", field(employees[1], "id"), "name=Sales/Ops: Ana?"}).status, 0);
    }

    // The codes on last month's sheet, in its order.
    std::vector<std::string> sheetCodes() {
        std::vector<std::string> codes;
        const auto rows = lines(run({"report", "payroll-last-month", "--csv", "-"}).out);
        // Row 0 holds the column headers.
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const std::string code = rows[i].substr(0, rows[i].find(','));
            // The totals row has "Total" where the others have a code, and it gets no payslip.
            if (code != "Total") codes.push_back(code);
        }
        return codes;
    }

    std::string singlePayslipText(const std::string& code) {
        const std::string file = out.file("single-" + code + ".pdf");
        Result r = run({"payslip", code, "last", "--pdf", file});
        EXPECT_EQ(r.status, 0) << r.err;
        return pdfText(file);
    }

    // "Pages:" is 6 characters long, so the number is read from just after it; stoi skips the
    // blanks between. Without that line the result is -1, which no count of codes can equal.
    static int pages(const std::string& file) {
        const std::string info = pdfInfo(file);
        const auto at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
    }
};

// Page by page, the one PDF holds exactly what each payslip prints alone, in the sheet's order.
TEST_F(BatchPayslips, OnePdfHoldsEachPayslipOnItsOwnPage) {
    const std::vector<std::string> codes = sheetCodes();
    ASSERT_GE(codes.size(), 3u);
    const std::string all = out.file("all.pdf");
    Result r = run({"payslips", "last", "--pdf", all});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // Must hold before the loop, which asks for one page per code.
    ASSERT_EQ(pages(all), static_cast<int>(codes.size())) << pdfInfo(all);
    EXPECT_NE(pdfInfo(all).find("Payslips February 2026"), std::string::npos) << pdfInfo(all);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // PDF pages count from 1, the codes from 0.
        const std::string page = pdfText(all, static_cast<int>(i) + 1);
        EXPECT_NE(page.find(codes[i] + " · February 2026"), std::string::npos) << page;
        EXPECT_EQ(page, singlePayslipText(codes[i])) << codes[i];
    }
}

TEST_F(BatchPayslips, FilesAreNamedSafelyAndNeverReplacedUnasked) {
    const std::vector<std::string> codes = sheetCodes();
    const std::string folder = out.file("slips");
    // The command does not create the folder itself; a missing one is refused.
    std::filesystem::create_directory(folder);
    ASSERT_EQ(run({"payslips", "last", "--folder", folder}).status, 0);

    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    // Equal sizes mean that no two payslips ended up under one name.
    EXPECT_EQ(names.size(), codes.size());
    // The slash, the colon and the question mark in "Sales/Ops: Ana?" each become a hyphen; the
    // code goes in front and the month behind.
    const std::string odd = codes[1] + " Sales-Ops- Ana- 2026-02.pdf";
    ASSERT_TRUE(names.contains(odd)) << *names.begin();
    EXPECT_EQ(pdfText(folder + "/" + odd), singlePayslipText(codes[1]));

    // Saving again asks first: from a script that means --replace, and nothing is touched without it.
    test::TempDir::write(folder + "/" + odd, "mine");
    Result again = run({"payslips", "last", "--folder", folder});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find(std::to_string(codes.size()) + " files are already in"), std::string::npos) << again.err;
    // "mine" is no PDF, so any rewriting of the file would show here.
    EXPECT_EQ(test::TempDir::read(folder + "/" + odd), "mine");
    ASSERT_EQ(run({"payslips", "last", "--folder", folder, "--replace"}).status, 0);
    EXPECT_EQ(pdfText(folder + "/" + odd), singlePayslipText(codes[1]));
}

TEST_F(BatchPayslips, WrongRequestsWriteNothing) {
    const std::string missing = out.file("no such folder");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Status 2 is for a request that is worded wrongly, including one that names both targets, and
    // 1 for a proper request that cannot be carried out. On Linux /proc/self exists as a folder
    // but takes no new files, so that case gets past the check for existence and fails on saving.
    const Case cases[] = {
        {{"payslips", "last", "--folder", missing}, 1, "does not exist"},
        {{"payslips", "last"}, 2, "--pdf FILE or --folder DIR"},
        {{"payslips", "last", "--pdf", out.file("a.pdf"), "--folder", out.path()}, 2, "--pdf FILE or --folder DIR"},
        {{"payslips", "next", "--pdf", out.file("a.pdf")}, 2, "'this' or 'last'"},
#ifndef _WIN32
        {{"payslips", "this", "--folder", "/proc/self"}, 1, "cannot be saved in the folder"},
#endif
    };
    for (const Case& c : cases) {
        // Some cases have only two arguments, so the last one is used as the label.
        SCOPED_TRACE(c.args.back());
        Result r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

} // namespace
} // namespace tallivant::cli
