#include "protocol/TileCodec.h"

#include <libdeflate.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace orvane {

namespace {

// The first inflate buffer; it doubles up to a frame's announced length and never shrinks.
constexpr std::size_t kFirstInflateCapacity = 256 * 1024;

}  // namespace

TileGrid TileGrid::ForFrame(int width, int height) {
    if (width <= 0 || height <= 0)
        return {};
    return Over(TileSideFor(width), TileSideFor(height), width, height);
}

TileGrid TileGrid::Over(int tileWidth, int tileHeight, long long areaWidth, long long areaHeight) {
    if (tileWidth <= 0 || tileHeight <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return {};
    const long long columns = areaWidth / tileWidth, rows = areaHeight / tileHeight;
    if (columns <= 0 || rows <= 0 || columns > INT_MAX / rows)
        return {};
    return {tileWidth, tileHeight, static_cast<int>(columns), static_cast<int>(rows)};
}

TileRect TileGrid::Tile(int index) const {
    return {(index % columns) * tileWidth, (index / columns) * tileHeight, tileWidth, tileHeight};
}

bool TileStripSize(const TileGrid& grid, std::size_t count, int& width, int& height) {
    if (grid.empty() || count == 0 || grid.tileHeight > kMaxJpegSide ||
        count > static_cast<std::size_t>(kMaxJpegSide / grid.tileWidth))
        return false;
    width = static_cast<int>(count) * grid.tileWidth;
    height = grid.tileHeight;
    return true;
}

void GatherTiles(const TileGrid& grid, std::span<const std::int32_t> indices, const std::uint8_t* picture,
                 std::size_t pitch, std::uint8_t* strip) {
    const std::size_t rowBytes = static_cast<std::size_t>(grid.tileWidth) * 4;
    const std::size_t stripPitch = rowBytes * indices.size();
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const TileRect tile = grid.Tile(indices[i]);
        const std::uint8_t* from =
            picture + static_cast<std::size_t>(tile.y) * pitch + static_cast<std::size_t>(tile.x) * 4;
        std::uint8_t* to = strip + i * rowBytes;
        for (int y = 0; y < tile.height; ++y, from += pitch, to += stripPitch)
            std::memcpy(to, from, rowBytes);
    }
}

void ScatterTiles(const TileGrid& grid, std::span<const std::int32_t> indices, const std::uint8_t* strip,
                  std::uint8_t* picture, std::size_t pitch, int pictureWidth, int pictureHeight) {
    const std::size_t stripPitch = static_cast<std::size_t>(grid.tileWidth) * 4 * indices.size();
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // 64 bits: a grid laid over a monitor larger than the picture may place tiles far outside.
        const long long column = indices[i] % grid.columns, row = indices[i] / grid.columns;
        const long long x = column * grid.tileWidth, y = row * grid.tileHeight;
        if (x >= pictureWidth || y >= pictureHeight)
            continue;
        const std::size_t rowBytes =
            static_cast<std::size_t>(std::min<long long>(grid.tileWidth, pictureWidth - x)) * 4;
        const long long rows = std::min<long long>(grid.tileHeight, pictureHeight - y);
        const std::uint8_t* from = strip + i * static_cast<std::size_t>(grid.tileWidth) * 4;
        std::uint8_t* to = picture + static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * 4;
        for (long long r = 0; r < rows; ++r, from += stripPitch, to += pitch)
            std::memcpy(to, from, rowBytes);
    }
}

TileDeflater::TileDeflater(int level) : compressor_(libdeflate_alloc_compressor(level)) {}

TileDeflater::~TileDeflater() {
    if (compressor_)
        libdeflate_free_compressor(compressor_);
}

std::span<const std::uint8_t> TileDeflater::Compress(std::span<const std::uint8_t> block) {
    if (!compressor_)
        return {};
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, block.size());
    // The buffer only grows: the largest block so far fixes its size.
    if (out_.size() < bound)
        out_.resize(bound);
    const std::size_t size =
        libdeflate_zlib_compress(compressor_, block.data(), block.size(), out_.data(), out_.size());
    return {out_.data(), size};
}

TileInflater::TileInflater() : decompressor_(libdeflate_alloc_decompressor()) {}

TileInflater::~TileInflater() {
    if (decompressor_)
        libdeflate_free_decompressor(decompressor_);
}

bool TileInflater::Inflate(const CPacket& packet) {
    length_ = 0;
    if (!decompressor_ || packet.kind != PacketKind::kCompressedFrame || packet.value <= 0 ||
        packet.value > kMaxFrameBlockLength)
        return false;
    // One byte beyond the announced length tells "exactly the announced length" from "more".
    const std::size_t limit = static_cast<std::size_t>(packet.value) + 1;
    if (buffer_.empty())
        buffer_.resize(std::min(limit, kFirstInflateCapacity));
    for (;;) {
        const std::size_t room = std::min(buffer_.size(), limit);
        std::size_t produced = 0;
        const auto result = libdeflate_zlib_decompress(decompressor_, packet.data.data(), packet.data.size(),
                                                       buffer_.data(), room, &produced);
        if (result == LIBDEFLATE_SUCCESS) {
            if (produced >= limit)
                return false;  // more than announced
            length_ = produced;
            return true;
        }
        // Too little room: grow (the first frames only) and inflate again from the start.
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room >= limit)
            return false;
        buffer_.resize(std::min(limit, buffer_.size() * 2));
    }
}

CPacket MakeFramePacket(std::span<const std::uint8_t> block, std::int32_t frameNumber) {
    TileDeflater deflater;
    const auto compressed = deflater.Compress(block);
    return CPacket(static_cast<std::int32_t>(block.size()), compressed.data(), compressed.size(),
                   frameNumber);
}

bool InflateFramePacket(const CPacket& packet, std::vector<std::uint8_t>& out) {
    TileInflater inflater;
    if (!inflater.Inflate(packet))
        return false;
    out.assign(inflater.block().begin(), inflater.block().end());
    return true;
}

}  // namespace orvane
