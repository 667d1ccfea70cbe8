// Any bytes as an XLSX workbook. Inputs that are not ZIP files end at the directory search, so the
// corpus should start from real workbooks (scripts/fuzz.sh makes a few).
#include "core/errors.h"
#include "core/text.h"
#include "exchange/import_file.h"
#include "exchange/xlsx_reader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tallivant;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        readXlsxRows(bytes, [](SheetRow& row) {
            std::uint32_t last = 0;
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (row[i].column >= 16384 || (i > 0 && row[i].column <= last)) std::abort();
                if (!isValidUtf8(row[i].text)) std::abort();
                last = row[i].column;
            }
        });
    } catch (const ImportError&) {
    }
    try {
        readImportFile({"staff.xlsx", std::string(bytes)});
    } catch (const ImportError&) {
    }
    return 0;
}
