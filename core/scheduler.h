#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tallivant {

// Starts and cancels timers on the UI thread. The window gives a QTimer-backed one, tests a
// manual one whose time they advance.
class Scheduler {
public:
    using TimerId = std::uint64_t;
    virtual ~Scheduler() = default;
    virtual TimerId startOnce(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
    virtual TimerId startRepeating(std::chrono::milliseconds period, std::function<void()> fn) = 0;
    virtual void cancel(TimerId id) = 0;
};

// Runs a function on the UI thread (from a worker), optionally waiting for it.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    virtual void post(std::function<void()> fn) = 0;
    virtual void runAndWait(std::function<void()> fn) = 0;
};

// For tools without an event loop: timers never fire, dispatched work runs at once.
class InlineDispatcher : public Dispatcher {
public:
    void post(std::function<void()> fn) override { fn(); }
    void runAndWait(std::function<void()> fn) override { fn(); }
};

class NullScheduler : public Scheduler {
public:
    TimerId startOnce(std::chrono::milliseconds, std::function<void()>) override { return ++m_next; }
    TimerId startRepeating(std::chrono::milliseconds, std::function<void()>) override { return ++m_next; }
    void cancel(TimerId) override {}

private:
    TimerId m_next = 0;
};

} // namespace tallivant
