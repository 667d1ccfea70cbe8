#pragma once

#include "import_rows.h"

#include <optional>
#include <string>
#include <vector>

namespace tallivant {

// The matchings a person settled on, kept per table and per set of column headers in a small
// preferences file (not with the data: it is how this person's spreadsheets look, not a record),
// so that next month's file from the same spreadsheet matches itself. An empty file path remembers
// nothing; a file that is missing or damaged remembers nothing either and is written anew.

// The matching last used for a file with exactly these keys (in any order), or nothing.
std::optional<FieldMapping> rememberedMatching(const std::string& file, const TableDef& table,
                                               const std::vector<std::string>& keys);

// Keeps `mapping` for this table and set of keys, replacing the one kept before. A file that cannot
// be written only loses the remembering.
void rememberMatching(const std::string& file, const TableDef& table, const std::vector<std::string>& keys,
                      const FieldMapping& mapping);

} // namespace tallivant
