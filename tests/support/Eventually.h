// Polls a condition from a plain thread (no event loop) until it holds. The limit only stops a broken
// run from hanging; it is not a measurement, and no test asserts on how long anything took.
// Tests that need their thread's Qt events delivered meanwhile use RunEventsUntil instead.
#pragma once

#include <chrono>
#include <thread>

namespace orvane::testsupport {

template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(30),
                std::chrono::milliseconds poll = std::chrono::milliseconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace orvane::testsupport
