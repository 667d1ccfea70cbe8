// Any text as a typed or imported number: never infinite, and the same text always reads the same.
#include "core/format.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tallivant;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double n = parseNumber(text);
    if (std::isinf(n)) std::abort();
    const double again = parseNumber(std::string(text));
    if (std::memcmp(&n, &again, sizeof n) != 0 && !(std::isnan(n) && std::isnan(again))) std::abort();
    return 0;
}
