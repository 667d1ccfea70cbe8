#include "executor.h"

namespace tallivant {

ThreadExecutor::ThreadExecutor()
    : m_thread([this] { work(); }) {}

ThreadExecutor::~ThreadExecutor() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void ThreadExecutor::run(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

// noexcept: a task that throws has nobody to report to, so it ends the program rather than dying
// unseen with the worker.
void ThreadExecutor::work() noexcept {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty()) return; // stopping, and nothing handed over is left undone
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

} // namespace tallivant
