// What one remote-control frame of the podium PC covers: the selected monitor (or the pad's screen
// size for old teacher versions) cut into tiles (protocol/TileCodec's grid), and which tiles a
// rectangle or a point of it falls on. Plain values; any thread.
#pragma once

#include <QRect>
#include <cstdint>
#include <vector>

#include "protocol/TileCodec.h"

namespace orvane::sim {

// width and height are whole multiples of the tile size.
struct FrameGeometry {
    int width = 0;
    int height = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    int monitor = 0;  // 0-based; picks the wallpaper's colour

    TileGrid grid() const { return TileGrid::Over(tileWidth, tileHeight, width, height); }
    int tilesPerRow() const { return grid().columns; }
    int tileCount() const { return grid().count(); }
    bool operator==(const FrameGeometry&) const = default;
};

// Indices 0 .. tileCount - 1.
std::vector<std::int32_t> AllTiles(const FrameGeometry& geometry);

// Ascending indices of the tiles that `rect` (clipped to the frame) touches.
std::vector<std::int32_t> TilesOf(const FrameGeometry& geometry, const QRect& rect);

// Index of the tile under (x, y); -1 outside the frame.
int TileAt(const FrameGeometry& geometry, int x, int y);

}  // namespace orvane::sim
