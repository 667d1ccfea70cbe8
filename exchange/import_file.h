#pragma once

#include "core/translate.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallivant {

// The largest file an import reads: 15 MB; one byte more is refused.
inline constexpr std::size_t kMaxImportBytes = 15u * 1024 * 1024;
// Data rows an import takes (CSV: besides its header; XLSX: rows counting the header).
inline constexpr std::size_t kMaxImportRows = 200000;
// Columns an import takes: far more than any table has fields, far fewer than a row of commas or a
// hostile workbook can claim. A file with text past the last one is refused.
inline constexpr std::uint32_t kMaxImportColumns = 1000;
// The cell text an XLSX import decodes in all, a shared string counted once for every cell that
// uses it: a few kilobytes of workbook can otherwise name gigabytes of text.
inline constexpr std::size_t kMaxImportText = 64u * 1024 * 1024;
// What a file past either limit is refused with.
inline constexpr const char* kTooManyColumns = uiText("The file has more than 1,000 columns.");
inline constexpr const char* kTooMuchText = uiText("The file's cells hold more than 64 MB of text.");

// A file picked for import: its name as the file system gives it, and its bytes.
struct ImportFile {
    std::string name;
    std::string bytes;
};

// One text of an import row that is not empty: its column (index into the keys) and the text.
struct ImportCell {
    std::uint32_t column = 0;
    std::string text;
    bool operator==(const ImportCell&) const = default;
};

// The rows of an import file under one normalised, distinct key per column. Each row is the map
// from every key to its text, trimmed, empty where the file has no cell; only its texts that are not
// empty are held (by column), so that a hostile file of wide, nearly empty rows costs what it holds,
// not rows times columns. Only rows with at least one non-blank cell are kept.
struct ImportTable {
    std::vector<std::string> keys;
    std::vector<std::vector<ImportCell>> rows;
    // The header row's texts as written (trimmed), one per key; may be shorter than the keys.
    std::vector<std::string> headers;

    // The column's header as written, or its key when the file's text is not known.
    const std::string& header(std::size_t column) const {
        return column < headers.size() && !headers[column].empty() ? headers[column] : keys[column];
    }

    // The row's text for a column or key; empty where the row has none or the key is unknown.
    const std::string& value(std::size_t row, std::size_t column) const;
    const std::string& value(std::size_t row, std::string_view key) const;
    // The row's texts, one per key.
    std::vector<std::string> texts(std::size_t row) const;
};

using TextGrid = std::vector<std::vector<std::string>>;

// The file as an ImportTable: CSV or XLSX by its name and first bytes. Every refusal is an
// ImportError with the message the user sees.
ImportTable readImportFile(const ImportFile& file);

// Reads the file at `path` (refusing one over the size limit before reading it) and imports it as
// readImportFile does. A file that cannot be read is refused with an ImportError too.
ImportTable readImportPath(const std::string& path);

// CSV bytes as UTF-8 text: UTF-16LE after its byte order mark, UTF-8 with or without one, and
// otherwise Windows-1252 (what Excel on Windows writes as "CSV").
std::string decodeCsvText(std::string_view bytes);

// ",", ";" or tab, whichever occurs most outside quotes in the first 8 lines (the earlier on a tie).
char chooseSeparator(std::string_view text);

// The text's rows of fields with the chosen separator; blank rows are left out. More than the header
// and 200,000 data rows is refused.
TextGrid parseCsv(std::string_view text);
TextGrid parseCsv(std::string_view text, char separator);

// The text lower-cased, with only the letters a-z and digits 0-9 kept: "Employee Name" and
// "employee_name" both give "employeename".
std::string keyForm(std::string_view text);

// The header row's normalised keys ("Employee Name" → "employeename"), made distinct.
std::vector<std::string> importKeys(const std::vector<std::string>& header);

// The table of a grid whose first row is the header. Fewer than two rows is refused.
ImportTable tableFromGrid(TextGrid grid);

} // namespace tallivant
