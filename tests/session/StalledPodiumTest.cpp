// A podium PC that stops reading (its process stopped) while the pad sends, as during sound up:
// the packets go to the socket's writer without holding the window's thread, which keeps answering,
// and the session ends at the packet deadline with the usual lost-connection message.
#include <signal.h>

#include <thread>

#include "session/SessionFixture.h"

namespace orvane::testing {
namespace {

TEST_F(SessionTest, PodiumThatStopsReadingNeverHoldsTheWindow) {
    ASSERT_NO_FATAL_FAILURE(StartClassroom({"-q"}));
    SessionTimings timings = Timings();
    timings.packetDeadlineMs = 3000;
    StartSession(timings);
    ASSERT_TRUE(WaitForReceived("podium", "[RC00023]1"));
    ASSERT_FALSE(host_.finished());

    ASSERT_EQ(::kill(sim_->pid(), SIGSTOP), 0);
    // Sound blocks from a capture thread, far more than the system buffers for a reader that reads
    // nothing (64 × 512 KiB).
    std::thread capture([this] {
        const std::vector<std::uint8_t> samples(512u * 1024, 0);
        for (int i = 0; i < 64; ++i)
            session_->PostPacket(std::make_unique<CPacket>(static_cast<std::int32_t>(samples.size()),
                                                           samples.data(), samples.size()));
    });
    capture.join();
    // The window's thread answers while the packets wait: a timer's ticks (a tap would be handled
    // the same way) keep coming until the lost connection ends the session.
    int ticksBeforeEnd = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!host_.finished())
            ++ticksBeforeEnd;
    });
    tick.start();
    const bool ended = RunUntilFinished();
    ::kill(sim_->pid(), SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_GE(ticksBeforeEnd, 5) << "the window's loop stood still while the podium PC read nothing";
    EXPECT_EQ(host_.Messages(), std::vector<std::string>{S(229)});
}

}  // namespace
}  // namespace orvane::testing
