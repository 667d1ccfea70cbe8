/*
 * Puts callbacks on the thread of a QObject given at construction: QtScheduler with one QTimer per
 * id, kept in m_timers until it is cancelled or, if it runs once, fires; QtDispatcher with queued
 * calls.
 */
#include "qt_services.h"

#include <QThread>
#include <QTimer>

namespace tallivant::screens {

QtScheduler::QtScheduler(QObject* owner)
    : m_owner(owner) {}

// The timers are m_owner's children too, so the scheduler has to be destroyed before its owner.
QtScheduler::~QtScheduler() {
    for (auto& [id, timer] : m_timers)
        delete timer;
}

Scheduler::TimerId QtScheduler::start(std::chrono::milliseconds interval, bool once, std::function<void()> fn) {
    const TimerId id = ++m_next;
    auto* timer = new QTimer(m_owner);
    timer->setSingleShot(once);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, m_owner, [this, id, once, fn = std::move(fn)] {
        // The id is gone before fn runs, so cancelling it from there does nothing.
        if (once) cancel(id);
        fn();
    });
    m_timers[id] = timer;
    timer->start();
    return id;
}

Scheduler::TimerId QtScheduler::startOnce(std::chrono::milliseconds delay, std::function<void()> fn) {
    return start(delay, true, std::move(fn));
}

Scheduler::TimerId QtScheduler::startRepeating(std::chrono::milliseconds period, std::function<void()> fn) {
    return start(period, false, std::move(fn));
}

void QtScheduler::cancel(TimerId id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    it->second->stop();
    // A callback may cancel its own timer, which must survive until its signal returns.
    it->second->deleteLater();
    m_timers.erase(it);
}

void QtDispatcher::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(m_ui, std::move(fn), Qt::QueuedConnection);
}

void QtDispatcher::runAndWait(std::function<void()> fn) {
    // A blocking call queued to the current thread would wait for itself for ever.
    if (QThread::currentThread() == m_ui->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(m_ui, std::move(fn), Qt::BlockingQueuedConnection);
}

} // namespace tallivant::screens
