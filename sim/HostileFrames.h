// Broken screen frames for testing the pad remote's frame reader: each is what a faulty or hostile
// teacher program could send during remote control. All but the huge packet are well-formed
// packets whose contents lie: the deflate data, the block's counts, the tile indices, the JPEG or
// the announced length. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Packet.h"
#include "sim/FrameEncoder.h"
#include "sim/PodiumDesktop.h"
#include "sim/SimOptions.h"

namespace orvane::sim {

struct HostileFrameOut {
    CPacket packet;                   // kind 0 for kHugePacket
    std::vector<std::uint8_t> wire;   // kHugePacket: the raw bytes to write
    std::vector<std::int32_t> tiles;  // the grid's tiles the frame names (they may be painted wrongly)
    std::string detail;               // what is wrong, for the log
};

// Frame `frame` of kind `kind`, made from `desktop`'s current picture around its busy area.
HostileFrameOut MakeHostileFrame(HostileFrame kind, const DesktopScreen& desktop, FrameEncoder& encoder,
                                 int frame);

}  // namespace orvane::sim
