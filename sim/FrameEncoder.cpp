#include "sim/FrameEncoder.h"

#include <chrono>
#include <cstring>

#include "protocol/TileFrameBlock.h"

namespace orvane::sim {

FrameEncoder::FrameEncoder(int jpegQuality) : jpeg_(std::make_unique<TileJpegEncoder>(jpegQuality, 420)) {}

FrameEncoder::~FrameEncoder() = default;

std::span<const std::uint8_t> FrameEncoder::EncodeStrip(const QImage& picture, const FrameGeometry& g,
                                                        const std::vector<std::int32_t>& tiles) {
    const TileGrid grid = g.grid();
    int stripWidth = 0, stripHeight = 0;
    if (!TileStripSize(grid, tiles.size(), stripWidth, stripHeight) ||
        picture.width() < grid.columns * grid.tileWidth || picture.height() < grid.rows * grid.tileHeight)
        return {};
    // A tile outside the grid (tests send such indices on purpose) goes out black: tile 0 stands in
    // for it while gathering, then its place in the strip is cleared.
    inGrid_.assign(tiles.begin(), tiles.end());
    for (std::int32_t& t : inGrid_)
        if (t < 0 || t >= grid.count())
            t = 0;
    const std::size_t pitch = static_cast<std::size_t>(stripWidth) * 4;
    const std::size_t rowBytes = static_cast<std::size_t>(grid.tileWidth) * 4;
    strip_.resize(pitch * static_cast<std::size_t>(stripHeight));
    GatherTiles(grid, inGrid_, picture.constBits(), static_cast<std::size_t>(picture.bytesPerLine()),
                strip_.data());
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i] != inGrid_[i])
            for (int y = 0; y < stripHeight; ++y)
                std::memset(strip_.data() + static_cast<std::size_t>(y) * pitch + i * rowBytes, 0, rowBytes);
    return jpeg_->Encode(strip_.data(), stripWidth, static_cast<int>(pitch), stripHeight);
}

CPacket FrameEncoder::Encode(const QImage& picture, const FrameGeometry& g, int frame,
                             const std::vector<std::int32_t>& tiles, FrameCost* cost) {
    const auto start = std::chrono::steady_clock::now();
    const std::span<const std::uint8_t> jpeg = EncodeStrip(picture, g, tiles);
    if (jpeg.empty())
        return {};
    BuildTileFrameBlock(tiles, jpeg, block_);
    const std::span<const std::uint8_t> deflated = deflater_.Compress(block_);
    if (deflated.empty())
        return {};
    CPacket packet(static_cast<std::int32_t>(block_.size()), deflated.data(), deflated.size(), frame);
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
