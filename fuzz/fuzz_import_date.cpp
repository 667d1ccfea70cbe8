// Any text as an imported date: a date that comes out is a real one.
#include "core/date.h"
#include "exchange/import_rows.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tallivant;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto date = parseImportDate(text)) {
        if (date->year < 1000 || date->year > 9999 || !isValidDate(date->year, date->month, date->day)) std::abort();
        if (readDate(std::string_view(dateText(*date))) != date) std::abort();
    }
    return 0;
}
