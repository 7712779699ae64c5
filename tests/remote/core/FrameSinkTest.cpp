// The frame sink against real frames (TurboJPEG strips, zlib blocks) and hostile ones: what reaches
// the picture, what is dropped untouched, what turns black, and how the picture follows the size.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <QPainter>
#include <QRegion>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "protocol/TileFrameBlock.h"
#include "protocol/TileJpeg.h"
#include "remote/core/FrameSink.h"

namespace orvane {
namespace {

struct Geometry {
    int width, height;  // frame size
    int tileWidth, tileHeight;
    bool monitor = true;  // the podium PC reported its monitor (else the grid lies over the picture)
};

void Configure(CRHInfo& rh, const Geometry& g) {
    ASSERT_TRUE(rh.SetFrameSize(g.width, g.height));
    rh.SetTileSize(g.tileWidth, g.tileHeight);
    rh.SetMonitor(g.monitor ? MonitorRect{0, 0, g.width, g.height} : MonitorRect{});
}

// A desktop with gradients and sharp detail, different for every seed.
QImage Desktop(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 255 / width + seed * 40) & 0xFF, (y * 255 / height) & 0xFF,
                           ((x / 16 + y / 16 + seed) % 2) ? 200 : 60);
    }
    return image;
}

// The podium PC's side: the listed tiles of `desktop` side by side, as JPEG, in a frame packet.
std::vector<std::uint8_t> StripJpeg(const QImage& desktop, const Geometry& g,
                                    const std::vector<std::int32_t>& indices, int quality = 90,
                                    int subsampling = 444) {
    const int perRow = g.width / g.tileWidth;
    QImage strip(static_cast<int>(indices.size()) * g.tileWidth, g.tileHeight, QImage::Format_RGB32);
    QPainter painter(&strip);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const QRect source((indices[i] % perRow) * g.tileWidth, (indices[i] / perRow) * g.tileHeight,
                           g.tileWidth, g.tileHeight);
        painter.drawImage(QPoint(static_cast<int>(i) * g.tileWidth, 0), desktop, source);
    }
    painter.end();
    TileJpegEncoder encoder(quality, subsampling);
    const auto jpeg = encoder.Encode(strip.constBits(), strip.width(), static_cast<int>(strip.bytesPerLine()),
                                     strip.height());
    return {jpeg.begin(), jpeg.end()};
}

CPacket Frame(const std::vector<std::int32_t>& indices, const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::uint8_t> block;
    BuildTileFrameBlock(indices, jpeg, block);
    return MakeFramePacket(block, 7);
}

QRect TileRect(const Geometry& g, int index) {
    const int perRow = g.width / g.tileWidth;
    return {(index % perRow) * g.tileWidth, (index / perRow) * g.tileHeight, g.tileWidth, g.tileHeight};
}

// Mean and largest per-channel difference over a rectangle.
std::pair<double, int> Difference(const QImage& a, const QImage& b, const QRect& rect) {
    long long sum = 0;
    int worst = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += std::abs(d);
                worst = std::max(worst, std::abs(d));
            }
        }
    return {static_cast<double>(sum) / (3.0 * rect.width() * rect.height()), worst};
}

bool AllBlack(const QImage& image, const QRect& rect) {
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                return false;
    return true;
}

TEST(FrameSink, PlacesTheListedTilesAndLeavesTheOthersAlone) {
    const struct {
        Geometry g;
        std::vector<std::int32_t> indices;
    } cases[] = {
        {{1920, 1080, 120, 135}, {0, 17, 64, 127}},         // the usual 16 x 8 grid
        {{1366, 768, 683, 192}, {0, 1, 2, 3, 4, 5, 6, 7}},  // odd tile width, every tile
        {{1000, 700, 150, 175}, {5, 6, 23}},                // 6 x 4 tiles; a 100-pixel column without tiles
        {{1280, 800, 160, 200, false}, {0, 31}},            // no monitor reported: the grid of the picture
        {{57, 33, 19, 11}, {0, 4, 8}},  // tiny, odd, not a multiple of the JPEG block size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.g.width << "x" << c.g.height);
        CRHInfo rh;
        Configure(rh, c.g);
        CFrameSink sink(rh);
        const QImage desktop = Desktop(c.g.width, c.g.height, 1);
        ASSERT_EQ(sink.Apply(Frame(c.indices, StripJpeg(desktop, c.g, c.indices))),
                  CFrameSink::Result::kApplied);
        const QImage picture = sink.Snapshot();
        ASSERT_EQ(picture.size(), QSize(c.g.width, c.g.height));
        const int tiles = (c.g.width / c.g.tileWidth) * (c.g.height / c.g.tileHeight);
        for (int t = 0; t < tiles; ++t) {
            const QRect rect = TileRect(c.g, t);
            if (std::find(c.indices.begin(), c.indices.end(), t) == c.indices.end()) {
                EXPECT_TRUE(AllBlack(picture, rect)) << "tile " << t;
                continue;
            }
            const auto [mean, worst] = Difference(picture, desktop, rect);
            EXPECT_LT(mean, 3.0) << "tile " << t;
            EXPECT_LT(worst, 64) << "tile " << t;
        }
        // Pixels outside the grid are never written.
        if (c.g.width % c.g.tileWidth) {
            EXPECT_TRUE(AllBlack(picture, QRect(c.g.width - c.g.width % c.g.tileWidth, 0,
                                                c.g.width % c.g.tileWidth, c.g.height)));
        }
        EXPECT_EQ(sink.Generation(), 2u);  // the new picture, then the frame
    }
}

TEST(FrameSink, LaterFramesOverwriteTheirTilesOnly) {
    const Geometry g{480, 270, 120, 135};
    CRHInfo rh;
    Configure(rh, g);
    CFrameSink sink(rh);
    const QImage first = Desktop(g.width, g.height, 1), second = Desktop(g.width, g.height, 4);
    const std::vector<std::int32_t> all{0, 1, 2, 3, 4, 5, 6, 7}, one{6};
    ASSERT_EQ(sink.Apply(Frame(all, StripJpeg(first, g, all))), CFrameSink::Result::kApplied);
    ASSERT_EQ(sink.Apply(Frame(one, StripJpeg(second, g, one))), CFrameSink::Result::kApplied);
    const QImage picture = sink.Snapshot();
    EXPECT_LT(Difference(picture, second, TileRect(g, 6)).first, 3.0);
    for (int t : {0, 5, 7})
        EXPECT_LT(Difference(picture, first, TileRect(g, t)).first, 3.0) << t;
}

// Frames from a hostile or broken podium PC: nothing is written and nothing is acknowledged.
TEST(FrameSink, DropsFramesThatDoNotFitWithoutTouchingThePicture) {
    const Geometry g{480, 270, 120, 135};  // 4 x 2 tiles
    const QImage desktop = Desktop(g.width, g.height, 2);
    const std::vector<std::int32_t> one{3};
    const auto jpeg = StripJpeg(desktop, g, one);
    auto block = [&](std::vector<std::int32_t> indices) {
        std::vector<std::uint8_t> out;
        BuildTileFrameBlock(indices, jpeg, out);
        return out;
    };
    auto packed = [](const std::vector<std::uint8_t>& bytes, std::int32_t announced) {
        CPacket p = MakeFramePacket(bytes, 1);
        p.value = announced;
        return p;
    };
    const auto good = block(one);
    const auto goodLength = static_cast<std::int32_t>(good.size());
    auto shortened = good;
    shortened.resize(8 + 4 * 1);  // count and index, no JPEG length
    auto jpegCut = good;
    jpegCut.resize(good.size() - 10);  // JPEG length beyond the block

    const struct {
        const char* name;
        CPacket packet;
        void (*geometry)(CRHInfo&);
    } cases[] = {
        {"not a frame", CPacket(u"[RH10002]"), nullptr},
        {"data that does not inflate", CPacket(goodLength, "not zlib at all", 15, 1), nullptr},
        {"inflates past its announced length", packed(good, goodLength - 1), nullptr},
        {"announced length 0", packed(good, 0), nullptr},
        {"announced length negative", packed(good, -5), nullptr},
        {"announced length beyond the cap", packed(good, kMaxFrameBlockLength + 1), nullptr},
        {"block shorter than its count", MakeFramePacket(shortened, 1), nullptr},
        {"block shorter than its JPEG length", MakeFramePacket(jpegCut, 1), nullptr},
        {"index outside the grid", MakeFramePacket(block({8}), 1), nullptr},
        {"negative index", MakeFramePacket(block({-1}), 1), nullptr},
        {"more tiles than the grid holds", MakeFramePacket(block({1, 1, 1, 1, 1, 1, 1, 1, 1}), 1), nullptr},
        {"before the tile size is known", MakeFramePacket(good, 1),
         [](CRHInfo& rh) { rh.SetTileSize(0, rh.Snapshot().tileHeight); }},
        {"negative tile height", MakeFramePacket(good, 1),
         [](CRHInfo& rh) { rh.SetTileSize(rh.Snapshot().tileWidth, -135); }},
        {"tile wider than the monitor", MakeFramePacket(good, 1),
         [](CRHInfo& rh) { rh.SetTileSize(481, rh.Snapshot().tileHeight); }},
        {"tile higher than the monitor", MakeFramePacket(good, 1),
         [](CRHInfo& rh) { rh.SetTileSize(rh.Snapshot().tileWidth, 271); }},
        {"strip larger than the picture", MakeFramePacket(block({0}), 1),
         [](CRHInfo& rh) {
             rh.SetMonitor({0, 0, 48000, 270});
             rh.SetTileSize(48000, rh.Snapshot().tileHeight);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRHInfo rh;
        Configure(rh, g);
        CFrameSink sink(rh);
        const std::vector<std::int32_t> all{0, 1, 2, 3, 4, 5, 6, 7};
        ASSERT_EQ(sink.Apply(Frame(all, StripJpeg(desktop, g, all))), CFrameSink::Result::kApplied);
        const QImage before = sink.Snapshot();
        const auto generation = sink.Generation();
        if (c.geometry)
            c.geometry(rh);
        EXPECT_EQ(sink.Apply(c.packet), CFrameSink::Result::kDropped);
        EXPECT_EQ(sink.Snapshot(), before);
        EXPECT_EQ(sink.Generation(), generation);
    }
}

// Monitor edges at the ends of the 32-bit range with 1-pixel tiles: a grid of 2^32 x 2^32 tiles,
// whose count does not fit 64 bits. No frame fits such a grid: it is dropped, never overflowed (the
// sanitizer build traps), and the picture stays as it was.
TEST(FrameSink, AGridBeyondSixtyFourBitsIsRefusedNotOverflowed) {
    const Geometry g{480, 270, 120, 135};
    const QImage desktop = Desktop(g.width, g.height, 3);
    const std::vector<std::int32_t> one{3};
    CRHInfo rh;
    Configure(rh, g);
    CFrameSink sink(rh);
    ASSERT_EQ(sink.Apply(Frame(one, StripJpeg(desktop, g, one))), CFrameSink::Result::kApplied);
    const QImage before = sink.Snapshot();
    rh.SetMonitor({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    rh.SetTileSize(1, 1);
    EXPECT_EQ(sink.Apply(Frame({0}, StripJpeg(desktop, {480, 270, 1, 1}, {0}))),
              CFrameSink::Result::kDropped);
    EXPECT_EQ(sink.Snapshot(), before);
}

TEST(FrameSink, ALargeAnnouncedLengthAloneIsNoFault) {
    const Geometry g{480, 270, 120, 135};
    CRHInfo rh;
    Configure(rh, g);
    CFrameSink sink(rh);
    const std::vector<std::int32_t> one{2};
    CPacket frame = Frame(one, StripJpeg(Desktop(g.width, g.height, 3), g, one));
    frame.value = kMaxFrameBlockLength;  // the inflated data decides, not the announcement
    EXPECT_EQ(sink.Apply(frame), CFrameSink::Result::kApplied);
}

TEST(FrameSink, AJpegThatDoesNotDecodePaintsItsTilesBlack) {
    const Geometry g{480, 270, 120, 135};
    const QImage desktop = Desktop(g.width, g.height, 5);
    const std::vector<std::int32_t> all{0, 1, 2, 3, 4, 5, 6, 7}, two{1, 6};
    auto truncated = StripJpeg(desktop, g, two);
    truncated.resize(truncated.size() / 2);
    const struct {
        const char* name;
        std::vector<std::uint8_t> jpeg;
    } cases[] = {
        {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a'}},
        {"no JPEG at all", {}},
        {"a strip of one tile for two", StripJpeg(desktop, g, {1})},
        {"broken after the header", truncated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRHInfo rh;
        Configure(rh, g);
        CFrameSink sink(rh);
        ASSERT_EQ(sink.Apply(Frame(all, StripJpeg(desktop, g, all))), CFrameSink::Result::kApplied);
        const auto generation = sink.Generation();
        EXPECT_EQ(sink.Apply(Frame(two, c.jpeg)), CFrameSink::Result::kBlackTiles);
        const QImage picture = sink.Snapshot();
        EXPECT_TRUE(AllBlack(picture, TileRect(g, 1)));
        EXPECT_TRUE(AllBlack(picture, TileRect(g, 6)));
        EXPECT_LT(Difference(picture, desktop, TileRect(g, 0)).first, 3.0);
        EXPECT_LT(Difference(picture, desktop, TileRect(g, 7)).first, 3.0);
        EXPECT_EQ(sink.Generation(), generation + 1);
    }
}

TEST(FrameSink, FollowsTheFrameSizeWithABlackPicture) {
    Geometry g{480, 270, 120, 135};
    CRHInfo rh;
    CFrameSink sink(rh);
    // No size yet: no picture, frames are dropped and painting draws nothing.
    rh.SetTileSize(120, 135);
    sink.FollowFrameSize();
    EXPECT_TRUE(sink.Snapshot().isNull());
    const std::vector<std::int32_t> one{0};
    EXPECT_EQ(sink.Apply(Frame(one, StripJpeg(Desktop(480, 270, 1), g, one))), CFrameSink::Result::kDropped);

    Configure(rh, g);
    ASSERT_EQ(sink.Apply(Frame(one, StripJpeg(Desktop(480, 270, 1), g, one))), CFrameSink::Result::kApplied);
    const auto generation = sink.Generation();
    sink.FollowFrameSize();  // the same size: nothing happens
    EXPECT_EQ(sink.Generation(), generation);
    EXPECT_FALSE(AllBlack(sink.Snapshot(), TileRect(g, 0)));

    // The podium PC selects a monitor of another size and reports its tiles.
    g = {320, 200, 160, 100};
    Configure(rh, g);
    sink.FollowFrameSize();
    EXPECT_EQ(sink.Size(), QSize(320, 200));
    EXPECT_TRUE(AllBlack(sink.Snapshot(), QRect(0, 0, 320, 200)));
    EXPECT_EQ(sink.Generation(), generation + 1);
    const QImage desktop = Desktop(320, 200, 2);
    const std::vector<std::int32_t> last{3};
    ASSERT_EQ(sink.Apply(Frame(last, StripJpeg(desktop, g, last))), CFrameSink::Result::kApplied);
    EXPECT_LT(Difference(sink.Snapshot(), desktop, TileRect(g, 3)).first, 3.0);

    // A size that changed without FollowFrameSize is taken up by the next frame.
    ASSERT_TRUE(rh.SetFrameSize(160, 100));
    EXPECT_EQ(sink.Apply(Frame({0}, StripJpeg(desktop, g, {0}))), CFrameSink::Result::kApplied);
    EXPECT_EQ(sink.Size(), QSize(160, 100));
}

TEST(FrameSink, ClipsTilesToAPictureSmallerThanTheMonitor) {
    // The monitor grid is 480 wide, the picture only 400: tile 3 (x 360..479) is cut at 400.
    const Geometry g{480, 270, 120, 135};
    CRHInfo rh;
    Configure(rh, g);
    ASSERT_TRUE(rh.SetFrameSize(400, 270));
    CFrameSink sink(rh);
    const QImage desktop = Desktop(g.width, g.height, 6);
    const std::vector<std::int32_t> edge{3, 7};
    ASSERT_EQ(sink.Apply(Frame(edge, StripJpeg(desktop, g, edge))), CFrameSink::Result::kApplied);
    const QImage picture = sink.Snapshot();
    ASSERT_EQ(picture.size(), QSize(400, 270));
    EXPECT_LT(Difference(picture, desktop, QRect(360, 0, 40, 270)).first, 3.0);
}

TEST(FrameSink, PaintsThePictureStretchedOverTheTarget) {
    const Geometry g{200, 100, 100, 100};
    CRHInfo rh;
    Configure(rh, g);
    CFrameSink sink(rh);
    QImage canvas(400, 300, QImage::Format_RGB32);
    canvas.fill(Qt::blue);
    {
        QPainter painter(&canvas);
        sink.Paint(painter, canvas.rect());  // no picture yet: nothing drawn
    }
    EXPECT_EQ(canvas.pixel(200, 150), QColor(Qt::blue).rgb());

    // Left half red, right half green.
    QImage desktop(200, 100, QImage::Format_RGB32);
    desktop.fill(Qt::red);
    QPainter(&desktop).fillRect(100, 0, 100, 100, Qt::green);
    const std::vector<std::int32_t> both{0, 1};
    ASSERT_EQ(sink.Apply(Frame(both, StripJpeg(desktop, g, both, 95))), CFrameSink::Result::kApplied);
    {
        QPainter painter(&canvas);
        sink.Paint(painter, QRect(0, 0, 400, 200));
    }
    auto near = [](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) < 24 && std::abs(qGreen(p) - qGreen(q)) < 24 &&
               std::abs(qBlue(p) - qBlue(q)) < 24;
    };
    EXPECT_TRUE(near(canvas.pixel(20, 20), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(canvas.pixel(380, 180), qRgb(0, 255, 0)));
    EXPECT_EQ(canvas.pixel(200, 250), QColor(Qt::blue).rgb());  // below the target: untouched
}

// The picture as a strip-sized decode would make it: TurboJPEG decodes the whole strip with the
// sink's flags into a buffer, and each listed tile is copied from there into the picture, in list
// order, clipped to the picture.
void ApplyByWholeStrip(QImage& picture, const Geometry& g, const std::vector<std::int32_t>& indices,
                       const std::vector<std::uint8_t>& jpeg) {
    const int width = static_cast<int>(indices.size()) * g.tileWidth;
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(width) * g.tileHeight * 4);
    tjhandle handle = tjInitDecompress();
    ASSERT_EQ(tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), strip.data(), width,
                            width * 4, g.tileHeight, TJPF_BGRA, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE),
              0);
    tjDestroy(handle);
    const QImage stripImage(strip.data(), width, g.tileHeight, width * 4, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (std::size_t i = 0; i < indices.size(); ++i)
        painter.drawImage(TileRect(g, indices[i]).topLeft(), stripImage,
                          QRect(static_cast<int>(i) * g.tileWidth, 0, g.tileWidth, g.tileHeight));
}

// Rows decoded straight into the picture (a strip whose tiles lie side by side there) or through a
// small band (any other strip) give exactly the pixels of a decode of the whole strip, whatever
// order, repetition or clipping the list has. Each case follows a full first frame, so tiles not
// listed must keep the first frame's pixels.
TEST(FrameSink, DecodesIntoThePictureExactlyAsAWholeStripDecodeWould) {
    const Geometry usual{960, 540, 120, 135}, odd{1366, 768, 683, 192}, tiny{57, 33, 19, 11};
    const struct {
        const char* name;
        Geometry g;
        std::vector<std::int32_t> indices;
        QSize picture;  // smaller than the grid: tiles clipped; empty = the grid's size
    } cases[] = {
        {"one tile", usual, {13}, {}},
        {"a run within a tile row", usual, {9, 10, 11, 12}, {}},
        {"a whole tile row", usual, {8, 9, 10, 11, 12, 13, 14, 15}, {}},
        {"a run across the end of a tile row", usual, {6, 7, 8, 9}, {}},
        {"scattered tiles", usual, {3, 10, 20, 29}, {}},
        {"in reverse order", usual, {9, 8, 7}, {}},
        {"a tile listed twice", usual, {5, 6, 5}, {}},
        {"odd tile width, every tile", odd, {0, 1, 2, 3, 4, 5, 6, 7}, {}},
        {"tiny odd tiles", tiny, {0, 1, 4, 8}, {}},
        {"a run cut by a narrower picture", usual, {5, 6, 7}, {900, 540}},
        {"a run cut by a lower picture", usual, {25, 26}, {960, 500}},
        {"a run wholly outside a narrower picture", usual, {7, 15}, {840, 540}},
    };
    for (const auto& c : cases) {
        for (const int subsampling : {420, 444}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << subsampling);
            const Geometry& g = c.g;
            CRHInfo rh;
            Configure(rh, g);
            const QSize pictureSize = c.picture.isEmpty() ? QSize(g.width, g.height) : c.picture;
            ASSERT_TRUE(rh.SetFrameSize(pictureSize.width(), pictureSize.height()));
            CFrameSink sink(rh);
            // As many tiles as a strip for this picture may hold (a larger strip is refused).
            const int tiles =
                std::min((g.width / g.tileWidth) * (g.height / g.tileHeight),
                         pictureSize.width() * pictureSize.height() / (g.tileWidth * g.tileHeight));
            std::vector<std::int32_t> all(static_cast<std::size_t>(tiles));
            for (int t = 0; t < tiles; ++t)
                all[static_cast<std::size_t>(t)] = t;
            const auto first = StripJpeg(Desktop(g.width, g.height, 1), g, all, 70, subsampling);
            const auto second = StripJpeg(Desktop(g.width, g.height, 3), g, c.indices, 70, subsampling);

            QImage expected(pictureSize, QImage::Format_RGB32);
            expected.fill(Qt::black);
            ApplyByWholeStrip(expected, g, all, first);
            ApplyByWholeStrip(expected, g, c.indices, second);

            ASSERT_EQ(sink.Apply(Frame(all, first)), CFrameSink::Result::kApplied);
            ASSERT_EQ(sink.Apply(Frame(c.indices, second)), CFrameSink::Result::kApplied);
            const QImage picture = sink.Snapshot();
            ASSERT_EQ(picture.size(), pictureSize);
            EXPECT_TRUE(picture == expected);
        }
    }
}

// The view repaints only what TakeChanged reports: the listed tiles, as rectangles of tiles side by
// side, clipped to the picture; a new picture is reported whole; taking forgets.
TEST(FrameSink, ReportsTheChangedTilesUntilTheyAreTaken) {
    const Geometry g{480, 270, 120, 135};  // 4 x 2 tiles
    CRHInfo rh;
    Configure(rh, g);
    CFrameSink sink(rh);
    const QImage desktop = Desktop(g.width, g.height, 2);
    const std::vector<std::int32_t> first{0, 1, 2, 6};
    ASSERT_EQ(sink.Apply(Frame(first, StripJpeg(desktop, g, first))), CFrameSink::Result::kApplied);
    CFrameSink::Changed changed = sink.TakeChanged();
    EXPECT_TRUE(changed.whole);  // the picture was made for this frame
    EXPECT_EQ(changed.pictureSize, QSize(480, 270));
    EXPECT_FALSE(sink.TakeChanged().whole);

    const std::vector<std::int32_t> second{1, 2, 7}, third{3};
    ASSERT_EQ(sink.Apply(Frame(second, StripJpeg(desktop, g, second))), CFrameSink::Result::kApplied);
    ASSERT_EQ(sink.Apply(Frame(third, {'n', 'o'})),
              CFrameSink::Result::kBlackTiles);  // black is a change too
    changed = sink.TakeChanged();
    EXPECT_FALSE(changed.whole);
    const std::vector<QRect> expected{QRect(120, 0, 240, 135), QRect(360, 135, 120, 135),
                                      QRect(360, 0, 120, 135)};
    EXPECT_EQ(changed.rects, expected);
    EXPECT_TRUE(sink.TakeChanged().rects.empty());

    ASSERT_TRUE(rh.SetFrameSize(400, 270));  // a narrower picture: tile 3 is cut, a new picture is whole
    ASSERT_EQ(sink.Apply(Frame(third, StripJpeg(desktop, g, third))), CFrameSink::Result::kApplied);
    EXPECT_TRUE(sink.TakeChanged().whole);
    ASSERT_EQ(sink.Apply(Frame(third, StripJpeg(desktop, g, third))), CFrameSink::Result::kApplied);
    EXPECT_EQ(sink.TakeChanged().rects, std::vector<QRect>{QRect(360, 0, 40, 135)});

    // More changes than the sink keeps rectangles for: the whole picture.
    ASSERT_TRUE(rh.SetFrameSize(480, 270));
    const std::vector<std::int32_t> apart{0, 2, 4, 6};
    const CPacket scattered = Frame(apart, StripJpeg(desktop, g, apart));
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(sink.Apply(scattered), CFrameSink::Result::kApplied);
    EXPECT_TRUE(sink.TakeChanged().whole);
}

// Painting a region draws there what painting the whole picture draws (scaled: up to the rounding
// of the filter's weights, far below what a band placed one pixel off would change on the
// desktop's 16-pixel checks; one to one: exactly), and nothing outside the region.
TEST(FrameSink, PaintsARegionAsTheWholePictureWouldBePaintedThere) {
    const Geometry g{960, 540, 120, 135};
    CRHInfo rh;
    Configure(rh, g);
    CFrameSink sink(rh);
    const std::vector<std::int32_t> all{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                        16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    ASSERT_EQ(sink.Apply(Frame(all, StripJpeg(Desktop(g.width, g.height, 4), g, all, 80))),
              CFrameSink::Result::kApplied);
    const QImage picture = sink.Snapshot();
    const struct {
        QSize canvas;
        QRegion region;
        int tolerance;
    } cases[] = {
        {{960, 540}, QRegion(130, 140, 120, 135) + QRect(0, 0, 7, 3), 0},  // one to one
        {{1440, 810}, QRegion(0, 0, 1440, 810), 8},                        // up, every band
        {{1440, 810}, QRegion(180, 202, 181, 204) + QRect(1300, 700, 140, 110), 8},
        {{640, 360}, QRegion(100, 50, 90, 91), 8},   // down
        {{1279, 799}, QRegion(0, 790, 1279, 9), 8},  // odd factors, the last rows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.canvas.width() << "x" << c.canvas.height());
        QImage whole(c.canvas, QImage::Format_RGB32), part(c.canvas, QImage::Format_RGB32);
        whole.fill(Qt::blue);
        part.fill(Qt::blue);
        {
            QPainter painter(&whole);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(whole.rect(), picture);
        }
        {
            QPainter painter(&part);
            sink.Paint(painter, part.rect(), c.region);
        }
        int worst = 0;
        bool outsideUntouched = true;
        for (int y = 0; y < c.canvas.height(); ++y)
            for (int x = 0; x < c.canvas.width(); ++x) {
                const QRgb p = part.pixel(x, y), q = whole.pixel(x, y);
                if (!c.region.contains(QPoint(x, y))) {
                    outsideUntouched = outsideUntouched && p == QColor(Qt::blue).rgb();
                    continue;
                }
                worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q))});
            }
        EXPECT_LE(worst, c.tolerance);
        EXPECT_TRUE(outsideUntouched);
    }
}

// The receive thread applies frames and follows size changes while the GUI thread paints and
// copies the picture: every access to the picture goes through the sink's lock (ThreadSanitizer
// runs this with the threads label).
TEST(FrameSink, PaintsWhileTheReceiveThreadWrites) {
    const Geometry big{480, 270, 120, 135}, small{240, 270, 120, 135};
    CRHInfo rh;
    Configure(rh, big);
    CFrameSink sink(rh);
    const std::vector<std::int32_t> all{0, 1, 2, 3};
    const CPacket frame = Frame(all, StripJpeg(Desktop(480, 270, 1), big, all));
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        for (int i = 0; i < 40; ++i) {
            Configure(rh, i % 10 < 5 ? big : small);
            sink.FollowFrameSize();
            EXPECT_NE(sink.Apply(frame), CFrameSink::Result::kDropped);
        }
        done = true;
    });
    QImage canvas(320, 200, QImage::Format_RGB32);
    std::uint64_t last = 0;
    while (!done) {
        QPainter painter(&canvas);
        sink.Paint(painter, canvas.rect());
        const QImage copy = sink.Snapshot();
        EXPECT_TRUE(copy.isNull() || copy.size() == QSize(480, 270) || copy.size() == QSize(240, 270));
        const auto generation = sink.Generation();
        EXPECT_GE(generation, last);
        last = generation;
    }
    receiver.join();
}

}  // namespace
}  // namespace orvane
