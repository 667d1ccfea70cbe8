#pragma once

#include "import_file.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tallivant {

// One stored cell of a worksheet row: its column (0 is A) and its text.
struct SheetCell {
    std::uint32_t column = 0;
    std::string text;
};
// A row's stored cells by column, each column once. The row's texts run from column 0 to the last
// stored cell, empty where nothing is stored; rows are handed over sparse so that a cell far to the
// right costs one cell, not thousands of empty ones.
using SheetRow = std::vector<SheetCell>;
using SheetRowSink = std::function<void(SheetRow& row)>;

// Reads the first worksheet of an XLSX (or XLSM) workbook held in memory and hands each row that
// is not blank to `onRow`, in order. The file is treated as hostile: every size is bounded and every
// failure is an ImportError with the message the user sees. The sink may throw to stop reading.
void readXlsxRows(std::string_view bytes, const SheetRowSink& onRow);

// The same rows written out in full. For small workbooks: a wide row costs a text per column.
TextGrid readXlsxRows(std::string_view bytes);

// An archive entry name as the reader looks it up: without leading "/", empty and "." segments,
// and with each ".." taking away the segment before it.
std::string normalisePath(std::string_view path);

} // namespace tallivant
