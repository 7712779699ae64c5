#include "sim/portal/TestPicture.h"

#include <algorithm>
#include <cstring>

namespace orvane::sim::portal {

namespace {

std::uint32_t Background(int width, int height, int x, int y) {
    const bool right = x >= width / 2, bottom = y >= height / 2;
    if (!bottom)
        return right ? 0x00FF00 : 0xFF0000;
    return right ? 0xFFFFFF : 0x0000FF;
}

void Store(std::uint8_t* p, std::uint32_t rgb, PixelOrder order) {
    const std::uint8_t r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const bool bgr = order == PixelOrder::kBGRx || order == PixelOrder::kBGRA;
    p[0] = bgr ? b : r;
    p[1] = g;
    p[2] = bgr ? r : b;
    p[3] = 0xFF;
}

// Whole rows are copied from two prepared rows (top and bottom halves), then the square is drawn:
// a 1080p frame costs a few milliseconds, not millions of per-pixel calls.
void Fill(std::uint8_t* pixels, int width, int height, int stride, PixelOrder order, std::uint64_t frame) {
    std::vector<std::uint8_t> top(4 * static_cast<std::size_t>(width)), bottom(top.size());
    for (int x = 0; x < width; ++x) {
        Store(top.data() + 4 * x, Background(width, height, x, 0), order);
        Store(bottom.data() + 4 * x, Background(width, height, x, height - 1), order);
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + static_cast<std::ptrdiff_t>(y) * stride,
                    y < height / 2 ? top.data() : bottom.data(), top.size());
    const Rect s = TestPicture::Square(width, height, frame);
    for (int y = s.y; y < s.y + s.height; ++y)
        for (int x = s.x; x < s.x + s.width; ++x)
            Store(pixels + static_cast<std::ptrdiff_t>(y) * stride + 4 * x, 0xFFFF00, order);
}

}  // namespace

Rect TestPicture::Square(int width, int height, std::uint64_t frame) {
    const int side = std::max(8, std::min(width, height) / 8);
    const int slots = std::max(1, width / side);
    Rect r;
    r.width = std::min(side, width);
    r.height = std::min(side, height);
    r.x = static_cast<int>(frame % static_cast<std::uint64_t>(slots)) * side;
    r.y = std::max(0, height / 2 - side / 2);
    return r;
}

std::uint32_t TestPicture::ColourAt(int width, int height, std::uint64_t frame, int x, int y) {
    const Rect s = Square(width, height, frame);
    if (x >= s.x && x < s.x + s.width && y >= s.y && y < s.y + s.height)
        return 0xFFFF00;
    return Background(width, height, x, y);
}

std::vector<Rect> TestPicture::Draw(std::uint8_t* pixels, int width, int height, int stride, PixelOrder order,
                                    std::uint64_t frame) {
    std::vector<Rect> changed;
    if (!drawn_ || width != lastWidth_ || height != lastHeight_ || frame != lastFrame_ + 1) {
        changed.push_back({0, 0, width, height});
    } else {
        changed.push_back(Square(width, height, lastFrame_));
        const Rect now = Square(width, height, frame);
        if (!(now == changed.front()))
            changed.push_back(now);
    }
    // Buffers rotate, so a buffer may hold an older frame: every buffer is drawn whole, the
    // rectangles only tell the receiver what differs from the frame before.
    Fill(pixels, width, height, stride, order, frame);
    drawn_ = true;
    lastWidth_ = width;
    lastHeight_ = height;
    lastFrame_ = frame;
    return changed;
}

}  // namespace orvane::sim::portal
