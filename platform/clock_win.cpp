#include "core/clock.h"

#include <windows.h>

namespace tallivant {

std::int64_t SystemClock::nowMicros() const {
    // FILETIME counts 100 ns steps since 1601-01-01 UTC; 11644473600 s lie between that and 1970.
    FILETIME ft{};
    ::GetSystemTimePreciseAsFileTime(&ft);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = ft.dwLowDateTime;
    ticks.HighPart = ft.dwHighDateTime;
    constexpr std::int64_t kEpochDifference = 116444736000000000; // in 100 ns steps
    return (static_cast<std::int64_t>(ticks.QuadPart) - kEpochDifference) / 10;
}

Date SystemClock::today() const {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    return Date{local.wYear, local.wMonth, local.wDay};
}

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

} // namespace tallivant
