#pragma once

#include "core/report_table.h"
#include "core/schema.h"

#include <string>
#include <string_view>
#include <vector>

namespace tallivant {

class RecordStore;

// One CSV field's value: absent, an integer, a double or a text. A date is written as its stored
// YYYY-MM-DD text.
using CsvValue = Cell;

// The field text of one value: numbers unquoted, texts guarded against spreadsheet formulas and
// quoted when they hold a quote, comma or line break.
std::string csvEscape(const CsvValue& value);

// The whole CSV text: a byte order mark, the header line, then one line per row, each ended by "\n".
// Rows are written as given, even when their length differs from the headers'.
std::string buildCsv(const std::vector<std::string>& headers, const std::vector<std::vector<CsvValue>>& rows);

// Every record of the table in stored order: the record number (numbered tables), each field, then
// each figure's raw value.
std::string exportTableCsv(const TableDef& table, const RecordStore& store);

// A report's body rows followed by its totals row (rows it sets apart are not written: the file is
// for another program, such as a bank's upload); numbers stay numbers, dates become YYYY-MM-DD.
std::string reportCsv(const ReportTable& report);

// "employees.csv".
std::string tableFileName(const TableDef& table);
// The title in lower case with every run of characters outside a-z and 0-9 turned into one "-",
// then ".csv": "Payroll (this month)" gives "payroll-this-month-.csv".
std::string reportFileName(std::string_view title);

// Writes the text's UTF-8 bytes to `path`, replacing any file there only once the new one is
// complete; a device or pipe is written directly, and a read-only file is refused
// (ReadOnlyFileError) unless `replaceReadOnly`. See writeOutputFile.
void writeTextFile(const std::string& path, std::string_view text, bool replaceReadOnly = false);

} // namespace tallivant
