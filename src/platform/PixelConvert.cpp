#include "platform/PixelConvert.h"

#include <cstddef>
#include <cstring>

namespace orvane {

void ConvertToBgra(PixelOrder order, const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch,
                   int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const bool swap = order == PixelOrder::kRgbx || order == PixelOrder::kRgba;
    if (!swap && srcPitch == dstPitch) {
        std::memcpy(dst, src, static_cast<std::size_t>(srcPitch) * (height - 1) + rowBytes);
        return;
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = src + static_cast<std::size_t>(y) * srcPitch;
        std::uint8_t* to = dst + static_cast<std::size_t>(y) * dstPitch;
        if (!swap) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        // R and B trade places; the loop is written on whole words so the compiler vectorises it.
        for (int x = 0; x < width; ++x) {
            std::uint32_t p;
            std::memcpy(&p, from + x * 4, 4);
            p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
            std::memcpy(to + x * 4, &p, 4);
        }
    }
}

}  // namespace orvane
