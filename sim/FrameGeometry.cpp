#include "sim/FrameGeometry.h"

namespace orvane::sim {

std::vector<std::int32_t> AllTiles(const FrameGeometry& g) {
    std::vector<std::int32_t> all(static_cast<std::size_t>(g.tileCount()));
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::int32_t>(i);
    return all;
}

std::vector<std::int32_t> TilesOf(const FrameGeometry& g, const QRect& rect) {
    const TileGrid grid = g.grid();
    const QRect r = rect & QRect(0, 0, grid.columns * grid.tileWidth, grid.rows * grid.tileHeight);
    std::vector<std::int32_t> tiles;
    if (r.isEmpty())
        return tiles;
    for (int row = r.top() / grid.tileHeight; row <= r.bottom() / grid.tileHeight; ++row)
        for (int col = r.left() / grid.tileWidth; col <= r.right() / grid.tileWidth; ++col)
            tiles.push_back(row * grid.columns + col);
    return tiles;
}

int TileAt(const FrameGeometry& g, int x, int y) {
    const std::vector<std::int32_t> tiles = TilesOf(g, QRect(x, y, 1, 1));
    return tiles.empty() ? -1 : tiles.front();
}

}  // namespace orvane::sim
