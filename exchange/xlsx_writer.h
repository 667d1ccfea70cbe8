#pragma once

#include "core/report_table.h"

#include <string>

namespace tallivant {

// A report as an Excel workbook (the bytes of an .xlsx file): one sheet named after the report with
// the headers in bold, one row per body row and the totals row in bold. Numbers are stored as
// numbers; money columns carry a number format with `moneyDecimals` decimals (0 or 2) and
// thousands separators, other numbers show as they are; dates are real dates shown as
// "dd mmm yyyy"; texts are kept as written (a text starting with "=" stays a text, never a formula).
// Rows the report sets apart follow after an empty row, under their heading.
std::string reportXlsx(const ReportTable& report, const std::string& sheetName, int moneyDecimals);

} // namespace tallivant
