// The remote-host record's own rules: the bound on the frame whose size the podium PC reports, and
// a geometry that readers on other threads only ever see whole.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

// The receive thread reads the tile size while the record's writer replaces it: each snapshot holds
// one report's pair, never the width of one with the height of another.
TEST(RHInfoTest, ReadersSeeTheTileSizeAndOriginOfOneReport) {
    CRHInfo rh;
    rh.SetTileSize(80, 80);
    rh.SetOrigin(0, 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            rh.SetTileSize(i % 2 ? 120 : 80, i % 2 ? 135 : 80);
            rh.SetOrigin(i % 2 ? -1920 : 0, i % 2 ? -200 : 0);
        }
        done = true;
    });
    long mixed = 0;
    while (!done) {
        const RemoteHostGeometry g = rh.Snapshot();
        mixed += (g.tileWidth == 80) != (g.tileHeight == 80);
        mixed += (g.originX == 0) != (g.originY == 0);
    }
    writer.join();
    EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace orvane
