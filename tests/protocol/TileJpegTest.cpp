// The JPEG strip codec: round trip within a q70 error bound on odd sizes, and the decoder's refusal
// of strips whose size is not the expected one (nothing written).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocol/TileJpeg.h"

namespace orvane {
namespace {

std::vector<std::uint8_t> Gradient(int width, int height) {
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / width);
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = 128;
            p[3] = 255;
        }
    return bgra;
}

TEST(TileJpeg, RoundTripsOddSizesWithinTheQualityBound) {
    TileJpegEncoder encoder(70, 420);
    TileJpegDecoder decoder;
    for (const auto& [w, h] : {std::pair{120, 135}, {683, 192}, {1, 1}, {17, 9}, {1920, 135}}) {
        const auto picture = Gradient(w, h);
        const auto jpeg = encoder.Encode(picture.data(), w, w * 4, h);
        ASSERT_FALSE(jpeg.empty()) << w << "x" << h;
        const std::vector<std::uint8_t> copy(jpeg.begin(), jpeg.end());
        std::vector<std::uint8_t> out(picture.size());
        ASSERT_TRUE(decoder.Decode(copy, w, h, out.data(), w * 4)) << w << "x" << h;
        long long total = 0;
        for (std::size_t i = 0; i < out.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                total += std::abs(int(out[i + c]) - int(picture[i + c]));
        EXPECT_LT(double(total) / (double(w) * h * 3), 6.0) << w << "x" << h;
    }
}

TEST(TileJpeg, RefusesAStripOfAnotherSizeWithoutWriting) {
    TileJpegEncoder encoder;
    const auto picture = Gradient(240, 135);
    const auto encoded = encoder.Encode(picture.data(), 240, 240 * 4, 135);
    const std::vector<std::uint8_t> jpeg(encoded.begin(), encoded.end());
    TileJpegDecoder decoder;
    std::vector<std::uint8_t> out(240 * 135 * 4, 0xAB);
    EXPECT_FALSE(decoder.Decode(jpeg, 120, 135, out.data(), 120 * 4));  // narrower than promised
    EXPECT_FALSE(decoder.Decode(jpeg, 240, 136, out.data(), 240 * 4));  // taller
    EXPECT_FALSE(decoder.Decode(jpeg, 240, 135, out.data(), 100));      // rows too short
    EXPECT_FALSE(decoder.Decode({}, 240, 135, out.data(), 240 * 4));    // nothing
    const std::vector<std::uint8_t> junk(500, 0x42);
    EXPECT_FALSE(decoder.Decode(junk, 240, 135, out.data(), 240 * 4));  // no JPEG
    for (std::uint8_t byte : out)
        ASSERT_EQ(byte, 0xAB);
}

}  // namespace
}  // namespace orvane
