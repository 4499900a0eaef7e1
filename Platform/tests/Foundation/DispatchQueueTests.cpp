/*
 * Checks the guarantees that DispatchQueue users rely on: main-queue work posted from other
 * threads runs on the main thread, a serial queue runs items in order without overlap, sync on the
 * queue already running does not deadlock, a worker can sync onto the main thread, and asyncAfter
 * never fires early. The test body runs on the main thread.
 */
#include "Platform/Foundation/DispatchQueue.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(DispatchQueue, MainQueueRunsWorkFromOtherThreadsOnTheMainThread)
{
    std::atomic<int> ranOnMain = 0;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            DispatchQueue::main().async([&] {
                if (DispatchQueue::isMainThread()) {
                    ++ranOnMain;
                }
            });
        }
    });
    // The three blocks are only queued after the join; they run on the main thread while waitUntil
    // waits.
    worker.join();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return ranOnMain == 3; }));
}

TEST(DispatchQueue, SerialQueueRunsItemsOneAfterAnotherInOrder)
{
    DispatchQueue queue(QStringLiteral("org.quorvex.osx.velloran.test.serial"));
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    for (int i = 0; i < 50; ++i) {
        queue.async([&, i] {
            // The counter is raised before the lock is taken, so two items running at once would
            // see a count above one even though the push is serialised.
            if (++running > 1) {
                overlapped = true;
            }
            std::lock_guard lock(mutex);
            order.push_back(i);
            --running;
        });
    }
    // An empty sync returns only after every earlier async item on this serial queue has run, so
    // order is complete here.
    queue.sync([] {});
    std::lock_guard lock(mutex);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_FALSE(overlapped);
}

TEST(DispatchQueue, SyncFromTheQueueItselfRunsInsteadOfDeadlocking)
{
    DispatchQueue queue(QStringLiteral("org.quorvex.osx.velloran.test.reentrant"));
    bool inner = false;
    // A nested sync on the same queue would wait on itself if it queued; it must run inline
    // instead.
    queue.sync([&] { queue.sync([&] { inner = true; }); });
    EXPECT_TRUE(inner);

    bool onMain = false;
    DispatchQueue::main().sync([&] { onMain = DispatchQueue::isMainThread(); });
    EXPECT_TRUE(onMain);
}

TEST(DispatchQueue, SyncOnTheMainQueueFromAWorkerWaitsForTheMainThread)
{
    std::atomic<bool> done = false;
    std::atomic<bool> ranOnMain = false;
    DispatchQueue::global().async([&] {
        // This sync can only return once the main thread runs the block, so the worker stays
        // blocked until the test thread is waiting.
        DispatchQueue::main().sync([&] { ranOnMain = DispatchQueue::isMainThread(); });
        done = true;
    });
    EXPECT_TRUE(TestSupport::waitUntil([&] { return done.load(); }));
    EXPECT_TRUE(ranOnMain);
}

TEST(DispatchQueue, AsyncAfterWaitsAtLeastTheDelay)
{
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> done = false;
    std::chrono::steady_clock::duration elapsed {};
    DispatchQueue::global(DispatchQueue::QualityOfService::utility).asyncAfter(100ms, [&] {
        elapsed = std::chrono::steady_clock::now() - start;
        done = true;
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return done.load(); }));
    // Only a lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(elapsed, 100ms);
}

} // namespace
