// WakeSignal: wakes from other threads reach the owner's event loop, fold together, and stop with
// Stop(). Runs under ThreadSanitizer (threads label).
#include "platform/WakeSignal.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "protocol/EventLoopWait.h"

namespace orvane {
namespace {

using orvane::testing::RunEventsUntil;

// Items pushed by other threads, taken by the owner on each wake (the way the mailboxes use it).
struct Inbox {
    std::mutex lock;
    std::vector<int> items;  // guarded by lock
    std::vector<int> taken;  // owner thread
    int calls = 0;           // owner thread
    WakeSignal wake{[this] { Take(); }};

    void Push(int item) {
        {
            std::lock_guard guard(lock);
            items.push_back(item);
        }
        wake.Wake();
    }
    void Take() {
        ++calls;
        std::lock_guard guard(lock);
        taken.insert(taken.end(), items.begin(), items.end());
        items.clear();
    }
};

TEST(WakeSignalTest, EveryItemFromManyThreadsReachesTheOwnerInEachPostersOrder) {
    Inbox inbox;
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&inbox, t] {
            for (int i = 0; i < kEach; ++i)
                inbox.Push(t * kEach + i);
        });
    const bool all = RunEventsUntil([&] { return inbox.taken.size() == kThreads * kEach; });
    for (auto& poster : posters)
        poster.join();  // before any assertion returns: a joinable thread left behind ends the program
    ASSERT_TRUE(all);
    std::vector<int> last(kThreads, -1);
    for (int item : inbox.taken) {
        EXPECT_GT(item, last[item / kEach]) << "a poster's items came out of order";
        last[item / kEach] = item;
    }
}

TEST(WakeSignalTest, WakesBeforeTheOwnerRunsFoldIntoOneCall) {
    Inbox inbox;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            inbox.Push(i);
    });
    poster.join();  // every wake is sent before the owner's loop runs
    ASSERT_TRUE(RunEventsUntil([&] { return inbox.taken.size() == 100; }));
    EXPECT_EQ(inbox.calls, 1);
}

TEST(WakeSignalTest, StoppedSignalCallsNothingWhileAnotherStillWakes) {
    Inbox stopped, witness;
    stopped.wake.Stop();
    std::thread poster([&] {
        stopped.Push(1);
        witness.Push(2);  // sent after the first: once it arrives, the first could have too
    });
    poster.join();
    ASSERT_TRUE(RunEventsUntil([&] { return witness.taken.size() == 1; }));
    orvane::testing::DrainPostedEvents();
    EXPECT_EQ(stopped.calls, 0);
    EXPECT_TRUE(stopped.taken.empty());
}

}  // namespace
}  // namespace orvane
