// The capture thread on the real X display, without Qt: frames come through the channel by
// ownership, numbered from the given counter, the first one with every tile; a dropped frame's
// tiles come again although nothing is drawn; Stop joins. Run under ThreadSanitizer (label threads).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "media/screenup/ScreenUpCaptureThread.h"
#include "protocol/TileFrameBlock.h"
#include "support/FakeScreenSource.h"

namespace orvane {
namespace {

// The GUI thread's part, played by the test thread: woken by the channel, takes the frames.
class Receiver {
  public:
    std::function<void()> Wake() {
        return [this] {
            std::lock_guard lock(mutex_);
            ++wakes_;
            woken_.notify_all();
        };
    }
    // The next frame, waiting for a wake at most `limit`.
    std::optional<ScreenUpFrame> Next(ScreenUpChannel& channel,
                                      std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (true) {
            if (auto frame = channel.Take())
                return frame;
            std::unique_lock lock(mutex_);
            const long seen = wakes_;
            if (!woken_.wait_until(lock, end, [&] { return wakes_ != seen; }))
                return channel.Take();
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable woken_;
    long wakes_ = 0;
};

std::vector<std::int32_t> Tiles(const ScreenUpFrame& frame, int tileCount) {
    std::vector<std::uint8_t> block;
    TileFrameView view;
    if (!InflateFramePacket(*frame.packet, block) || !ParseTileFrameBlock(block, tileCount, view))
        return {};
    return view.indices;
}

TEST(ScreenUpCaptureThreadTest, FramesThroughTheChannelAndDroppedTilesAgain) {
    auto source = OpenX11ScreenSource();
    if (!source)
        GTEST_SKIP() << "no X display";
    // A 400 x 202 corner of the screen: 4 x 2 tiles.
    const ScreenUpSettings settings{0, 0, 400, 202, 400, 202, 70};
    Receiver receiver;
    auto channel = std::make_shared<ScreenUpChannel>(receiver.Wake());
    ScreenUpCaptureThread thread(settings, *source, channel, 41);

    auto first = receiver.Next(*channel);
    ASSERT_TRUE(first && first->packet);
    EXPECT_EQ(first->number, 41u);
    EXPECT_EQ(first->packet->tagValue, 41);
    EXPECT_EQ(Tiles(*first, 8), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));

    // Flow control drops it: nothing is drawn, yet its tiles come again in the next frame.
    channel->GiveVerdict(first->number, false);
    auto again = receiver.Next(*channel);
    ASSERT_TRUE(again && again->packet);
    EXPECT_EQ(again->number, 42u);
    EXPECT_EQ(Tiles(*again, 8), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    channel->GiveVerdict(again->number, true);

    thread.Stop();
    EXPECT_EQ(thread.counter(), 43u);
    EXPECT_FALSE(channel->Take());
}

// The loop against a fake source's faults: temporary failures are retried, a size change is reported
// once and builds nothing of the new size, a permanent failure is reported once and ends the loop.
TEST(ScreenUpCaptureThreadTest, FaultsOfTheSource) {
    using testing_support::FakeScreenSource;
    const ScreenUpSettings settings{0, 0, 400, 202, 400, 202, 70};
    FakeScreenSource source(400, 202);
    source.FailTemporarily(3);
    Receiver receiver;
    auto channel = std::make_shared<ScreenUpChannel>(receiver.Wake());
    std::mutex mutex;
    std::vector<std::pair<int, int>> resized;
    int failed = 0;
    ScreenUpEvents events;
    events.resized = [&](int w, int h) {
        std::lock_guard lock(mutex);
        resized.emplace_back(w, h);
    };
    events.failed = [&] {
        std::lock_guard lock(mutex);
        ++failed;
    };
    ScreenUpPacing pacing;
    pacing.retryMs = pacing.sizeChangedWaitMs = 5;
    ScreenUpCaptureThread thread(settings, source, channel, 0, pacing, events);

    // Three temporary failures, then the first frame with every tile.
    auto first = receiver.Next(*channel);
    ASSERT_TRUE(first && first->packet);
    EXPECT_EQ(Tiles(*first, 8), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_GE(source.captures(), 4);
    channel->GiveVerdict(first->number, true);
    source.Fill(10, 10, 20, 20, 0xFF0000FF);
    auto drawn = receiver.Next(*channel);
    ASSERT_TRUE(drawn && drawn->packet);
    EXPECT_EQ(Tiles(*drawn, 8), std::vector<std::int32_t>{0});
    channel->GiveVerdict(drawn->number, true);

    // A new size: reported once; nothing is built for it (the owner restarts with new settings).
    source.Resize(300, 200);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (source.captures() < 20 && std::chrono::steady_clock::now() < deadline)
        source.Fill(0, 0, 1, 1, static_cast<std::uint32_t>(source.captures()));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(resized, (std::vector<std::pair<int, int>>{{300, 200}}));
    }
    EXPECT_FALSE(channel->Take());

    // For good: reported once, and the loop stops capturing.
    source.Fail(ScreenSourceFailure::kStreamEnded);
    while (std::chrono::steady_clock::now() < deadline) {
        std::lock_guard lock(mutex);
        if (failed > 0)
            break;
    }
    const long atFailure = source.captures();
    source.Fill(0, 0, 5, 5, 0);
    thread.Stop();
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(source.captures(), atFailure);
    EXPECT_FALSE(channel->Take());
}

}  // namespace
}  // namespace orvane
