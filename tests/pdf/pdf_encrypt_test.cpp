/*
 * Encrypts PDFs and lets poppler's command-line tools judge the result: the right password must
 * give the same text as the unprotected file, and a wrong or absent one must fail. One test calls
 * encryptPdf directly on a built document; the other drives the command-line tool through the
 * shell, piping the password to its standard input. Both write into temporary folders and read the
 * files back through popplerText, so pdftotext must be on the path, and the first also needs
 * pdfinfo.
 */
#include "cli/cli_fixture.h"
#include "exchange/pdf/letterhead.h"
#include "exchange/pdf/pdf_encrypt.h"
#include "exchange/pdf/pdf_writer.h"
#include "pdf_support.h"

#include <filesystem>

namespace tallivant {
namespace {

// Inside single quotes the shell expands nothing, but a single quote can't be escaped there. Each
// one therefore closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What poppler makes of the file with a password, or without one.
test::Output popplerText(const std::string& file, const std::string& password = {}) {
    // An empty password leaves out -upw altogether, so the empty entry among the wrong passwords
    // below tests opening the file with no password given.
    return test::runCommand("pdftotext -enc UTF-8 " + (password.empty() ? "" : "-upw " + shellQuoted(password) + " ") +
                            shellQuoted(file) + " - 2>&1");
}

TEST(PdfEncryption, OpensWithThePasswordOnlyAndKeepsEveryText) {
    test::TempDir dir;
    PrintDocument doc;
    // Strings that need escaping in the file (parentheses, a backslash) and text beyond ASCII.
    doc.title = "Payslip (December) \\ Zoë";
    doc.subtitle = "EMP-0001 · December 2026";
    doc.info = {{"Employee", "Zoë Ünal (عمران)"}};
    PrintSection section;
    section.headers = {"Earnings and deductions", "Amount"};
    section.rows = {{"Monthly salary", "65,000"}};
    doc.sections = {section};
    doc.totals = {{"Net pay", "Rs 47,177"}};
    // These bytes are both the input to the encryption and the reference: what poppler reads from
    // them is what the sealed file must give.
    const QByteArray plain = buildPdf(Letterhead{"Karim Traders", "", "", "Private"}, doc);
    const std::string plainFile = dir.file("plain.pdf");
    test::TempDir::write(plainFile, plain.toStdString());

    // The space, the quote and the letters beyond ASCII make both the shell quoting and the
    // password's encoding matter. Two of the wrong passwords below are near misses: one differs in
    // the last digit, the other in letter case alone.
    const std::string password = "pässwörd ' 7";
    const QByteArray sealed = encryptPdf(plain, password);
    const std::string file = dir.file("sealed.pdf");
    test::TempDir::write(file, sealed.toStdString());
    // Nothing readable is left in the bytes.
    EXPECT_EQ(sealed.indexOf("Karim"), -1);
    EXPECT_EQ(sealed.indexOf("Payslip"), -1);

    const test::Output opened = popplerText(file, password);
    ASSERT_EQ(opened.status, 0) << opened.text;
    EXPECT_EQ(opened.text, test::pdfText(plainFile));
    // Run directly because test::pdfInfo takes no password. The title must come back with its
    // parentheses and backslash as they were typed.
    const test::Output info = test::runCommand("pdfinfo -upw " + shellQuoted(password) + " " + shellQuoted(file));
    EXPECT_NE(info.text.find("Payslip (December) \\ Zoë\n"), std::string::npos) << info.text;
    EXPECT_NE(info.text.find("Encrypted:       yes (print:yes copy:yes change:yes addNotes:yes algorithm:AES-256)"),
              std::string::npos)
        << info.text;

    for (const std::string& wrong : {std::string(), std::string("pässwörd ' 8"), std::string("PÄSSWÖRD ' 7")}) {
        const test::Output refused = popplerText(file, wrong);
        EXPECT_NE(refused.status, 0) << wrong;
        EXPECT_EQ(refused.text.find("Karim"), std::string::npos) << wrong;
    }
}

// The command line reads the password from the standard input, never from its arguments.
TEST(PdfEncryption, ToolProtectsEachPayslipFile) {
    // Two folders, so that the loop below walks the saved PDFs without meeting the tool's own
    // data.
    test::TempDir data, out;
    const std::string tool =
        std::string("'") + TALLIVANT_CLI_PATH + "' --data " + shellQuoted(data.path()) + " --today 2026-03-10 ";
    ASSERT_EQ(test::runCommand(tool + "sample").status, 0);
    // The status of a pipeline is that of its last command, so this checks the tool and not
    // printf.
    const test::Output saved = test::runCommand("printf 'Bakery 12\\n' | " + tool + "payslips last --folder " +
                                                shellQuoted(out.path()) + " --password-stdin 2>&1");
    ASSERT_EQ(saved.status, 0) << saved.text;
    // An unprotected copy in the same folder, skipped by the loop and used afterwards as the
    // reference for all.pdf.
    const test::Output one = test::runCommand(tool + "payslips last --pdf " + shellQuoted(out.file("open.pdf")));
    ASSERT_EQ(one.status, 0);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(out.path())) {
        if (e.path().filename() == "open.pdf") continue;
        ++files;
        const test::Output opened = popplerText(e.path().string(), "Bakery 12");
        ASSERT_EQ(opened.status, 0) << e.path() << opened.text;
        EXPECT_NE(opened.text.find("PAYSLIP"), std::string::npos);
        EXPECT_NE(popplerText(e.path().string()).status, 0) << e.path();
    }
    // Without this the test would pass on a folder with no payslip files, where the loop checks
    // nothing.
    EXPECT_GT(files, 0);
    // The one PDF of all payslips can be protected the same way.
    ASSERT_EQ(test::runCommand("printf 'Bakery 12\\n' | " + tool + "payslips last --pdf " +
                               shellQuoted(out.file("all.pdf")) + " --password-stdin")
                  .status,
              0);
    EXPECT_EQ(popplerText(out.file("all.pdf"), "Bakery 12").text, popplerText(out.file("open.pdf")).text);
    EXPECT_NE(popplerText(out.file("all.pdf")).status, 0);
    // No password on the input: refused, nothing saved.
    const test::Output none = test::runCommand("printf '' | " + tool + "payslips last --pdf " +
                                               shellQuoted(out.file("none.pdf")) + " --password-stdin 2>&1");
    EXPECT_NE(none.status, 0);
    EXPECT_NE(none.text.find("No password came on the standard input"), std::string::npos) << none.text;
    EXPECT_FALSE(test::TempDir::exists(out.file("none.pdf")));
}

} // namespace
} // namespace tallivant
