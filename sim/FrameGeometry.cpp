#include "sim/FrameGeometry.h"

namespace orvane::sim {

std::vector<std::int32_t> AllTiles(const FrameGeometry& g) {
    std::vector<std::int32_t> all(static_cast<std::size_t>(g.tileCount()));
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::int32_t>(i);
    return all;
}

std::vector<std::int32_t> TilesOf(const FrameGeometry& g, const QRect& rect) {
    const QRect r = rect & QRect(0, 0, g.width, g.height);
    std::vector<std::int32_t> tiles;
    if (r.isEmpty())
        return tiles;
    for (int row = r.top() / g.tileHeight; row <= r.bottom() / g.tileHeight; ++row)
        for (int col = r.left() / g.tileWidth; col <= r.right() / g.tileWidth; ++col)
            tiles.push_back(row * g.tilesPerRow() + col);
    return tiles;
}

int TileAt(const FrameGeometry& g, int x, int y) {
    if (x < 0 || y < 0 || x >= g.width || y >= g.height)
        return -1;
    return (y / g.tileHeight) * g.tilesPerRow() + x / g.tileWidth;
}

}  // namespace orvane::sim
