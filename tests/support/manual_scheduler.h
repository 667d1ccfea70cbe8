#pragma once

#include "core/scheduler.h"

#include <chrono>
#include <functional>
#include <map>

namespace tallivant::test {

// A scheduler whose time moves only when the test advances it. Timers due within the advanced
// span fire in due order (ties in start order), each seeing the time it was due at.
class ManualScheduler : public Scheduler {
public:
    using Ms = std::chrono::milliseconds;

    TimerId startOnce(Ms delay, std::function<void()> fn) override { return add(delay, Ms(0), std::move(fn)); }
    TimerId startRepeating(Ms period, std::function<void()> fn) override { return add(period, period, std::move(fn)); }
    void cancel(TimerId id) override { m_timers.erase(id); }

    void advance(Ms span);
    Ms now() const { return m_now; }
    // Timers waiting to fire.
    std::size_t pending() const { return m_timers.size(); }
    // When the timer fires next, or -1 ms when it is not running.
    Ms dueAt(TimerId id) const;

private:
    struct Timer {
        Ms due;
        Ms period; // 0 for a one-shot timer
        std::function<void()> fn;
    };
    Ms m_now{0};
    TimerId m_next = 0;
    std::map<TimerId, Timer> m_timers;

    TimerId add(Ms delay, Ms period, std::function<void()> fn);
};

} // namespace tallivant::test
