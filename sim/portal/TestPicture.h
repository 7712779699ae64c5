// The moving test picture of the simulated screen cast: what a desktop's monitor would show, drawn
// straight into a stream buffer in the negotiated byte order. Pure code, no threads; the stream's
// thread owns one instance.
//
// The picture, in RGB terms (the byte order only changes how it is stored):
//   top-left quarter red (255,0,0), top-right green (0,255,0), bottom-left blue (0,0,255),
//   bottom-right white (255,255,255), and a yellow (255,255,0) square of side min(w,h)/8 (at least
//   8) on the horizontal middle line, moving right by one side length every frame and wrapping.
// So a receiver can check colours at the quarter centres away from the middle line, and the square's
// position tells frames apart.
#pragma once

#include <cstdint>
#include <vector>

namespace orvane::sim::portal {

// 4-byte pixel layouts a screen cast offers (memory order of the bytes).
enum class PixelOrder { kBGRx, kBGRA, kRGBx, kRGBA };

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

class TestPicture {
  public:
    // Draws frame number `frame` of a `width` x `height` picture into `pixels` (rows `stride` bytes
    // apart; the caller checks stride >= 4 * width and the buffer's size). Returns the rectangles
    // that changed since frame `frame - 1` of the same size (the whole picture for frame 0 or after
    // a size change).
    std::vector<Rect> Draw(std::uint8_t* pixels, int width, int height, int stride, PixelOrder order,
                           std::uint64_t frame);

    // Where the square is in frame `frame`.
    static Rect Square(int width, int height, std::uint64_t frame);
    // The picture's colour at (x, y) of frame `frame`, as 0xRRGGBB.
    static std::uint32_t ColourAt(int width, int height, std::uint64_t frame, int x, int y);

  private:
    int lastWidth_ = 0, lastHeight_ = 0;
    std::uint64_t lastFrame_ = 0;
    bool drawn_ = false;
};

}  // namespace orvane::sim::portal
