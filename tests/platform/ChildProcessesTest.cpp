// The pad ends what it starts: a helper that detaches itself (double fork, new session, SIGTERM
// ignored) comes back to the pad as its child and is ended with the rest; nothing else is touched.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/ChildProcesses.h"
#include "support/Eventually.h"

namespace orvane {
namespace {

bool IsChild(pid_t pid) {
    const std::vector<pid_t> children = ChildProcesses();
    return std::find(children.begin(), children.end(), pid) != children.end();
}

// Starts a helper the way daemons detach: the middle process starts it in a session of its own and
// ends at once. The helper ignores SIGTERM. Its pid comes back through a pipe.
pid_t StartDetachedHelper() {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t middle = ::fork();
    if (middle == 0) {
        const pid_t helper = ::fork();
        if (helper == 0) {
            ::setsid();
            ::signal(SIGTERM, SIG_IGN);
            ::close(fds[0]);
            ::close(fds[1]);
            while (true)
                ::pause();
        }
        (void)!::write(fds[1], &helper, sizeof helper);
        ::_exit(0);
    }
    ::close(fds[1]);
    pid_t helper = -1;
    if (::read(fds[0], &helper, sizeof helper) != sizeof helper)
        helper = -1;
    ::close(fds[0]);
    ::waitpid(middle, nullptr, 0);
    return helper;
}

TEST(ChildProcesses, DetachedHelpersComeBackAndEndWithTheProgram) {
    ASSERT_TRUE(AdoptDescendants());
    const pid_t helper = StartDetachedHelper();
    ASSERT_GT(helper, 0);
    // Its parent ended: it is this process's child now, not init's.
    ASSERT_TRUE(testsupport::Eventually([&] { return IsChild(helper); }, std::chrono::seconds(10)));

    EXPECT_EQ(EndDescendants(300), 1);  // SIGTERM ignored: ended by SIGKILL after the grace
    EXPECT_NE(::kill(helper, 0), 0);    // ended and reaped
    EXPECT_TRUE(ChildProcesses().empty());
    EXPECT_EQ(EndDescendants(300), 0);
}

}  // namespace
}  // namespace orvane
