#include "sim/FrameEncoder.h"

#include <chrono>
#include <cstring>

#include "protocol/TileFrameBlock.h"

namespace orvane::sim {

FrameEncoder::FrameEncoder(int jpegQuality) : jpeg_(std::make_unique<TileJpegEncoder>(jpegQuality, 420)) {}

FrameEncoder::~FrameEncoder() = default;

std::span<const std::uint8_t> FrameEncoder::EncodeStrip(const QImage& picture, const FrameGeometry& g,
                                                        const std::vector<std::int32_t>& tiles) {
    if (tiles.empty())
        return {};
    const int count = static_cast<int>(tiles.size());
    const int stripWidth = count * g.tileWidth;
    const std::size_t pitch = static_cast<std::size_t>(stripWidth) * 4;
    const std::size_t rowBytes = static_cast<std::size_t>(g.tileWidth) * 4;
    strip_.resize(pitch * static_cast<std::size_t>(g.tileHeight));
    const int perRow = g.tilesPerRow();
    for (int i = 0; i < count; ++i) {
        const int left = (tiles[i] % perRow) * g.tileWidth;
        const int top = (tiles[i] / perRow) * g.tileHeight;
        // A tile off the picture (tests send indices outside the grid on purpose) goes out black.
        const bool inside = tiles[i] >= 0 && left + g.tileWidth <= picture.width();
        for (int y = 0; y < g.tileHeight; ++y) {
            std::uint8_t* to =
                strip_.data() + static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(i) * rowBytes;
            if (inside && top + y < picture.height())
                std::memcpy(to, picture.constScanLine(top + y) + static_cast<std::size_t>(left) * 4,
                            rowBytes);
            else
                std::memset(to, 0, rowBytes);
        }
    }
    return jpeg_->Encode(strip_.data(), stripWidth, static_cast<int>(pitch), g.tileHeight);
}

CPacket FrameEncoder::Encode(const QImage& picture, const FrameGeometry& g, int frame,
                             const std::vector<std::int32_t>& tiles, FrameCost* cost) {
    const auto start = std::chrono::steady_clock::now();
    const std::span<const std::uint8_t> jpeg = EncodeStrip(picture, g, tiles);
    if (jpeg.empty())
        return {};
    BuildTileFrameBlock(tiles, jpeg, block_);
    CPacket packet = MakeFramePacket(block_, frame);
    if (cost) {
        cost->jpegBytes = jpeg.size();
        cost->blockBytes = block_.size();
        cost->encodeMicros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                .count();
    }
    return packet;
}

}  // namespace orvane::sim
