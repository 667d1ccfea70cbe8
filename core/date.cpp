/*
 * Converts between civil dates, day numbers counted from 1970-01-01, and text. The day number is
 * the hub: addDays and weekday do plain integer arithmetic on it and need no calendar rules of
 * their own. readDate checks the shape of a text first and leaves the calendar check to
 * isValidDate, while the conversions take their input unchecked.
 */
#include "date.h"

#include <cstdio>

namespace tallivant {

namespace {
bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
} // namespace

int daysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeap(year)) return 29;
    return kDays[(month - 1) % 12];
}

bool isValidDate(int year, int month, int day) {
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

// Howard Hinnant's days_from_civil / civil_from_days.
long long toDayNumber(const Date& d) {
    // Years run from March here, so a leap day comes last and shifts no later month. 1970-01-01
    // gives y 1969, era 4, yoe 369, mp 10, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is
    // 0.
    long long y = d.year - (d.month <= 2 ? 1 : 0);
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long mp = (d.month + 9) % 12;
    long long doy = (153 * mp + 2) / 5 + d.day - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Date fromDayNumber(long long z) {
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    // Leap days are taken out before dividing by 365: doe 1460 is a leap day, and (1460 - 1) / 365
    // keeps it in year 3, where 1460 / 365 would give 4.
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return Date{static_cast<int>(y + (month <= 2 ? 1 : 0)), month, day};
}

Date addDays(const Date& d, long long n) {
    return fromDayNumber(toDayNumber(d) + n);
}

int weekday(const Date& d) {
    long long z = toDayNumber(d); // 1970-01-01 was a Thursday (3)
    // The remainder keeps the sign of z: 1969-12-28 is day -4, so w is -1 and becomes 6, Sunday.
    long long w = (z + 3) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

std::string dateText(const Date& d) {
    char buf[32];
    // The width in %04d counts a minus sign, so the sign is printed apart: year -5 gives -0005,
    // not -005.
    if (d.year >= 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    else
        std::snprintf(buf, sizeof buf, "-%04d-%02d-%02d", -d.year, d.month, d.day);
    return buf;
}

std::optional<Date> readDate(std::string_view text) {
    if (text.size() < 10) return std::nullopt;
    auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!digit(i)) return std::nullopt;
    if (text[4] != '-' || text[7] != '-') return std::nullopt;
    auto num = [&](std::size_t from, std::size_t n) {
        int v = 0;
        for (std::size_t i = from; i < from + n; ++i)
            v = v * 10 + (text[i] - '0');
        return v;
    };
    Date d{num(0, 4), num(5, 2), num(8, 2)};
    if (!isValidDate(d.year, d.month, d.day)) return std::nullopt;
    return d;
}

std::optional<Date> readDate(const Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return readDate(std::string_view(*s));
    return std::nullopt;
}

std::string timestampText(std::int64_t microsSinceEpoch) {
    std::int64_t seconds = microsSinceEpoch / 1000000;
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates toward zero, so second -1 gives day 0 and rest -1; this turns it into day
    // -1, 23:59:59.
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    Date d = fromDayNumber(days);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", d.year, d.month, d.day, static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return buf;
}

} // namespace tallivant
