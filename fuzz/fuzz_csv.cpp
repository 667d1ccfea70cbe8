// Any bytes as an imported CSV file: decoding, separator choice, parsing and the table.
#include "core/errors.h"
#include "core/text.h"
#include "exchange/import_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tallivant;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = decodeCsvText(bytes);
    // Whatever the bytes, the text is UTF-8 that the JSON writer and the screens can take.
    if (!isValidUtf8(text)) std::abort();
    try {
        ImportTable table = tableFromGrid(parseCsv(text));
        for (const auto& row : table.rows)
            if (row.size() != table.keys.size()) std::abort();
    } catch (const ImportError&) {
    }
    try {
        readImportFile({"staff.csv", std::string(bytes)});
    } catch (const ImportError&) {
    }
    return 0;
}
