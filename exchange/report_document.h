#pragma once

#include "core/report_table.h"

#include <string>

namespace tallivant {

class RecordStore;

// A report as a printable document: one untitled section whose cells are the display texts of the
// report's values (money columns with the currency), dated today. Titles stay English.
PrintDocument reportToDocument(const std::string& title, const ReportTable& report, const RecordStore& store);

} // namespace tallivant
