// The simulated screen cast's picture: its colours in each byte order and the damage rectangles it
// reports, which the pad remote's tests rely on to check what reached the podium PC.
#include "sim/portal/TestPicture.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvane::sim::portal {
namespace {

TEST(TestPictureTest, DamageNamesWhatChangedSinceTheFrameBefore) {
    constexpr int w = 320, h = 240, stride = 4 * w + 16;  // rows with padding
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * h);
    TestPicture picture;
    const Rect whole{0, 0, w, h};
    EXPECT_EQ(picture.Draw(pixels.data(), w, h, stride, PixelOrder::kBGRx, 0), std::vector<Rect>{whole});
    // The next frame: where the square was and where it is now.
    EXPECT_EQ(picture.Draw(pixels.data(), w, h, stride, PixelOrder::kBGRx, 1),
              (std::vector<Rect>{TestPicture::Square(w, h, 0), TestPicture::Square(w, h, 1)}));
    // A skipped frame number or a new size: the whole picture.
    EXPECT_EQ(picture.Draw(pixels.data(), w, h, stride, PixelOrder::kBGRx, 3), std::vector<Rect>{whole});
    EXPECT_EQ(picture.Draw(pixels.data(), 160, 120, stride, PixelOrder::kBGRx, 4),
              (std::vector<Rect>{{0, 0, 160, 120}}));
}

TEST(TestPictureTest, ColoursLandInTheOrderOfTheFormat) {
    constexpr int w = 64, h = 48;
    const struct {
        PixelOrder order;
        std::uint8_t redPixel[3];  // the first three bytes of a red pixel
    } cases[] = {
        {PixelOrder::kBGRx, {0x00, 0x00, 0xFF}},
        {PixelOrder::kBGRA, {0x00, 0x00, 0xFF}},
        {PixelOrder::kRGBx, {0xFF, 0x00, 0x00}},
        {PixelOrder::kRGBA, {0xFF, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.order));
        std::vector<std::uint8_t> pixels(4 * w * h);
        TestPicture().Draw(pixels.data(), w, h, 4 * w, c.order, 0);
        const std::uint8_t* red = pixels.data();  // top-left corner
        EXPECT_EQ(red[0], c.redPixel[0]);
        EXPECT_EQ(red[1], c.redPixel[1]);
        EXPECT_EQ(red[2], c.redPixel[2]);
        EXPECT_EQ(red[3], 0xFF);
        EXPECT_EQ(TestPicture::ColourAt(w, h, 0, 0, 0), 0xFF0000u);
        EXPECT_EQ(TestPicture::ColourAt(w, h, 0, w - 1, h - 1), 0xFFFFFFu);
        // The square is yellow wherever it is.
        const Rect s = TestPicture::Square(w, h, 5);
        EXPECT_EQ(TestPicture::ColourAt(w, h, 5, s.x, s.y), 0xFFFF00u);
    }
}

}  // namespace
}  // namespace orvane::sim::portal
