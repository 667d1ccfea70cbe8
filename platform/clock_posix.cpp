/*
 * Reads the wall clock as microseconds since 1970 and as a local calendar date.
 */
#include "core/clock.h"

#include <chrono>
#include <ctime>

namespace tallivant {

std::int64_t SystemClock::nowMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

Date SystemClock::today() const {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // tm counts years from 1900 and months from 0: 124 and 0 mean January 2024.
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

} // namespace tallivant
