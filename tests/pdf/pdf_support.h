#pragma once

#include "core/report_table.h"
#include "exchange/pdf/page_layout.h"

#include <QString>
#include <string>
#include <vector>

namespace tallivant::test {

// The standard output of a command run through the shell, with its status (0 when it succeeded).
struct Output {
    int status = -1;
    std::string text;
};
Output runCommand(const std::string& command);

// What poppler reads from a PDF file: its info, its fonts, its text (one page or all).
std::string pdfInfo(const std::string& file);
std::string pdfFonts(const std::string& file);
std::string pdfText(const std::string& file, int page = 0);

// Text as poppler extracts it, made comparable: compatibility forms (Arabic presentation forms)
// folded, bidi marks dropped.
QString comparable(const std::string& text);

// A payroll-like table of `rows` employees in the shape of the payroll report.
PrintSection payrollSection(int rows);

// Every text of a laid-out page in order, and those of one colour.
std::vector<QString> texts(const LaidOutPage& page);
std::vector<const PlacedText*> textsIn(const LaidOutPage& page, const QColor& colour);
const PlacedText* findText(const LaidOutPage& page, const QString& text);

} // namespace tallivant::test
