#pragma once

#include "exchange/import_file.h"

namespace tallivant::test {

// Every row of the table written out in full, one text per key.
inline TextGrid denseRows(const ImportTable& table) {
    TextGrid rows;
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        rows.push_back(table.texts(r));
    return rows;
}

// A table with the given keys and rows as the import reads them (empty texts not held).
inline ImportTable importTable(std::vector<std::string> keys, const TextGrid& rows) {
    ImportTable table;
    table.keys = std::move(keys);
    for (const auto& row : rows) {
        std::vector<ImportCell> cells;
        for (std::size_t c = 0; c < row.size(); ++c)
            if (!row[c].empty()) cells.push_back(ImportCell{static_cast<std::uint32_t>(c), row[c]});
        table.rows.push_back(std::move(cells));
    }
    return table;
}

} // namespace tallivant::test
