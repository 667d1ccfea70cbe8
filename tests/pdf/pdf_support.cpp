/*
 * Runs shell commands and poppler's tools for the PDF tests, builds a sample payroll table and
 * searches laid-out pages. The poppler readers share one helper that turns a failed command into a
 * message in the returned text; a test that needs the status calls runCommand itself. The
 * PlacedText pointers handed out point into the page passed in, so that page must outlive them.
 */
#include "pdf_support.h"

#include "support/temp_dir.h"

#include <QRegularExpression>
#include <cstdlib>

namespace tallivant::test {

// The output passes through a file in a temporary folder that lives for this one call. The
// redirection is appended at the end, so in a pipeline it covers the last command, standard error
// included.
Output runCommand(const std::string& command) {
    TempDir dir;
    const std::string file = dir.file("out.txt");
    Output out;
    out.status = std::system((command + " > '" + file + "' 2>&1").c_str());
    if (TempDir::exists(file)) out.text = TempDir::read(file);
    return out;
}

namespace {

std::string quoted(const std::string& file) {
    return "'" + file + "'";
}

std::string poppler(const std::string& command) {
    Output out = runCommand(command);
    // On Linux the number is the raw wait status, so a tool that exits with 1 shows up as 256.
    if (out.status != 0) return "(" + command + " failed: " + std::to_string(out.status) + ")";
    return out.text;
}

} // namespace

std::string pdfInfo(const std::string& file) {
    return poppler("pdfinfo " + quoted(file));
}

std::string pdfFonts(const std::string& file) {
    return poppler("pdffonts " + quoted(file));
}

std::string pdfText(const std::string& file, int page) {
    // Page 3 gives "-f 3 -l 3 ", the same first and last page; 0 leaves the range out and reads
    // the whole file.
    std::string range = page > 0 ? "-f " + std::to_string(page) + " -l " + std::to_string(page) + " " : "";
    return poppler("pdftotext -enc UTF-8 " + range + quoted(file) + " -");
}

QString comparable(const std::string& text) {
    QString s =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).normalized(QString::NormalizationForm_KC);
    // Direction marks, embeddings, overrides and isolates: left inside an extracted name, they
    // would make a plain search for it fail.
    s.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
    return s;
}

PrintSection payrollSection(int rows) {
    PrintSection section;
    section.headers = {"Code",           "Employee",      "Department",   "Monthly salary", "Paid days",
                       "Overtime hours", "Salary earned", "Overtime pay", "Advance",        "Net pay"};
    // Counted from zero: Monthly salary to Net pay.
    section.rightAligned = {3, 4, 5, 6, 7, 8, 9};
    for (int i = 1; i <= rows; ++i) {
        const std::string n = std::to_string(i);
        section.rows.push_back({"EMP-" + n, "Employee number " + n, i % 2 ? "Production" : "Accounts", "Rs 45,000",
                                "26", "4.50", "Rs 45,000", "Rs 1,300", "Rs 0", "Rs 46,300"});
    }
    // One cell for each header; the amount is a fixed filler, not the sum of the rows.
    section.totalsRow = std::vector<std::string>{"Total", "", "", "", "", "", "", "", "", "Rs 1"};
    return section;
}

std::vector<QString> texts(const LaidOutPage& page) {
    std::vector<QString> out;
    for (const PlacedText& t : page.texts)
        out.push_back(t.text);
    return out;
}

std::vector<const PlacedText*> textsIn(const LaidOutPage& page, const QColor& colour) {
    std::vector<const PlacedText*> out;
    for (const PlacedText& t : page.texts)
        if (t.colour == colour) out.push_back(&t);
    return out;
}

const PlacedText* findText(const LaidOutPage& page, const QString& text) {
    for (const PlacedText& t : page.texts)
        if (t.text == text) return &t;
    return nullptr;
}

} // namespace tallivant::test
