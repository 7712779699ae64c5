// The geometry of a screen-up frame: where the captured picture sits in the target frame. The grid
// of tiles the frame is cut into is the tile codec's (TileGrid::ForFrame). Pure arithmetic; used by
// the frame builder and the tests.
#pragma once

#include "protocol/TileCodec.h"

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

}  // namespace orvane
