/*
 * Checks that ThreadExecutor runs its tasks one after another on a single thread of its own, and
 * that its destructor returns only once they have all finished.
 */
#include "core/executor.h"
#include "support/worker_fakes.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tallivant {
namespace {

TEST(ThreadExecutor, RunsTasksInOrderOnOneThreadOfItsOwn) {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    {
        // The inner scope destroys the executor before the checks, so they can read both vectors
        // without the lock.
        ThreadExecutor executor;
        for (int i = 0; i < 50; ++i)
            executor.run([&, i] {
                std::lock_guard lock(mutex);
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
    }
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    for (const auto& id : threads)
        EXPECT_EQ(id, threads.front());
}

TEST(ThreadExecutor, DestroyingItFinishesEverythingHandedOver) {
    test::Gate started;
    test::Gate release;
    bool firstDone = false;
    bool secondDone = false;
    auto executor = std::make_unique<ThreadExecutor>();
    executor->run([&] {
        started.open();
        EXPECT_TRUE(release.wait());
        firstDone = true;
    });
    executor->run([&] { secondDone = true; });
    ASSERT_TRUE(started.wait());
    // Destroyed while the first task still runs and the second still waits.
    std::thread destroyer([&] { executor.reset(); });
    // Destruction waits for the first task, which waits for this gate. Resetting on this thread
    // would therefore block before the gate could open.
    release.open();
    destroyer.join();
    EXPECT_TRUE(firstDone);
    EXPECT_TRUE(secondDone);
}

} // namespace
} // namespace tallivant
