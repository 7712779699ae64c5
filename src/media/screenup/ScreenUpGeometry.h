// The geometry of a screen-up frame: where the captured picture sits in the target frame, and the
// grid of tiles the frame is cut into. Pure arithmetic; used by the capture thread and the tests.
#pragma once

namespace orvane {

// The captured picture's place in the target frame (the rest of the frame stays black).
struct FitRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const FitRect&) const = default;
};

// Fits a `width` × `height` picture into a `targetWidth` × `targetHeight` frame, keeping its aspect:
// as wide as the frame and centred vertically when it is at least as wide in proportion, else as
// high as the frame and centred horizontally. Integer arithmetic, truncating; a picture of the
// frame's own size lands at (0, 0) 1 : 1.
FitRect FitPicture(int width, int height, int targetWidth, int targetHeight);

struct TileGrid {
    int tileWidth = 0;
    int tileHeight = 0;
    int columns = 0;
    int rows = 0;
    int count() const { return columns * rows; }
    bool operator==(const TileGrid&) const = default;
};

// The tiles of a frame: each side halved while it is at least 200 and even (TileSideFor), so the
// tiles always cover the whole frame; numbered row by row from the top-left.
TileGrid MakeTileGrid(int frameWidth, int frameHeight);

}  // namespace orvane
