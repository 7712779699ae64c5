#include "sim/HostileFrames.h"

#include <algorithm>
#include <limits>

#include "protocol/TileFrameBlock.h"

namespace orvane::sim {
namespace {

// A few real tiles to build the frame from: those under the timer window, at most four.
std::vector<std::int32_t> SomeTiles(const DesktopScreen& desktop, int frame) {
    std::vector<std::int32_t> tiles = TilesOf(desktop.geometry(), desktop.busyArea(frame));
    if (tiles.empty())
        tiles.push_back(0);
    if (tiles.size() > 4)
        tiles.resize(4);
    return tiles;
}

// The block of a good frame of `tiles`.
std::vector<std::uint8_t> GoodBlock(const DesktopScreen& desktop, FrameEncoder& encoder,
                                    const std::vector<std::int32_t>& tiles) {
    std::vector<std::uint8_t> block;
    const std::span<const std::uint8_t> jpeg =
        encoder.EncodeStrip(desktop.picture(), desktop.geometry(), tiles);
    if (!jpeg.empty())
        BuildTileFrameBlock(tiles, jpeg, block);
    return block;
}

void PutInt(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

HostileFrameOut MakeHostileFrame(HostileFrame kind, const DesktopScreen& desktop, FrameEncoder& encoder,
                                 int frame) {
    HostileFrameOut out;
    const FrameGeometry& g = desktop.geometry();
    out.tiles = SomeTiles(desktop, frame);
    switch (kind) {
        case HostileFrame::kCorruptDeflate: {
            out.packet = MakeFramePacket(GoodBlock(desktop, encoder, out.tiles), frame);
            // The first deflate block header after the two zlib bytes: the reserved block type 3.
            if (out.packet.data.size() > 2)
                out.packet.data[2] |= 0x06;
            out.detail = "the deflate data names the reserved block type";
            break;
        }
        case HostileFrame::kShortBlock: {
            // Eight tiles announced, the block stops after the fourth index.
            std::vector<std::int32_t> tiles = TilesOf(g, desktop.busyArea(frame));
            tiles.resize(std::min<std::size_t>(std::max<std::size_t>(tiles.size(), 1), 8));
            std::vector<std::uint8_t> block = GoodBlock(desktop, encoder, tiles);
            const std::size_t keep = 8 + 4 * ((tiles.size() + 1) / 2);
            if (block.size() > keep)
                block.resize(keep);
            out.tiles = tiles;
            out.packet = MakeFramePacket(block, frame);
            out.detail = "count " + std::to_string(tiles.size()) + ", block of " +
                         std::to_string(block.size()) + " bytes";
            break;
        }
        case HostileFrame::kTilesOutside: {
            const std::vector<std::int32_t> strip = {0, 1, 2, 3};
            std::vector<std::uint8_t> block = GoodBlock(desktop, encoder, strip);
            const std::int32_t bad[4] = {-1, g.tileCount(), g.tileCount() + g.tilesPerRow(),
                                         std::numeric_limits<std::int32_t>::max()};
            for (int i = 0; i < 4 && block.size() >= 24; ++i)
                PutInt(block, 8 + 4 * static_cast<std::size_t>(i), static_cast<std::uint32_t>(bad[i]));
            out.tiles.clear();
            out.packet = MakeFramePacket(block, frame);
            out.detail = "indices -1, " + std::to_string(bad[1]) + ", " + std::to_string(bad[2]) + ", " +
                         std::to_string(bad[3]) + " in a grid of " + std::to_string(g.tileCount());
            break;
        }
        case HostileFrame::kBeforeTileSize:
            out.packet = MakeFramePacket(GoodBlock(desktop, encoder, out.tiles), frame);
            out.detail = "a good frame before \"[RH00007]\"";
            break;
        case HostileFrame::kBadJpeg: {
            std::vector<std::uint8_t> block = GoodBlock(desktop, encoder, out.tiles);
            // Start of image, then zeros where the segments belong.
            const std::size_t jpegAt = 12 + 4 * out.tiles.size();
            for (std::size_t i = jpegAt; i < block.size(); ++i)
                block[i] = i == jpegAt ? 0xFF : i == jpegAt + 1 ? 0xD8 : 0x00;
            out.packet = MakeFramePacket(block, frame);
            out.detail = "the strip is no JPEG";
            break;
        }
        case HostileFrame::kHugeLength:
            out.packet = MakeFramePacket(GoodBlock(desktop, encoder, out.tiles), frame);
            out.packet.value = std::numeric_limits<std::int32_t>::max();
            out.detail = "announces 2147483647 uncompressed bytes";
            break;
        case HostileFrame::kHugePacket: {
            // Check word, a length of 2 GiB, the kind byte of a frame, and nothing after it.
            const auto check = MakeCheckWord(PacketTickByte());
            out.wire.assign(check.begin(), check.end());
            out.wire.resize(9);
            PutInt(out.wire, 4, 0x80000000u);
            out.wire[8] = static_cast<std::uint8_t>(PacketKind::kCompressedFrame);
            out.tiles.clear();
            out.detail = "a packet header announcing 2 GiB";
            break;
        }
    }
    return out;
}

}  // namespace orvane::sim
