#pragma once

#include "core/report_table.h"

#include <string>

namespace tallivant {

class RecordStore;

// A report as a printable document: one untitled section whose cells are the display texts of the
// report's values (money columns with the currency), dated today, with the period it covers as
// its subtitle ("December 2026"; none when empty). Titles stay English.
// A `note` follows the date in the meta line ("05 Jan 2027 · Closed on 03 Jan 2027").
PrintDocument reportToDocument(const std::string& title, const ReportTable& report, const RecordStore& store,
                               const std::string& subtitle = {}, const std::string& note = {});

} // namespace tallivant
