// The tile codec of screen frames, shared by both directions: the tile grid of a frame, gathering
// tiles out of a picture into a strip and scattering a decoded strip back, and the deflate and
// inflate of a tile frame block (TileFrameBlock.h has the block's layout, TileJpeg.h the strip's
// JPEG). Screen up, the receive path, the simulated podium PC and the benchmarks all use these.
//
// Threads: the grid and the copy functions are pure; a TileDeflater or TileInflater belongs to one
// thread at a time and keeps its buffers, so a steady stream of frames allocates nothing.
//
// Trust: a grid made from the podium PC's tile size (TileGrid::Over) comes from the network and is
// empty when it does not fit; packets given to the inflater come from the network and are bounded
// by their announced length and kMaxFrameBlockLength. The copy functions trust their caller: every
// index lies in the grid (ParseTileFrameBlock checks that) and the buffers hold what is stated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/Packet.h"
#include "protocol/TileFrameBlock.h"

struct libdeflate_compressor;
struct libdeflate_decompressor;

namespace orvane {

// The widest or highest picture libjpeg-turbo writes or reads (its JPEG_MAX_DIMENSION; the header
// itself would hold 65535).
inline constexpr int kMaxJpegSide = 65500;
// The deflate level of every frame block (libdeflate, zlib format).
inline constexpr int kFrameDeflateLevel = 9;

// A tile's place in the frame, in pixels.
struct TileRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const TileRect&) const = default;
};

// The grid a frame is cut into: `columns` × `rows` tiles of `tileWidth` × `tileHeight` pixels,
// numbered row by row from 0 at the top-left. An empty grid (count() == 0) has no tiles.
struct TileGrid {
    int tileWidth = 0;
    int tileHeight = 0;
    int columns = 0;
    int rows = 0;

    // The grid of a frame of `width` × `height` by the tile-side rule (TileSideFor): the tiles
    // cover the whole frame. Empty for a side of 0 or below.
    static TileGrid ForFrame(int width, int height);
    // Tiles of a given size laid over an area (the podium PC's reported tile size over its monitor):
    // as many whole tiles as fit. Empty when a side is 0 or below, no whole tile fits, or the tile
    // count would not fit in 32 bits.
    static TileGrid Over(int tileWidth, int tileHeight, long long areaWidth, long long areaHeight);

    int count() const { return columns * rows; }
    bool empty() const { return count() <= 0; }
    // Tile `index` (0 <= index < count()).
    TileRect Tile(int index) const;
    bool operator==(const TileGrid&) const = default;
};

// The strip of `count` tiles side by side: (count × tileWidth) × tileHeight pixels. False when the
// strip is empty or wider or higher than a JPEG can be.
bool TileStripSize(const TileGrid& grid, std::size_t count, int& width, int& height);

// Copies the listed tiles out of `picture` (BGRA, rows `pitch` bytes apart, covering the grid) into
// `strip`, tile i at x = i × tileWidth; the strip's rows are indices.size() × tileWidth × 4 bytes.
void GatherTiles(const TileGrid& grid, std::span<const std::int32_t> indices, const std::uint8_t* picture,
                 std::size_t pitch, std::uint8_t* strip);

// The reverse: tile i of `strip` goes to its place in `picture` (BGRA, `pictureWidth` ×
// `pictureHeight` pixels, rows `pitch` bytes apart). Tiles are clipped to the picture, and a tile
// that starts outside it is skipped, so a grid larger than the picture writes nothing beyond it.
void ScatterTiles(const TileGrid& grid, std::span<const std::int32_t> indices, const std::uint8_t* strip,
                  std::uint8_t* picture, std::size_t pitch, int pictureWidth, int pictureHeight);

// Deflates frame blocks into the zlib format the podium PC's uncompress reads.
class TileDeflater {
  public:
    explicit TileDeflater(int level = kFrameDeflateLevel);
    ~TileDeflater();
    TileDeflater(const TileDeflater&) = delete;
    TileDeflater& operator=(const TileDeflater&) = delete;

    // The zlib stream of `block`, valid until the next call; empty when compression failed.
    std::span<const std::uint8_t> Compress(std::span<const std::uint8_t> block);

  private:
    libdeflate_compressor* compressor_;
    std::vector<std::uint8_t> out_;
};

// Inflates compressed-frame packets (kind 12) into a kept buffer that grows with the data actually
// inflated, never with the announced length alone.
class TileInflater {
  public:
    TileInflater();
    ~TileInflater();
    TileInflater(const TileInflater&) = delete;
    TileInflater& operator=(const TileInflater&) = delete;

    // False, with block() empty, for another packet kind, an announced length outside
    // 1..kMaxFrameBlockLength, data that does not inflate, and data that inflates past the
    // announced length. On success block() holds the block until the next call.
    bool Inflate(const CPacket& packet);
    std::span<const std::uint8_t> block() const { return {buffer_.data(), length_}; }

  private:
    libdeflate_decompressor* decompressor_;
    std::vector<std::uint8_t> buffer_;
    std::size_t length_ = 0;
};

}  // namespace orvane
