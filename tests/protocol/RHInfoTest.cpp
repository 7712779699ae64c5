// The remote-host record's own rule: the bound on the frame whose size the podium PC reports.
#include <gtest/gtest.h>

#include "protocol/RHInfo.h"

namespace orvane {
namespace {

TEST(RHInfoTest, FrameSizeStaysWithinBounds) {
    CRHInfo rh;
    EXPECT_TRUE(rh.FrameSize().isEmpty());
    EXPECT_TRUE(rh.SetFrameSize(1280, 720));
    EXPECT_EQ(rh.FrameSize(), QSize(1280, 720));
    // Sizes from the network that no monitor has leave the size as it was.
    for (const auto& [w, h] : {std::pair{0, 720},
                               {1280, -1},
                               {8193, 720},
                               {1280, 100000},
                               {2147483647, 2},
                               {8192, 8192},
                               {4321, 8192}})
        EXPECT_FALSE(rh.SetFrameSize(w, h)) << w << "x" << h;
    EXPECT_EQ(rh.FrameSize(), QSize(1280, 720));
    EXPECT_TRUE(rh.SetFrameSize(4320, 8192));  // the largest monitor turned upright
    EXPECT_TRUE(rh.SetFrameSize(8192, 4320));
    EXPECT_EQ(rh.FrameSize(), QSize(8192, 4320));
    // Edges at the ends of the 32-bit range give their true distance, not an overflow.
    const MonitorRect wide{INT32_MIN, 0, INT32_MAX, 10};
    EXPECT_EQ(wide.width(), 4294967295LL);
    EXPECT_FALSE(rh.SetFrameSize(wide.width(), wide.height()));
}

}  // namespace
}  // namespace orvane
