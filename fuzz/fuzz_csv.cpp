// Any bytes as an imported CSV file: decoding, separator choice, parsing and the table.
#include "core/errors.h"
#include "core/text.h"
#include "exchange/import_file.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tallivant;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = decodeCsvText(bytes);
    // Whatever the bytes, the text is UTF-8 that the JSON writer and the screens can take.
    if (!isValidUtf8(text)) std::abort();
    try {
        ImportTable table = tableFromGrid(parseCsv(text));
        // Rows hold their texts that are not empty, by column, under the keys.
        for (const auto& row : table.rows)
            for (std::size_t i = 0; i < row.size(); ++i)
                if (row[i].column >= table.keys.size() || row[i].text.empty() ||
                    (i > 0 && row[i].column <= row[i - 1].column))
                    std::abort();
    } catch (const ImportError&) {
    }
    // The import's own path (streamed into the table) must read what the grid gives.
    std::optional<ImportTable> viaGrid, direct;
    try {
        viaGrid = tableFromGrid(parseCsv(text));
    } catch (const ImportError&) {
    }
    try {
        direct = readImportFile({"staff.csv", std::string(bytes)});
    } catch (const ImportError&) {
    }
    // (Unless the bytes are taken for a workbook or an old .xls by their first bytes.)
    const bool csv = !bytes.empty() && !bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") &&
                     !(bytes.size() >= 5 && bytes.starts_with(std::string_view("PK\x03\x04", 4)));
    if (!csv) return 0;
    if (viaGrid.has_value() != direct.has_value()) std::abort();
    if (viaGrid && (viaGrid->keys != direct->keys || viaGrid->rows != direct->rows)) std::abort();
    return 0;
}
