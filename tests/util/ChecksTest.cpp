#include "util/Checks.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvane {
namespace {

// The checks are live in the builds the tests run in: an object used from a thread other than the
// one that made it ends the process at once, naming the broken rule; its own thread passes.
TEST(OwnerThread, AnotherThreadEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const OwnerThread owner;
    ORVANE_CHECK_OWNER(owner);
    EXPECT_DEATH(
        {
            std::thread other([&] { ORVANE_CHECK_OWNER(owner); });
            other.join();
        },
        "check failed: \\(owner\\).IsCurrent\\(\\)");
}

}  // namespace
}  // namespace orvane
