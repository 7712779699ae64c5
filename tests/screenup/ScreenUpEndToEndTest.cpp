// Screen up end to end: a picture on the X display (a window covering the screen), the real session
// against the simulated classroom, the features object's screen-up command with its capture thread,
// and the simulated podium PC rebuilding the pad's screen from the frames. Needs an X server
// (Xvfb in the test command) and runs alone: any other window on the display would be captured.
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QWidget>
#include <filesystem>
#include <map>
#include <set>

#include "features/Features.h"
#include "media/screenup/ScreenUp.h"
#include "platform/ScreenSource.h"
#include "session/SessionFixture.h"

namespace orvane::testing {
namespace {

// The pad's screen: a gradient with a checker pattern, and a small square that can be moved.
class PadPicture : public QWidget {
  public:
    PadPicture() {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(0, 0, 1920, 1080);
    }
    void MoveSquare(const QRect& square) {
        const QRect old = square_;
        square_ = square;
        update(old);
        update(square_);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (int y = 0; y < height(); y += 40)
            for (int x = 0; x < width(); x += 40)
                p.fillRect(x, y, 40, 40,
                           QColor(x * 255 / width(), y * 255 / height(), ((x + y) / 40) % 2 ? 200 : 60));
        if (!square_.isNull())
            p.fillRect(square_, Qt::red);
    }

  private:
    QRect square_;
};

class Buttons : public FeatureHost {
  public:
    std::map<int, bool> checked;
    std::vector<QString> messages;
    void SetButtonCheck(int id, bool on) override { checked[id] = on; }
    bool ButtonChecked(int id) const override { return checked.count(id) && checked.at(id); }
    void ShowMonitorButton(bool) override {}
    void ShowMessage(const QString& text) override { messages.push_back(text); }
    void LockButton(int, int) override {}
    QWidget* MainWindow() override { return nullptr; }
};

struct FrameRecord {
    int number;
    int tiles;
    std::vector<int> indices;
    int tileWidth;
};

class ScreenUpEndToEnd : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        picture_.show();
        ASSERT_TRUE(RunEventsUntil([&] { return picture_.isVisible(); }));
        Settle();
    }
    // Lets the picture reach the X server.
    static void Settle() {
        RunEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    }

    void Connect(std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--screen-up-png", png_});
        StartClassroom(args);
        StartSession(Timings());
        ASSERT_TRUE(WaitForReceived("podium", "[RC00023]1"));
    }

    std::vector<FrameRecord> Frames() const {
        std::vector<FrameRecord> frames;
        for (const QJsonObject& r : sim_->Log()) {
            if (r["event"].toString() != "screen-up frame")
                continue;
            EXPECT_TRUE(r["ok"].toBool()) << r["problem"].toString().toStdString();
            FrameRecord f{r["frame"].toInt(), r["tiles"].toInt(), {}, r["tile_width"].toInt()};
            for (const auto& v : r["indices"].toArray())
                f.indices.push_back(v.toInt());
            frames.push_back(f);
        }
        return frames;
    }
    bool WaitForFrames(std::size_t count) {
        return RunEventsUntil([&] { return Frames().size() >= count || host_.finished(); });
    }
    // Until no frame has come for half a second: the picture's own painting has settled.
    bool WaitForQuiet() {
        std::size_t seen = Frames().size();
        auto since = std::chrono::steady_clock::now();
        return RunEventsUntil([&] {
            const std::size_t now = Frames().size();
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(500);
        });
    }

    const std::string png_ = registry_.path() + "/podium.png";
    PadPicture picture_;
    Buttons buttons_;
};

// Mean absolute error per channel of each tile of the rebuilt picture against the screen.
void ExpectPictureMatchesScreen(const QImage& rebuilt) {
    auto capture = OpenX11ScreenSource();
    ASSERT_TRUE(capture);
    CapturedScreen screen;
    ASSERT_EQ(capture->Capture(screen), ScreenSource::Result::kOk);
    ASSERT_EQ(rebuilt.size(), QSize(screen.width, screen.height));
    const QImage image = rebuilt.convertToFormat(QImage::Format_RGB32);
    for (int ty = 0; ty < 8; ++ty)
        for (int tx = 0; tx < 16; ++tx) {
            long long error = 0;
            for (int y = ty * 135; y < (ty + 1) * 135; ++y) {
                const std::uint8_t* got = image.constScanLine(y);
                const std::uint8_t* want = screen.bgra + static_cast<std::size_t>(y) * screen.pitch;
                for (int x = tx * 120; x < (tx + 1) * 120; ++x)
                    for (int c = 0; c < 3; ++c)
                        error += std::abs(got[x * 4 + c] - want[x * 4 + c]);
            }
            EXPECT_LT(error / (120 * 135 * 3), 8) << "tile " << ty * 16 + tx;
        }
}

TEST_F(ScreenUpEndToEnd, PodiumRebuildsThePadsScreenAndOnlyChangedTilesFollow) {
    Connect();
    CFeatures features(buttons_, session_.get());
    features.OnCommand(kCmdScreenUp);
    EXPECT_TRUE(buttons_.checked[kCmdScreenUp]);
    ASSERT_TRUE(WaitForFrames(1));
    const auto received = Received("podium");
    const auto settings = std::find(received.begin(), received.end(), "[RC00008]1920,1080,full,resize");
    ASSERT_NE(settings, received.end());
    EXPECT_EQ(*(settings + 1), "[RC00009]start");
    const FrameRecord first = Frames().at(0);
    EXPECT_EQ(first.number, 0);
    EXPECT_EQ(first.tiles, 128);
    EXPECT_EQ(first.tileWidth, 120);
    ASSERT_TRUE(WaitForQuiet());

    // A square inside tile 17 (x 120..239, y 135..269): the next frame carries that tile alone.
    const std::size_t before = Frames().size();
    picture_.MoveSquare(QRect(150, 160, 30, 30));
    ASSERT_TRUE(WaitForFrames(before + 1));
    EXPECT_EQ(Frames().at(before).indices, std::vector<int>{17});
    // Moved across the corner of tiles 0, 1, 16 and 17: the old place and the new one.
    picture_.MoveSquare(QRect(110, 125, 20, 20));
    ASSERT_TRUE(RunEventsUntil([&] {
        std::set<int> tiles;
        const auto frames = Frames();
        for (std::size_t i = before + 1; i < frames.size(); ++i)
            tiles.insert(frames[i].indices.begin(), frames[i].indices.end());
        return tiles == std::set<int>{0, 1, 16, 17};
    }));
    Settle();

    // Stop: "[RC00009]stop", and no frame after it.
    features.OnCommand(kCmdScreenUp);
    EXPECT_FALSE(buttons_.checked[kCmdScreenUp]);
    ASSERT_TRUE(WaitForReceived("podium", "[RC00009]stop"));
    const std::size_t atStop = Frames().size();
    picture_.MoveSquare(QRect(900, 500, 40, 40));
    Settle();
    EXPECT_EQ(Frames().size(), atStop);
    picture_.MoveSquare(QRect(110, 125, 20, 20));
    Settle();

    // The podium PC's picture, saved on stop, is the pad's screen within the JPEG bound.
    ASSERT_TRUE(RunEventsUntil([&] { return std::filesystem::exists(png_); }));
    ExpectPictureMatchesScreen(QImage(QString::fromStdString(png_)));
    EXPECT_EQ(FailedChecks(), std::vector<std::string>{});
}

TEST_F(ScreenUpEndToEnd, DisplayChangeRestartsCaptureWithEveryTile) {
    Connect();
    QRect screen(0, 0, 1920, 1080);
    CScreenUp screenUp(*session_, {{}, [&] { return screen; }, {}});
    screenUp.Start();
    ASSERT_TRUE(WaitForFrames(1));
    ASSERT_TRUE(WaitForQuiet());
    const std::size_t before = Frames().size();
    picture_.MoveSquare(QRect(150, 160, 30, 30));
    ASSERT_TRUE(WaitForFrames(before + 1));

    // The pad's screen becomes 1366 x 768: new settings, a new capture thread, all its 8 tiles,
    // and the frame numbers go on.
    screen = QRect(0, 0, 1366, 768);
    session_->OnDisplayChanged();
    screenUp.OnDisplayChanged();
    ASSERT_TRUE(WaitForReceived("podium", "[RC00008]1366,768,full,resize"));
    ASSERT_TRUE(RunEventsUntil([&] {
        const auto frames = Frames();
        return (!frames.empty() && frames.back().tileWidth == 683) || host_.finished();
    }));
    const auto frames = Frames();
    const FrameRecord& restarted = frames.back();
    EXPECT_EQ(restarted.indices, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // (A frame the old thread had built but not handed over yet is dropped with it: its number is used.)
    EXPECT_GT(restarted.number, frames[frames.size() - 2].number);
    screenUp.Stop();
    EXPECT_EQ(FailedChecks(), std::vector<std::string>{});
}

TEST_F(ScreenUpEndToEnd, WithheldAcknowledgementsHoldFramesBack) {
    Connect({"--scenario", "screen-up-no-acks"});
    CScreenUp screenUp(*session_);
    screenUp.Start();
    // Something moves all the time, so frames keep being built.
    QTimer mover;
    int step = 0;
    QObject::connect(&mover, &QTimer::timeout,
                     [&] { picture_.MoveSquare(QRect(100 + (step++ % 40) * 30, 600, 20, 20)); });
    mover.start(20);
    // Three frames unacknowledged, one more as the window fills, then drops.
    ASSERT_TRUE(RunEventsUntil([&] { return screenUp.framesDropped() > 0 || host_.finished(); }));
    EXPECT_EQ(screenUp.framesSent(), 4);
    EXPECT_EQ(session_->screenUpFlow().lastSent(), 4u);
    // After more than 30 frames built since the last one sent, one goes.
    ASSERT_TRUE(RunEventsUntil([&] { return screenUp.framesSent() >= 5 || host_.finished(); }));
    mover.stop();
    EXPECT_GT(session_->screenUpFlow().lastSent(), 4u + 30u);
    screenUp.Stop();
    ASSERT_TRUE(WaitForFrames(5));
    EXPECT_EQ(Frames().size(), 5u);
}

}  // namespace
}  // namespace orvane::testing
