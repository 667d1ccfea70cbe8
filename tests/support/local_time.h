#pragma once

#include "core/date.h"

#include <cstdint>
#include <ctime>

namespace tallivant::test {

// Milliseconds since the epoch of a wall-clock time on this computer, as the sync screen reads it.
inline std::int64_t localMillis(Date day, int hour, int minute) {
    std::tm t{};
    t.tm_year = day.year - 1900;
    t.tm_mon = day.month - 1;
    t.tm_mday = day.day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t)) * 1000;
}

} // namespace tallivant::test
