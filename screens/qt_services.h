#pragma once

#include "core/scheduler.h"

#include <QObject>
#include <unordered_map>

class QTimer;

namespace tallivant::screens {

// The controller's timers as QTimers on the UI thread.
class QtScheduler : public Scheduler {
public:
    explicit QtScheduler(QObject* owner);
    ~QtScheduler() override;
    TimerId startOnce(std::chrono::milliseconds delay, std::function<void()> fn) override;
    TimerId startRepeating(std::chrono::milliseconds period, std::function<void()> fn) override;
    void cancel(TimerId id) override;

private:
    TimerId start(std::chrono::milliseconds interval, bool once, std::function<void()> fn);
    QObject* m_owner;
    TimerId m_next = 0;
    std::unordered_map<TimerId, QTimer*> m_timers;
};

// Runs work handed over by a worker thread on the UI thread.
class QtDispatcher : public Dispatcher {
public:
    explicit QtDispatcher(QObject* uiObject)
        : m_ui(uiObject) {}
    void post(std::function<void()> fn) override;
    void runAndWait(std::function<void()> fn) override;

private:
    QObject* m_ui;
};

} // namespace tallivant::screens
