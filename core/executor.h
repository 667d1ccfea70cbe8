#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tallivant {

// Runs work that waits (network, key derivation) away from the UI thread. Every task handed over
// is run exactly once; a task must not throw.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void run(std::function<void()> task) = 0;
};

// For tools without an event loop: the task runs at once on the caller's thread.
class InlineExecutor : public Executor {
public:
    void run(std::function<void()> task) override { task(); }
};

// One long-lived worker thread that runs tasks in the order they were handed over. Destroying it
// runs what is still queued, then joins the thread; so it must be destroyed where the tasks can
// still finish (a task waiting for the UI thread needs the UI thread to keep serving it).
class ThreadExecutor : public Executor {
public:
    ThreadExecutor();
    ~ThreadExecutor() override;
    ThreadExecutor(const ThreadExecutor&) = delete;
    ThreadExecutor& operator=(const ThreadExecutor&) = delete;

    void run(std::function<void()> task) override;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread; // last, so that it starts after everything it uses

    void work() noexcept;
};

} // namespace tallivant
