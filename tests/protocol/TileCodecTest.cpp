// The tile codec: the grid of odd and usual frame sizes, gather and scatter as each other's
// reverse (clipped to a smaller picture), and deflate / inflate of blocks with the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "protocol/TileCodec.h"

namespace orvane {
namespace {

TEST(TileGrid, CutsFramesByTheTileSideRule) {
    struct Case {
        int width, height;
        TileGrid grid;
    };
    const Case cases[] = {
        {1920, 1080, {120, 135, 16, 8}},  // 128 tiles
        {1366, 768, {683, 192, 2, 4}},
        {1280, 800, {160, 100, 8, 8}},
        {801, 601, {801, 601, 1, 1}},  // odd sides are their own tiles
        {1, 1, {1, 1, 1, 1}},
        {199, 4000, {199, 125, 1, 32}},
        {3840, 2160, {120, 135, 32, 16}},
        {2560, 1600, {160, 100, 16, 16}},
        {400, 202, {100, 101, 4, 2}},
        {0, 1080, {}},
        {1920, -1, {}},
    };
    for (const Case& c : cases) {
        const TileGrid grid = TileGrid::ForFrame(c.width, c.height);
        EXPECT_EQ(grid, c.grid) << c.width << "x" << c.height;
        if (grid.empty())
            continue;
        // The tiles cover the frame exactly, row by row from the top-left.
        const TileRect last = grid.Tile(grid.count() - 1);
        EXPECT_EQ(last.x + last.width, c.width);
        EXPECT_EQ(last.y + last.height, c.height);
        EXPECT_EQ(grid.Tile(0), (TileRect{0, 0, grid.tileWidth, grid.tileHeight}));
        if (grid.columns > 1) {
            EXPECT_EQ(grid.Tile(1).x, grid.tileWidth);
        }
        if (grid.rows > 1) {
            EXPECT_EQ(grid.Tile(grid.columns),
                      (TileRect{0, grid.tileHeight, grid.tileWidth, grid.tileHeight}));
        }
    }
}

TEST(TileGrid, LaysAReportedTileSizeOverAnArea) {
    struct Case {
        int tileWidth, tileHeight;
        long long width, height;
        TileGrid grid;
    };
    const Case cases[] = {
        {120, 120, 1920, 1080, {120, 120, 16, 9}},
        {100, 100, 1950, 1050, {100, 100, 19, 10}},  // partial tiles at the edges are not tiles
        {481, 135, 480, 270, {}},                    // wider than the area
        {0, 135, 1920, 1080, {}},
        {120, -135, 1920, 1080, {}},
        {1, 1, 1LL << 32, 1LL << 32, {}},  // more tiles than 32 bits count
        {120, 135, 0, 1080, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TileGrid::Over(c.tileWidth, c.tileHeight, c.width, c.height), c.grid)
            << c.tileWidth << "x" << c.tileHeight << " over " << c.width << "x" << c.height;
}

TEST(TileStrip, IsAsWideAsItsTilesAndNoWiderThanAJpeg) {
    const TileGrid grid = TileGrid::ForFrame(1920, 1080);
    int width = 0, height = 0;
    ASSERT_TRUE(TileStripSize(grid, 128, width, height));
    EXPECT_EQ(width, 15360);
    EXPECT_EQ(height, 135);
    EXPECT_TRUE(TileStripSize(grid, 545, width, height));   // 65400 pixels
    EXPECT_FALSE(TileStripSize(grid, 546, width, height));  // 65520: more than libjpeg-turbo takes
    EXPECT_FALSE(TileStripSize(grid, 0, width, height));
    EXPECT_FALSE(TileStripSize(TileGrid{}, 1, width, height));
    EXPECT_FALSE(TileStripSize(TileGrid{1, 70000, 1, 1}, 1, width, height));
}

std::vector<std::uint8_t> Numbered(std::size_t bytes) {
    std::vector<std::uint8_t> v(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        v[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return v;
}

TEST(TileStrip, GatherThenScatterRebuildsTheListedTiles) {
    for (const auto& [width, height] : {std::pair{1920, 1080}, {1366, 768}, {801, 601}, {400, 270}}) {
        const TileGrid grid = TileGrid::ForFrame(width, height);
        const std::size_t pitch = static_cast<std::size_t>(width) * 4 + 12;  // rows with padding
        const auto picture = Numbered(pitch * height);
        // Every other tile, last first, then every tile.
        std::vector<std::int32_t> some;
        for (int i = grid.count() - 1; i >= 0; i -= 2)
            some.push_back(i);
        std::vector<std::int32_t> all(static_cast<std::size_t>(grid.count()));
        std::iota(all.begin(), all.end(), 0);
        for (const auto* indices : {&some, &all}) {
            int stripWidth = 0, stripHeight = 0;
            if (!TileStripSize(grid, indices->size(), stripWidth, stripHeight))
                continue;
            std::vector<std::uint8_t> strip(static_cast<std::size_t>(stripWidth) * stripHeight * 4);
            GatherTiles(grid, *indices, picture.data(), pitch, strip.data());
            // Tile i of the strip holds the picture's tile, row by row.
            const std::size_t i = indices->size() - 1;
            const TileRect tile = grid.Tile((*indices)[i]);
            EXPECT_EQ(0, std::memcmp(&strip[(static_cast<std::size_t>(stripHeight) - 1) * stripWidth * 4 +
                                            i * grid.tileWidth * 4],
                                     &picture[(tile.y + tile.height - 1) * pitch + tile.x * 4],
                                     static_cast<std::size_t>(grid.tileWidth) * 4));

            std::vector<std::uint8_t> rebuilt(picture.size(), 0);
            ScatterTiles(grid, *indices, strip.data(), rebuilt.data(), pitch, width, height);
            for (int index = 0; index < grid.count(); ++index) {
                const bool listed = std::find(indices->begin(), indices->end(), index) != indices->end();
                const TileRect t = grid.Tile(index);
                for (int y = t.y; y < t.y + t.height; ++y) {
                    const std::uint8_t* want = listed ? &picture[y * pitch + t.x * 4] : nullptr;
                    const std::uint8_t* got = &rebuilt[y * pitch + t.x * 4];
                    const std::vector<std::uint8_t> zero(static_cast<std::size_t>(t.width) * 4, 0);
                    ASSERT_EQ(0, std::memcmp(got, want ? want : zero.data(), zero.size()))
                        << width << "x" << height << " tile " << index << " row " << y;
                }
            }
        }
    }
}

TEST(TileStrip, ScatterClipsToASmallerPicture) {
    // A 480 x 270 grid of 120 x 135 tiles over a 300 x 200 picture: tile 2 is cut at x = 300,
    // tile 3 starts beyond it, and the second row is cut at y = 200.
    const TileGrid grid = TileGrid::Over(120, 135, 480, 270);
    const std::vector<std::int32_t> indices = {2, 3, 6};
    std::vector<std::uint8_t> strip(360 * 135 * 4, 0xAB);
    const std::size_t pitch = 300 * 4;
    std::vector<std::uint8_t> picture(pitch * 200 + 64, 0);  // 64 guard bytes after the picture
    ScatterTiles(grid, indices, strip.data(), picture.data(), pitch, 300, 200);
    auto at = [&](int x, int y) { return picture[static_cast<std::size_t>(y) * pitch + x * 4]; };
    EXPECT_EQ(at(240, 0), 0xAB);
    EXPECT_EQ(at(299, 134), 0xAB);
    EXPECT_EQ(at(239, 0), 0);       // tile 1 was not listed
    EXPECT_EQ(at(240, 135), 0xAB);  // tile 6 (row 1, column 2), cut at the bottom
    EXPECT_EQ(at(299, 199), 0xAB);
    EXPECT_EQ(at(0, 199), 0);
    for (std::size_t i = pitch * 200; i < picture.size(); ++i)
        ASSERT_EQ(picture[i], 0) << "written past the picture at " << i;
}

TEST(TileDeflate, RoundTripsThroughTheKeptBuffers) {
    TileDeflater deflater;
    TileInflater inflater;
    // Growing sizes: the inflater's first buffer is smaller than the last blocks.
    for (std::size_t size : {std::size_t{1}, std::size_t{12}, std::size_t{100000}, std::size_t{700000}}) {
        const auto block = Numbered(size);
        const auto compressed = deflater.Compress(block);
        ASSERT_FALSE(compressed.empty());
        const CPacket packet(static_cast<std::int32_t>(size), compressed.data(), compressed.size(), 3);
        ASSERT_TRUE(inflater.Inflate(packet)) << size;
        EXPECT_TRUE(std::equal(block.begin(), block.end(), inflater.block().begin(), inflater.block().end()));
    }
}

TEST(TileDeflate, RefusesWhatDoesNotInflateToItsAnnouncement) {
    const auto block = Numbered(300000);
    TileDeflater deflater;
    const auto compressed = deflater.Compress(block);
    const CPacket good(300000, compressed.data(), compressed.size(), 1);
    auto with = [&](auto change) {
        CPacket p = good;
        change(p);
        return p;
    };
    const std::pair<const char*, CPacket> bad[] = {
        {"inflates past the announced length", with([](CPacket& p) { p.value = 299999; })},
        {"announced length 0", with([](CPacket& p) { p.value = 0; })},
        {"negative announced length", with([](CPacket& p) { p.value = -1; })},
        {"announced beyond the cap", with([](CPacket& p) { p.value = kMaxFrameBlockLength + 1; })},
        {"cut in half", with([](CPacket& p) { p.data.resize(p.data.size() / 2); })},
        {"a flipped byte", with([](CPacket& p) { p.data[p.data.size() / 2] ^= 0x5A; })},
        {"a broken checksum", with([](CPacket& p) { p.data.back() ^= 1; })},
        {"no data", with([](CPacket& p) { p.data.clear(); })},
        {"another kind", CPacket(u"[RC00003]")},
    };
    TileInflater inflater;
    for (const auto& [what, packet] : bad) {
        EXPECT_FALSE(inflater.Inflate(packet)) << what;
        EXPECT_TRUE(inflater.block().empty()) << what;
    }
    // A huge announcement over a small stream: what the stream holds, not an error.
    const CPacket tiny = with([&](CPacket& p) {
        const std::vector<std::uint8_t> one(1, 7);
        const auto c = deflater.Compress(one);
        p.data.assign(c.begin(), c.end());
        p.value = kMaxFrameBlockLength;
    });
    ASSERT_TRUE(inflater.Inflate(tiny));
    EXPECT_EQ(inflater.block().size(), 1u);
    ASSERT_TRUE(inflater.Inflate(good));  // and it still inflates good packets afterwards
    EXPECT_TRUE(std::equal(block.begin(), block.end(), inflater.block().begin(), inflater.block().end()));
}

}  // namespace
}  // namespace orvane
