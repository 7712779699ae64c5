// Screen up's pieces without a display: the fit and the tile rule, the acknowledgement window, and
// the frame builder on synthetic screens (which tiles a frame lists, the forced-frame rule, dropped
// tiles, the block layout, and the picture after a JPEG round trip).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "media/screenup/ScreenUpChannel.h"
#include "media/screenup/ScreenUpEncoders.h"
#include "media/screenup/ScreenUpFrameBuilder.h"
#include "protocol/ScreenUpFlow.h"
#include "protocol/TileFrameBlock.h"
#include "support/Eventually.h"

namespace orvane {
namespace {

// ---- Geometry ----

struct FitCase {
    int w, h, W, H;
    FitRect expected;
};

TEST(ScreenUpGeometry, FitKeepsTheAspectAndCentres) {
    const FitCase cases[] = {
        {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},    // same size: 1 : 1, nothing stretched
        {1919, 1079, 1920, 1080, {0, 0, 1920, 1079}},    // one pixel less (the old capture rectangle)
        {1280, 1024, 1920, 1080, {285, 0, 1350, 1080}},  // narrower: full height, centred across
        {1920, 800, 1920, 1080, {0, 140, 1920, 800}},    // wider: full width, centred down
        {100, 100, 1366, 768, {299, 0, 768, 768}},
        {50000, 50000, 1920, 1080, {420, 0, 1080, 1080}},  // products beyond 32 bits
        {0, 1080, 1920, 1080, {}},                         // nothing to fit
    };
    for (const FitCase& c : cases)
        EXPECT_EQ(FitPicture(c.w, c.h, c.W, c.H), c.expected)
            << c.w << "x" << c.h << " in " << c.W << "x" << c.H;
}

// ---- Flow control ----

struct AdmitCase {
    const char* what;
    std::uint32_t lastSent, lastAck;
    std::optional<std::uint32_t> pending;
    std::uint32_t counter;
    bool send;
    std::uint32_t lastSentAfter;
    bool pendingAfter;
};

TEST(ScreenUpFlowTest, WindowArithmetic) {
    const AdmitCase cases[] = {
        {"first frame", 0, 0, {}, 1, true, 1, false},
        {"two in flight", 3, 1, {}, 4, true, 4, false},
        {"window full: one more goes", 4, 1, {}, 5, true, 5, true},
        {"window full and one pending: dropped", 5, 1, 1u, 6, false, 5, true},
        {"30 built since the last sent: still held", 5, 1, 1u, 35, false, 5, true},
        {"more than 30 built since the last sent: released", 5, 1, 1u, 36, true, 36, true},
        {"counter wrapped past 2^32", 0xFFFFFFFEu, 0xFFFFFFFCu, {}, 0xFFFFFFFFu, true, 0xFFFFFFFFu, false},
        {"in flight across the wrap", 2, 0xFFFFFFFEu, {}, 3, true, 3, true},
    };
    for (const AdmitCase& c : cases) {
        ScreenUpFlow flow;
        flow.Set(c.lastSent, c.lastAck, c.pending);
        EXPECT_EQ(flow.Admit(c.counter), c.send) << c.what;
        EXPECT_EQ(flow.lastSent(), c.lastSentAfter) << c.what;
        EXPECT_EQ(flow.pending(), c.pendingAfter) << c.what;
    }
}

TEST(ScreenUpFlowTest, OnlyFrameNumbersInFlightAreTaken) {
    struct AckCase {
        std::u16string text;
        bool taken;
        std::uint32_t lastAckAfter;
    };
    // Frames 10 to 14 sent (last sent 15), 10 acknowledged, one pending.
    const AckCase cases[] = {
        {u"12", true, 12},          {u"14", true, 14},          {u"10", true, 10},  // the same again
        {u"15", false, 10},         {u"9", false, 10},  // not sent yet; going back
        {u"", false, 10},           {u"abc", false, 10},        {u"-1", false, 10},
        {u"+12", false, 10},        {u" 12", false, 10},        {u"12 ", false, 10},
        {u"4294967295", false, 10}, {u"4294967296", false, 10}, {u"99999999999", false, 10},
        {u"0012", true, 12},
    };
    for (const AckCase& c : cases) {
        ScreenUpFlow flow;
        flow.Set(15, 10, 10u);
        EXPECT_EQ(flow.Acknowledge(c.text), c.taken) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(flow.lastAcknowledged(), c.lastAckAfter);
        EXPECT_EQ(flow.pending(), !c.taken);
        EXPECT_EQ(flow.ignored(), c.taken ? 0 : 1);
    }
    // After a garbage acknowledgement the window still works: three in flight, the fourth goes.
    ScreenUpFlow flow;
    flow.Reset();
    for (std::uint32_t counter = 1; counter <= 3; ++counter)
        EXPECT_TRUE(flow.Admit(counter));
    EXPECT_FALSE(flow.Acknowledge(u"-5"));
    EXPECT_TRUE(flow.Admit(4));
    EXPECT_FALSE(flow.Admit(5));
    EXPECT_TRUE(flow.Acknowledge(u"3"));
    EXPECT_TRUE(flow.Admit(6));
}

// ---- Frame builder on synthetic screens ----

class Screen {
  public:
    Screen(int width, int height) : width_(width), height_(height), pixels_(std::size_t(width) * height * 4) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                Set(x, y, static_cast<std::uint8_t>(x * 255 / width),
                    static_cast<std::uint8_t>(y * 255 / height),
                    static_cast<std::uint8_t>((x / 40 + y / 40) % 2 ? 200 : 60));
    }
    void Set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = &pixels_[(std::size_t(y) * width_ + x) * 4];
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 255;
    }
    void Fill(int x0, int y0, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                Set(x, y, r, g, b);
    }
    CapturedScreen Captured() const { return {pixels_.data(), width_, height_, width_ * 4}; }
    const std::uint8_t* At(int x, int y) const { return &pixels_[(std::size_t(y) * width_ + x) * 4]; }

  private:
    int width_, height_;
    std::vector<std::uint8_t> pixels_;
};

ScreenUpSettings SettingsFor(int width, int height) {
    return {0, 0, width, height, width, height, 70};
}

std::vector<std::int32_t> Range(int n) {
    std::vector<std::int32_t> all(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        all[static_cast<std::size_t>(i)] = i;
    return all;
}

std::vector<std::int32_t> Listed(const ScreenUpFrameBuilder& builder) {
    return {builder.listed().begin(), builder.listed().end()};
}

TEST(ScreenUpFrameBuilderTest, FirstFrameListsEveryTileThenOnlyChangedOnes) {
    Screen screen(1920, 1080);
    ScreenUpFrameBuilder builder(SettingsFor(1920, 1080));
    std::uint32_t counter = 0;
    ScreenUpFrame frame;
    ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), ScreenUpFrameBuilder::Outcome::kFrame);
    EXPECT_EQ(Listed(builder), Range(128));
    EXPECT_EQ(frame.number, 0u);
    EXPECT_EQ(counter, 1u);

    // The packet: kind 12, value = block length, frame number; the block inflates and reads back.
    ASSERT_TRUE(frame.packet);
    EXPECT_EQ(frame.packet->kind, PacketKind::kCompressedFrame);
    std::vector<std::uint8_t> block;
    ASSERT_TRUE(InflateFramePacket(*frame.packet, block));
    TileFrameView view;
    ASSERT_TRUE(ParseTileFrameBlock(block, 128, view));
    EXPECT_EQ(view.indices, Range(128));
    EXPECT_EQ(block.size(), 12 + 4 * 128 + view.jpeg.size());
    EXPECT_EQ(static_cast<std::size_t>(frame.packet->value), block.size());
    EXPECT_EQ(block[0] | block[1] << 8 | block[2] << 16 | block[3] << 24, static_cast<int>(block.size()));

    // Unchanged: nothing.
    EXPECT_EQ(builder.Build(screen.Captured(), counter, frame), ScreenUpFrameBuilder::Outcome::kNothing);
    EXPECT_EQ(counter, 1u);

    // A small change inside tile 17 (column 1, row 1), and one across the corner of tiles 0/1/16/17.
    screen.Fill(130, 140, 20, 20, 255, 0, 0);
    ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), ScreenUpFrameBuilder::Outcome::kFrame);
    EXPECT_EQ(Listed(builder), (std::vector<std::int32_t>{17}));
    EXPECT_EQ(frame.number, 1u);
    screen.Fill(115, 130, 10, 10, 0, 255, 0);
    ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), ScreenUpFrameBuilder::Outcome::kFrame);
    EXPECT_EQ(Listed(builder), (std::vector<std::int32_t>{0, 1, 16, 17}));
    // The last column and row belong to the frame too.
    screen.Set(1919, 1079, 1, 2, 3);
    ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), ScreenUpFrameBuilder::Outcome::kFrame);
    EXPECT_EQ(Listed(builder), (std::vector<std::int32_t>{127}));
}

TEST(ScreenUpFrameBuilderTest, ForcedFrameOnlyAfterAChange) {
    Screen screen(400, 202);  // 4 x 2 tiles of 100 x 101
    ScreenUpFrameBuilder builder(SettingsFor(400, 202));
    std::uint32_t counter = 0;
    ScreenUpFrame frame;
    using O = ScreenUpFrameBuilder::Outcome;
    ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), O::kFrame);  // capture 1: all tiles
    // Captures 2..29 unchanged; capture 30 is forced, and the first frame was a change: all tiles.
    for (int capture = 2; capture < 30; ++capture)
        ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), O::kNothing) << capture;
    EXPECT_EQ(counter, 1u);
    ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), O::kFrame);
    EXPECT_TRUE(frame.forced);
    EXPECT_EQ(Listed(builder), Range(8));
    // Capture 60 is forced with nothing changed since: no frame, its number used up.
    for (int capture = 31; capture < 60; ++capture)
        ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), O::kNothing) << capture;
    EXPECT_EQ(counter, 2u);
    EXPECT_EQ(builder.Build(screen.Captured(), counter, frame), O::kDiscarded);
    EXPECT_EQ(counter, 3u);

    // A change at capture 61; the forced capture 90 lists every tile again.
    screen.Fill(0, 0, 5, 5, 9, 9, 9);
    ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), O::kFrame);
    EXPECT_EQ(Listed(builder), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(frame.number, 3u);
    for (int capture = 62; capture < 90; ++capture)
        ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), O::kNothing) << capture;
    ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), O::kFrame);
    EXPECT_TRUE(frame.forced);
    EXPECT_EQ(Listed(builder), Range(8));
}

TEST(ScreenUpFrameBuilderTest, TilesOfADroppedFrameGoWithTheNextFrame) {
    Screen screen(400, 202);
    ScreenUpFrameBuilder builder(SettingsFor(400, 202));
    std::uint32_t counter = 0;
    ScreenUpFrame frame;
    ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), ScreenUpFrameBuilder::Outcome::kFrame);
    screen.Fill(150, 120, 10, 10, 255, 255, 255);  // tile 5
    ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), ScreenUpFrameBuilder::Outcome::kFrame);
    const std::vector<std::int32_t> dropped = Listed(builder);
    ASSERT_EQ(dropped, (std::vector<std::int32_t>{5}));
    builder.Resend(dropped);  // flow control dropped it
    EXPECT_TRUE(builder.anyUnsent());
    // The screen stays still, yet tile 5 goes again; then nothing is owed.
    ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), ScreenUpFrameBuilder::Outcome::kFrame);
    EXPECT_EQ(Listed(builder), dropped);
    EXPECT_FALSE(builder.anyUnsent());
    EXPECT_EQ(builder.Build(screen.Captured(), counter, frame), ScreenUpFrameBuilder::Outcome::kNothing);
    // Indices from nowhere are ignored.
    const std::vector<std::int32_t> bad = {-1, 8, 1 << 30};
    builder.Resend(bad);
    EXPECT_FALSE(builder.anyUnsent());
}

TEST(ScreenUpFrameBuilderTest, DrawnAreasLimitTheCompare) {
    Screen screen(400, 202);  // 4 x 2 tiles of 100 x 101
    ScreenUpFrameBuilder builder(SettingsFor(400, 202));
    std::uint32_t counter = 0;
    ScreenUpFrame frame;
    ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), ScreenUpFrameBuilder::Outcome::kFrame);
    // Tiles 0 and 6 change, but the capturer reports drawing only across tiles 5 and 6.
    screen.Fill(10, 10, 5, 5, 1, 2, 3);
    screen.Fill(250, 150, 5, 5, 1, 2, 3);
    const std::vector<ScreenRect> drawn = {{190, 140, 70, 20}};
    ASSERT_EQ(builder.Build(screen.Captured(), counter, frame, &drawn),
              ScreenUpFrameBuilder::Outcome::kFrame);
    EXPECT_EQ(Listed(builder), (std::vector<std::int32_t>{6}));
    // Nothing drawn: nothing compared, nothing listed. Not known: everything compared again.
    const std::vector<ScreenRect> none;
    EXPECT_EQ(builder.Build(screen.Captured(), counter, frame, &none),
              ScreenUpFrameBuilder::Outcome::kNothing);
    ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), ScreenUpFrameBuilder::Outcome::kFrame);
    EXPECT_EQ(Listed(builder), (std::vector<std::int32_t>{0}));
    // Areas outside the frame are ignored.
    const std::vector<ScreenRect> outside = {{-50, -50, 20, 20}, {500, 300, 10, 10}};
    EXPECT_EQ(builder.Build(screen.Captured(), counter, frame, &outside),
              ScreenUpFrameBuilder::Outcome::kNothing);
}

// Decodes a frame's strip and checks each listed tile against the screen: mean error per channel
// within what JPEG at quality 70 leaves on this picture.
void ExpectTilesMatch(const ScreenUpFrame& frame, const Screen& screen, const TileGrid& grid, int xOffset = 0,
                      int yOffset = 0) {
    std::vector<std::uint8_t> block;
    ASSERT_TRUE(InflateFramePacket(*frame.packet, block));
    TileFrameView view;
    ASSERT_TRUE(ParseTileFrameBlock(block, grid.count(), view));
    const int stripWidth = static_cast<int>(view.indices.size()) * grid.tileWidth;
    std::vector<std::uint8_t> strip(std::size_t(stripWidth) * grid.tileHeight * 4);
    TileJpegDecoder decoder;
    ASSERT_TRUE(decoder.Decode(view.jpeg, stripWidth, grid.tileHeight, strip.data(), stripWidth * 4));
    for (std::size_t i = 0; i < view.indices.size(); ++i) {
        const int column = view.indices[i] % grid.columns, row = view.indices[i] / grid.columns;
        long long error = 0;
        for (int y = 0; y < grid.tileHeight; ++y)
            for (int x = 0; x < grid.tileWidth; ++x) {
                const std::uint8_t* got = &strip[(std::size_t(y) * stripWidth + i * grid.tileWidth + x) * 4];
                const int sx = column * grid.tileWidth + x - xOffset,
                          sy = row * grid.tileHeight + y - yOffset;
                const std::uint8_t* want = screen.At(sx, sy);
                for (int c = 0; c < 3; ++c)
                    error += std::abs(got[c] - want[c]);
            }
        EXPECT_LT(error / (grid.tileWidth * grid.tileHeight * 3), 6) << "tile " << view.indices[i];
    }
}

TEST(ScreenUpFrameBuilderTest, RoundTripStaysWithinTheJpegBound) {
    for (auto [w, h] : {std::pair{1366, 768}, std::pair{400, 202}, std::pair{199, 150}}) {
        Screen screen(w, h);
        ScreenUpFrameBuilder builder(SettingsFor(w, h));
        std::uint32_t counter = 7;
        ScreenUpFrame frame;
        ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), ScreenUpFrameBuilder::Outcome::kFrame);
        EXPECT_EQ(frame.number, 7u);
        EXPECT_EQ(frame.packet->tagValue, 7);
        ExpectTilesMatch(frame, screen, builder.grid());
    }
}

TEST(ScreenUpFrameBuilderTest, CapturedRectangleFitsIntoTheTarget) {
    // The pad's primary screen is a 400 x 202 part of a larger X screen at (100, 50): copied 1 : 1.
    Screen screen(640, 400);
    ScreenUpFrameBuilder builder({100, 50, 400, 202, 400, 202, 70});
    std::uint32_t counter = 0;
    ScreenUpFrame frame;
    ASSERT_EQ(builder.Build(screen.Captured(), counter, frame), ScreenUpFrameBuilder::Outcome::kFrame);
    ExpectTilesMatch(frame, screen, builder.grid(), -100, -50);

    // A square capture into a wide frame: centred, black on both sides.
    ScreenUpFrameBuilder fitted({0, 0, 200, 200, 400, 200, 70});
    counter = 0;
    ASSERT_EQ(fitted.Build(screen.Captured(), counter, frame), ScreenUpFrameBuilder::Outcome::kFrame);
    std::vector<std::uint8_t> block;
    ASSERT_TRUE(InflateFramePacket(*frame.packet, block));
    TileFrameView view;
    ASSERT_TRUE(ParseTileFrameBlock(block, fitted.grid().count(), view));
    const TileGrid& grid = fitted.grid();  // 4 x 2 tiles of 100 x 100
    const int stripWidth = static_cast<int>(view.indices.size()) * grid.tileWidth;
    std::vector<std::uint8_t> strip(std::size_t(stripWidth) * grid.tileHeight * 4);
    TileJpegDecoder decoder;
    ASSERT_TRUE(decoder.Decode(view.jpeg, stripWidth, grid.tileHeight, strip.data(), stripWidth * 4));
    // Tile 0 (x 0..99) lies left of the picture (x 100..299): black.
    EXPECT_LT(strip[(50 * std::size_t(stripWidth) + 20) * 4 + 1], 16);
    // Tile 1 (x 100..199) shows the screen's first columns.
    const std::uint8_t* inside = &strip[(50 * std::size_t(stripWidth) + 100 + 20) * 4];
    EXPECT_NEAR(inside[1], screen.At(20, 50)[1], 12);
}

// ---- The damage-only and parallel paths against the serial full path ----

// A run of captures: each step changes some rectangles of the screen, and the capture reports them
// (or not) as drawn in its own way.
enum class Damage {
    kUnknown,      // no change reports: every tile compared
    kExact,        // the changed rectangles themselves
    kBoundingBox,  // one rectangle around all of them
    kWithExtra,    // the changed rectangles and drawn-but-unchanged areas elsewhere
};

struct Step {
    std::vector<ScreenRect> changed;
    std::vector<ScreenRect> drawn;
};

std::vector<Step> MakeSteps(int width, int height, Damage damage, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<Step> steps(40);  // past the forced frame at capture 30
    for (std::size_t i = 1; i < steps.size(); ++i) {
        Step& step = steps[i];
        const int changes = i % 7 == 0 ? 0 : 1 + static_cast<int>(random() % 4);  // some steps draw nothing
        for (int c = 0; c < changes; ++c) {
            const int w = 1 + static_cast<int>(random() % std::min(width, 300));
            const int h = 1 + static_cast<int>(random() % std::min(height, 200));
            step.changed.push_back({static_cast<int>(random() % (width - w + 1)),
                                    static_cast<int>(random() % (height - h + 1)), w, h});
        }
        if (i == 20)  // the whole screen
            step.changed.push_back({0, 0, width, height});
        switch (damage) {
            case Damage::kUnknown:
                break;
            case Damage::kExact:
                step.drawn = step.changed;
                break;
            case Damage::kBoundingBox:
                if (!step.changed.empty()) {
                    int x0 = width, y0 = height, x1 = 0, y1 = 0;
                    for (const ScreenRect& r : step.changed) {
                        x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
                        x1 = std::max(x1, r.x + r.width), y1 = std::max(y1, r.y + r.height);
                    }
                    step.drawn.push_back({x0, y0, x1 - x0, y1 - y0});
                }
                break;
            case Damage::kWithExtra:
                step.drawn = step.changed;
                step.drawn.push_back({width / 2, height / 3, 40, 40});
                step.drawn.push_back({-20, height - 10, width + 40, 50});  // partly outside the screen
                break;
        }
    }
    return steps;
}

struct Built {
    std::uint32_t number;
    std::vector<std::uint8_t> block;  // inflated
};

// Takes the frames the workers push, on a thread of its own as the GUI thread would.
class Collector {
  public:
    Collector() : channel_(std::make_shared<ScreenUpChannel>([] {})), thread_([this] { Run(); }) {}
    ~Collector() {
        stop_ = true;
        thread_.join();
    }
    std::shared_ptr<ScreenUpChannel> channel() { return channel_; }
    // Waits until `count` frames came; false when they did not within the limit.
    bool Wait(std::size_t count) {
        return testsupport::Eventually([&] {
            std::lock_guard lock(mutex_);
            return frames_.size() >= count;
        });
    }
    std::vector<Built> frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }

  private:
    void Run() {
        while (!stop_) {
            std::optional<ScreenUpFrame> frame = channel_->Take();
            if (!frame) {
                std::this_thread::yield();
                continue;
            }
            Built built{frame->number, {}};
            if (!InflateFramePacket(*frame->packet, built.block))
                built.block = {0xBA, 0xD0};
            std::lock_guard lock(mutex_);
            frames_.push_back(std::move(built));
        }
    }

    std::shared_ptr<ScreenUpChannel> channel_;
    std::mutex mutex_;
    std::vector<Built> frames_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(ScreenUpPathsTest, DamageOnlyAndParallelFramesInflateToTheSerialFullFrames) {
    const std::pair<int, int> screens[] = {{1920, 1080}, {1366, 768}, {801, 601}, {400, 202}};
    const Damage damages[] = {Damage::kUnknown, Damage::kExact, Damage::kBoundingBox, Damage::kWithExtra};
    unsigned seed = 1;
    for (const auto& [width, height] : screens)
        for (Damage damage : damages) {
            SCOPED_TRACE(testing::Message()
                         << width << "x" << height << " damage " << static_cast<int>(damage));
            const std::vector<Step> steps = MakeSteps(width, height, damage, seed++);
            Screen screen(width, height);
            // The serial full path: every tile compared, encoded on this thread.
            std::vector<Built> serial;
            {
                Screen s = screen;
                ScreenUpFrameBuilder builder(SettingsFor(width, height));
                std::uint32_t counter = 5;
                for (const Step& step : steps) {
                    for (const ScreenRect& r : step.changed)
                        s.Fill(r.x, r.y, r.width, r.height, static_cast<std::uint8_t>(r.x),
                               static_cast<std::uint8_t>(r.y), 77);
                    ScreenUpFrame frame;
                    if (builder.Build(s.Captured(), counter, frame) ==
                        ScreenUpFrameBuilder::Outcome::kFrame) {
                        serial.push_back({frame.number, {}});
                        ASSERT_TRUE(InflateFramePacket(*frame.packet, serial.back().block));
                    }
                }
            }
            ASSERT_GE(serial.size(), 3u);
            // The damage-only path, serial and on two workers.
            for (int workers : {0, 2}) {
                SCOPED_TRACE(testing::Message() << workers << " workers");
                Screen s = screen;
                ScreenUpFrameBuilder builder(SettingsFor(width, height));
                Collector collector;
                std::optional<ScreenUpEncoders> encoders;
                if (workers > 0)
                    encoders.emplace(70, collector.channel(), workers);
                std::vector<Built> got;
                std::uint32_t counter = 5;
                for (std::size_t i = 0; i < steps.size(); ++i) {
                    const Step& step = steps[i];
                    for (const ScreenRect& r : step.changed)
                        s.Fill(r.x, r.y, r.width, r.height, static_cast<std::uint8_t>(r.x),
                               static_cast<std::uint8_t>(r.y), 77);
                    // The first capture has no change reports, as from a real source.
                    const std::vector<ScreenRect>* drawn =
                        i == 0 || damage == Damage::kUnknown ? nullptr : &step.drawn;
                    if (!encoders) {
                        ScreenUpFrame frame;
                        if (builder.Build(s.Captured(), counter, frame, drawn) ==
                            ScreenUpFrameBuilder::Outcome::kFrame) {
                            got.push_back({frame.number, {}});
                            ASSERT_TRUE(InflateFramePacket(*frame.packet, got.back().block));
                        }
                        continue;
                    }
                    std::unique_ptr<ScreenUpJob> job = encoders->Free();
                    ASSERT_TRUE(job);
                    const auto outcome = builder.Prepare(s.Captured(), counter, *job, drawn);
                    encoders->Give(std::move(job), outcome == ScreenUpFrameBuilder::Outcome::kFrame);
                }
                if (encoders) {
                    ASSERT_TRUE(collector.Wait(serial.size()));
                    got = collector.frames();
                }
                ASSERT_EQ(got.size(), serial.size());
                for (std::size_t f = 0; f < serial.size(); ++f) {
                    EXPECT_EQ(got[f].number, serial[f].number) << "frame " << f;
                    EXPECT_TRUE(got[f].block == serial[f].block)
                        << "frame " << f << " (" << serial[f].number << ")";
                }
            }
        }
}

// ---- The hand-off between the capture thread and the GUI thread ----

TEST(ScreenUpChannelTest, FramesMoveByOwnershipAndAWaitingPushEndsOnStop) {
    std::atomic<int> wakes{0};
    ScreenUpChannel channel([&] { ++wakes; });
    std::atomic<int> pushed{0};
    std::atomic<bool> lastPushResult{true};
    std::thread capture([&] {
        for (std::uint32_t n = 0; n < 3; ++n) {
            ScreenUpFrame frame{std::make_unique<CPacket>(std::u16string(u"frame")), n, false};
            lastPushResult = channel.Push(std::move(frame));
            ++pushed;
        }
    });
    // Two frames fit; the third push waits until one is taken.
    while (pushed < 2)
        std::this_thread::yield();
    auto first = channel.Take();
    if (!first || !first->packet) {
        channel.Stop();  // ends the waiting push, so the thread can be joined before failing
        capture.join();
        FAIL() << "the first frame was not taken";
    }
    EXPECT_EQ(first->number, 0u);
    channel.GiveVerdict(first->number, false);
    while (pushed < 3)
        std::this_thread::yield();
    capture.join();
    EXPECT_TRUE(lastPushResult);
    EXPECT_EQ(wakes, 3);
    const auto verdicts = channel.TakeVerdicts();
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_FALSE(verdicts[0].sent);
    EXPECT_TRUE(channel.TakeVerdicts().empty());

    // A full channel: the next push waits, and Stop ends it with false; nothing more is taken.
    std::thread blocked([&] { lastPushResult = channel.Push({std::make_unique<CPacket>(), 9, false}); });
    // Stopped only once the push really waits, so it is the stop that ends the wait.
    const bool waited = testsupport::Eventually([&] { return channel.waitingPushes() == 1; });
    channel.Stop();
    blocked.join();  // before any assertion returns: a joinable thread left behind ends the program
    ASSERT_TRUE(waited);
    EXPECT_FALSE(lastPushResult);
    EXPECT_FALSE(channel.Take());
}

}  // namespace
}  // namespace orvane
