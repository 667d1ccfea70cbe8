#include "core/clock.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>

namespace tallivant {
namespace {

std::int64_t chronoMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

Date localDate() {
    std::time_t t = std::time(nullptr);
    const std::tm* local = std::localtime(&t);
    return Date{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

// The system clock against the standard library's: same epoch, same unit, same local day.
TEST(SystemClock, AgreesWithTheStandardClock) {
    const Clock& clock = systemClock();
    const std::int64_t before = chronoMicros();
    const std::int64_t now = clock.nowMicros();
    const std::int64_t after = chronoMicros();
    // Clocks of different resolution may round a few milliseconds apart, never more.
    EXPECT_GE(now, before - 20000);
    EXPECT_LE(now, after + 20000);

    const Date dayBefore = localDate();
    const Date today = clock.today();
    const Date dayAfter = localDate();
    EXPECT_TRUE(today == dayBefore || today == dayAfter) << dateText(today) << " vs " << dateText(dayBefore);
}

} // namespace
} // namespace tallivant
