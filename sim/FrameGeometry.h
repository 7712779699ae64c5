// What one remote-control frame of the podium PC covers: the selected monitor (or the pad's screen
// size for old teacher versions) cut into tiles, and the tile arithmetic on it. Plain values; any
// thread.
#pragma once

#include <QRect>
#include <cstdint>
#include <vector>

namespace orvane::sim {

// width and height are whole multiples of the tile size.
struct FrameGeometry {
    int width = 0;
    int height = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    int monitor = 0;  // 0-based; picks the wallpaper's colour

    int tilesPerRow() const { return width / tileWidth; }
    int tileCount() const { return tilesPerRow() * (height / tileHeight); }
    bool operator==(const FrameGeometry&) const = default;
};

// Indices 0 .. tileCount - 1.
std::vector<std::int32_t> AllTiles(const FrameGeometry& geometry);

// Ascending indices of the tiles that `rect` (clipped to the frame) touches.
std::vector<std::int32_t> TilesOf(const FrameGeometry& geometry, const QRect& rect);

// Index of the tile under (x, y); -1 outside the frame.
int TileAt(const FrameGeometry& geometry, int x, int y);

}  // namespace orvane::sim
