#pragma once

#include "core/date.h"
#include "core/schema.h"
#include "import_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallivant {

class AppController;

// For each field of a table, in declaration order, the column (index into the import keys) that
// feeds it, or none.
using FieldMapping = std::vector<std::optional<std::size_t>>;

struct ImportResult {
    std::size_t created = 0;
    std::vector<std::string> notes; // already in the interface language, each once
    std::vector<Record> records;    // the records created, as stored, so that the import can be undone
};

// Matches columns to fields by the field's English label or key, ignoring case, spacing and
// punctuation; the first matching column wins, and one column may feed several fields.
FieldMapping mapColumns(const TableDef& table, const std::vector<std::string>& keys);

// Adds one record per usable row and saves them as one change: either every record is stored and
// on disk, or (when saving fails) none is and the error is thrown.
ImportResult importRows(AppController& controller, const TableDef& table, const ImportTable& rows);

// "Imported 12 employees." followed by the notes, in the interface language.
std::string importMessage(const AppController& controller, const TableDef& table, const ImportResult& result);

// Reads the file at `path`, imports its rows into the table and gives the outcome message. A refused
// file throws ImportError; a failed save throws its own error; neither changes anything.
std::string importFromPath(AppController& controller, const TableDef& table, const std::string& path);

// A date typed in a spreadsheet or text file: 2024-03-05, 5/3/2024, 05.03.24, 2024/03/05,
// 5 March 2024, March 5th, 2024. Day before month unless that is impossible (04/13/2024).
std::optional<Date> parseImportDate(std::string_view text);

} // namespace tallivant
