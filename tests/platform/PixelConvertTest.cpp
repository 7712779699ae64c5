// The stream-to-encoder pixel copy through each instruction path the processor has: every path
// gives exactly the bytes of the plain one, whatever the width (heads and tails of the vector
// loops), the row padding and the destination's alignment, and on pictures large enough to be
// written around the caches.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/PixelConvert.h"

namespace orvane {
namespace {

struct Shape {
    const char* what;
    int width, height;
    int srcPad, dstPad;  // bytes after each row
    int dstOffset;       // bytes from a 64-byte boundary (whole pixels)
};

std::vector<std::uint8_t> Noise(std::size_t bytes, std::uint32_t seed) {
    std::vector<std::uint8_t> out(bytes);
    for (std::uint8_t& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return out;
}

TEST(PixelConvertTest, EveryPathGivesThePlainBytes) {
    const Shape shapes[] = {
        {"one pixel", 1, 1, 0, 0, 0},
        {"seven wide, padded rows", 7, 3, 4, 12, 4},
        {"seventeen wide, destination off by 12", 17, 5, 0, 0, 12},
        {"thirty-three wide, both padded", 33, 9, 8, 4, 20},
        {"1080p, one run, streamed", 1920, 1080, 0, 0, 0},
        {"1080p, destination off by 4, streamed", 1920, 1080, 0, 0, 4},
        {"odd width, padded, streamed rows", 1021, 600, 12, 28, 8},
    };
    const PixelPath paths[] = {PixelPath::kBest, PixelPath::kAvx2, PixelPath::kSsse3, PixelPath::kSse2};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        const int srcPitch = s.width * 4 + s.srcPad, dstPitch = s.width * 4 + s.dstPad;
        const std::vector<std::uint8_t> src = Noise(static_cast<std::size_t>(srcPitch) * s.height, 7);
        const std::size_t dstBytes = static_cast<std::size_t>(dstPitch) * s.height;
        for (const PixelOrder order : {PixelOrder::kRgbx, PixelOrder::kRgba, PixelOrder::kBgrx}) {
            std::vector<std::uint8_t> want(dstBytes + 64, 0xAB);
            ASSERT_TRUE(ConvertToBgra(PixelPath::kPlain, order, src.data(), srcPitch, want.data(), dstPitch,
                                      s.width, s.height));
            // The plain path itself against the rule: B, G, R, A from each order; padding untouched.
            const bool swap = order != PixelOrder::kBgrx;
            for (int y = 0; y < s.height; y += std::max(1, s.height / 7))
                for (int x = 0; x < s.width; x += std::max(1, s.width / 5)) {
                    const std::uint8_t* in = &src[static_cast<std::size_t>(y) * srcPitch + x * 4];
                    const std::uint8_t* out = &want[static_cast<std::size_t>(y) * dstPitch + x * 4];
                    EXPECT_EQ(out[0], swap ? in[2] : in[0]);
                    EXPECT_EQ(out[1], in[1]);
                    EXPECT_EQ(out[2], swap ? in[0] : in[2]);
                    EXPECT_EQ(out[3], in[3]);
                }
            if (s.dstPad > 0) {
                EXPECT_EQ(want[static_cast<std::size_t>(s.width) * 4], 0xAB);
            }
            for (const PixelPath path : paths) {
                if (!PixelPathAvailable(path))
                    continue;
                std::vector<std::uint8_t> buffer(dstBytes + 128, 0xAB);
                auto* base = reinterpret_cast<std::uint8_t*>(
                    (reinterpret_cast<std::uintptr_t>(buffer.data()) + 63) & ~std::uintptr_t(63));
                std::uint8_t* dst = base + s.dstOffset;
                ASSERT_TRUE(
                    ConvertToBgra(path, order, src.data(), srcPitch, dst, dstPitch, s.width, s.height));
                EXPECT_TRUE(std::equal(dst, dst + dstBytes, want.begin()))
                    << "path " << static_cast<int>(path) << " order " << static_cast<int>(order);
                EXPECT_EQ(dst[dstBytes], 0xAB) << "wrote past the picture";
                if (s.dstOffset > 0) {
                    EXPECT_EQ(dst[-1], 0xAB) << "wrote before the picture";
                }
            }
        }
    }
}

}  // namespace
}  // namespace orvane
