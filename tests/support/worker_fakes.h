#pragma once

// Fakes for code that hands work to a worker and back to the UI thread. The test's own thread
// plays the UI thread; the test decides when queued work runs, and on which thread. Every wait
// gives up after kPatience so that a broken test fails instead of hanging.

#include "core/executor.h"
#include "core/scheduler.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

namespace tallivant::test {

inline constexpr std::chrono::seconds kPatience{30};

// A one-way door between threads: wait() returns once open() was called.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }
    // False when the gate stayed shut for kPatience.
    [[nodiscard]] bool wait() {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, kPatience, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// Keeps the tasks handed to it until the test runs them.
class QueuedExecutor : public Executor {
public:
    void run(std::function<void()> task) override {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    std::size_t queued() const {
        std::lock_guard lock(m_mutex);
        return m_tasks.size();
    }
    // Runs the oldest task on the calling thread; false when there was none.
    bool runNext() {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) return false;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
};

// The UI thread's event queue: the thread that creates it is the UI thread, and what other threads
// post or run-and-wait waits until that thread calls runOne().
class QueueDispatcher : public Dispatcher {
public:
    QueueDispatcher()
        : m_uiThread(std::this_thread::get_id()) {}

    std::thread::id uiThread() const { return m_uiThread; }

    void post(std::function<void()> fn) override { push(std::move(fn)); }

    void runAndWait(std::function<void()> fn) override {
        if (std::this_thread::get_id() == m_uiThread) {
            fn();
            return;
        }
        auto done = std::make_shared<Gate>();
        push([fn = std::move(fn), done] {
            // An event loop does not carry exceptions back to the waiting thread; callers must not
            // rely on it.
            try {
                fn();
            } catch (...) {
                ADD_FAILURE() << "an exception escaped a function run on the UI thread for a waiting thread";
            }
            done->open();
        });
        if (!done->wait()) ADD_FAILURE() << "the UI thread never ran a call that a worker waited for";
    }

    // On the UI thread: runs the oldest queued call, first waiting for one to arrive. False when
    // none came within kPatience. An exception from a posted call comes out of here.
    [[nodiscard]] bool runOne() {
        std::function<void()> fn;
        {
            std::unique_lock lock(m_mutex);
            if (!m_cv.wait_for(lock, kPatience, [this] { return !m_queue.empty(); })) return false;
            fn = std::move(m_queue.front());
            m_queue.pop_front();
        }
        fn();
        return true;
    }
    // Waits until at least `count` calls are queued, running none; false after kPatience.
    [[nodiscard]] bool waitForQueued(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, kPatience, [&] { return m_queue.size() >= count; });
    }
    std::size_t queued() const {
        std::lock_guard lock(m_mutex);
        return m_queue.size();
    }

private:
    const std::thread::id m_uiThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_queue;

    void push(std::function<void()> fn) {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(fn));
        }
        m_cv.notify_all();
    }
};

// The program's sync worker, one task at a time: runs the executor's next queued task on a thread
// of its own. finish() keeps the UI thread serving that task until it is done, then joins.
class Worker {
public:
    Worker(QueuedExecutor& executor, QueueDispatcher& dispatcher)
        : m_dispatcher(dispatcher)
        , m_thread([&executor, &dispatcher, this] {
            executor.runNext();
            dispatcher.post([this] { m_finished = true; });
        }) {}
    ~Worker() {
        while (m_thread.joinable()) {
            try {
                finish();
            } catch (...) {
                ADD_FAILURE() << "an exception came out of the UI thread's queue unexpectedly";
            }
        }
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs the UI thread's queue up to the worker's last post. An exception from a posted call
    // comes out of here; calling finish() again carries on after it.
    void finish() {
        while (!m_finished)
            if (!m_dispatcher.runOne()) {
                ADD_FAILURE() << "the worker never finished";
                break;
            }
        m_thread.join();
    }

private:
    QueueDispatcher& m_dispatcher;
    bool m_finished = false; // UI thread only
    std::thread m_thread;
};

} // namespace tallivant::test
