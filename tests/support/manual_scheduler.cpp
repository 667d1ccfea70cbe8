#include "manual_scheduler.h"

namespace tallivant::test {

Scheduler::TimerId ManualScheduler::add(Ms delay, Ms period, std::function<void()> fn) {
    TimerId id = ++m_next;
    m_timers.emplace(id, Timer{m_now + delay, period, std::move(fn)});
    return id;
}

ManualScheduler::Ms ManualScheduler::dueAt(TimerId id) const {
    auto it = m_timers.find(id);
    return it == m_timers.end() ? Ms(-1) : it->second.due;
}

void ManualScheduler::advance(Ms span) {
    const Ms target = m_now + span;
    for (;;) {
        // The earliest due timer; ids grow with start order, so the first found wins ties.
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due)) next = it;
        if (next == m_timers.end()) break;
        m_now = next->second.due;
        std::function<void()> fn = next->second.fn; // the callback may cancel or restart its own timer
        if (next->second.period.count() > 0)
            next->second.due += next->second.period;
        else
            m_timers.erase(next);
        fn();
    }
    m_now = target;
}

} // namespace tallivant::test
