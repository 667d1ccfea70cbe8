#pragma once

#include "value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tallivant {

// A civil calendar date.
struct Date {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31

    auto operator<=>(const Date&) const = default;
    bool operator==(const Date&) const = default;
};

bool isValidDate(int year, int month, int day);
int daysInMonth(int year, int month);
// Days since 1970-01-01 and back; exact for every proleptic Gregorian date.
long long toDayNumber(const Date& d);
Date fromDayNumber(long long days);
Date addDays(const Date& d, long long n);
// 0 = Monday … 6 = Sunday.
int weekday(const Date& d);

// The stored form of a date: YYYY-MM-DD (the year padded to four digits).
std::string dateText(const Date& d);
// A date from a stored value: a text whose first 10 characters are a valid YYYY-MM-DD date.
std::optional<Date> readDate(const Value& v);
std::optional<Date> readDate(std::string_view text);

// A moment as text that sorts in time order and fits in a file name: 20250314-093000 (UTC).
std::string timestampText(std::int64_t microsSinceEpoch);

} // namespace tallivant
