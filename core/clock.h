#pragma once

#include "date.h"

#include <cstdint>

namespace tallivant {

// Where "now" and "today" come from. The command-line tool's --today and the tests set them.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMicros() const = 0; // since 1970-01-01 UTC
    virtual Date today() const = 0;             // the local calendar date
};

class SystemClock : public Clock {
public:
    std::int64_t nowMicros() const override;
    Date today() const override;
};

// Real time, but a fixed calendar day.
class FixedDayClock : public SystemClock {
public:
    explicit FixedDayClock(Date day)
        : m_day(day) {}
    Date today() const override { return m_day; }
    void setToday(Date day) { m_day = day; }

private:
    Date m_day;
};

const Clock& systemClock();

} // namespace tallivant
