// Screen-up acknowledgements through the real session: frames the pad sends reach the simulated
// podium PC, which answers "[RH00002]<n>" directly or through the relay; the session hands every
// answer to its flow-control object, and broken answers leave it alone.
#include "protocol/TileFrameBlock.h"
#include "session/SessionFixture.h"

namespace orvane::testing {
namespace {

struct AckCase {
    const char* name;
    std::vector<std::string> args;
    bool relay;
    long ignored;  // broken acknowledgements the flow control must have refused
};
void PrintTo(const AckCase& c, std::ostream* out) {
    *out << c.name;
}

class ScreenUpAckTest : public SessionTest, public ::testing::WithParamInterface<AckCase> {};

TEST_P(ScreenUpAckTest, AcknowledgementsReachTheFlowControl) {
    StartClassroom(GetParam().args);
    StartSession(GetParam().relay ? RelayTimings() : Timings());
    ASSERT_TRUE(WaitForReceived("podium", "[RC00023]1"));
    ASSERT_EQ(session_->mode(), GetParam().relay ? CSession::kModeRelay : CSession::kModeDirect);

    ScreenUpFlow& flow = session_->screenUpFlow();
    flow.Reset();
    std::vector<std::uint8_t> block;
    const std::vector<std::int32_t> tiles = {0};
    const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    BuildTileFrameBlock(tiles, jpeg, block);
    for (std::uint32_t number = 0; number < 3; ++number) {
        ASSERT_TRUE(flow.Admit(number + 1));
        ASSERT_TRUE(session_->SendOverTransport(MakeFramePacket(block, static_cast<std::int32_t>(number)),
                                                session_->mode()));
    }
    ASSERT_TRUE(RunEventsUntil([&] { return flow.lastAcknowledged() == 2 || host_.finished(); }));
    EXPECT_FALSE(flow.pending());
    EXPECT_EQ(flow.lastSent(), 3u);
    EXPECT_EQ(flow.ignored(), GetParam().ignored);
    EXPECT_EQ(FailedChecks(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ScreenUpAckTest,
    ::testing::Values(
        AckCase{"direct", {}, false, 0}, AckCase{"relay", {"--scenario", "relay"}, true, 0},
        AckCase{"slow", {"--scenario", "screen-up-slow-acks", "--screen-up-ack-delay", "200"}, false, 0},
        // Seven "[RH00002]" texts that are no frame number come before each right one.
        AckCase{"garbage", {"--scenario", "screen-up-garbage-acks"}, false, 3 * 7}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::testing
