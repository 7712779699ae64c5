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
#include "notetool/NoteToolDlg.h"
#include "platform/ScreenSource.h"
#include "session/SessionFixture.h"
#include "settings/Language.h"
#include "support/FakeScreenSource.h"
#include "support/PortalSession.h"
#include "support/TempFolder.h"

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

// ---- Other screen sources: a fake with fault switches, then the desktop portal's stream ----

using testing_support::FakeScreenSource;
using testing_support::PortalSession;

// Screen up on a source that fails: it stops exactly as the teacher's tap would ("[RC00009]stop"),
// tells its owner once, and sends no frame after. First an open that the teacher refuses, then a
// source that the desktop ends while frames flow.
TEST_F(ScreenUpEndToEnd, FailingSourceStopsAsTheTapWould) {
    Connect();
    FakeScreenSource* fake = nullptr;
    std::optional<ScreenSourceStatus> openResult;  // empty: the open waits for the test
    std::vector<QString> messages;
    CScreenUp screenUp(*session_,
                       {[&] {
                            auto source = std::make_unique<FakeScreenSource>(640, 360, openResult);
                            fake = source.get();
                            return source;
                        },
                        {},
                        {}},
                       [&](const QString& text) { messages.push_back(text); });

    screenUp.Start();
    EXPECT_TRUE(screenUp.running());
    EXPECT_TRUE(screenUp.opening());
    ASSERT_TRUE(WaitForReceived("podium", "[RC00009]start"));
    fake->CompleteOpen({ScreenSourceFailure::kCancelled, "refused"});
    EXPECT_FALSE(screenUp.running());
    ASSERT_TRUE(WaitForReceived("podium", "[RC00009]stop"));
    EXPECT_EQ(messages, std::vector<QString>{Str(2761)});

    openResult = ScreenSourceStatus{};
    screenUp.Start();
    // The source shows one 640 x 360 monitor: the podium PC learns that size before the frames.
    ASSERT_TRUE(WaitForReceived("podium", "[RC00008]640,360,full,resize"));
    ASSERT_TRUE(WaitForFrames(1));
    EXPECT_EQ(Frames().back().tileWidth, 160);
    fake->Fail(ScreenSourceFailure::kSessionClosed);
    ASSERT_TRUE(WaitForReceived("podium", "[RC00009]stop", 2));
    ASSERT_TRUE(RunEventsUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages.back(), Str(2764));
    EXPECT_FALSE(screenUp.running());
    const std::size_t atStop = Frames().size();
    Settle();
    EXPECT_EQ(Frames().size(), atStop);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(FailedChecks(), std::vector<std::string>{});
}

// Pictures of a new size from the source: the settings go again with the new size, then frames of it.
TEST_F(ScreenUpEndToEnd, SourceSizeChangeSendsTheNewSettingsThenFrames) {
    Connect();
    FakeScreenSource* fake = nullptr;
    CScreenUp screenUp(*session_, {[&] {
                                       auto source = std::make_unique<FakeScreenSource>(640, 360);
                                       fake = source.get();
                                       return source;
                                   },
                                   {},
                                   {}});
    screenUp.Start();
    ASSERT_TRUE(WaitForFrames(1));
    fake->Resize(400, 300);
    ASSERT_TRUE(WaitForReceived("podium", "[RC00008]400,300,full,resize"));
    // 400 x 300: tiles of 100 x 150, all eight in the first frame of the new size.
    ASSERT_TRUE(RunEventsUntil([&] { return Frames().back().tileWidth == 100 || host_.finished(); }));
    EXPECT_EQ(Frames().back().indices, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    screenUp.Stop();
    EXPECT_EQ(FailedChecks(), std::vector<std::string>{});
}

class ScreenUpPortal : public ScreenUpEndToEnd {
  protected:
    // The portal's stream as screen up's source, on the private desktop session.
    ScreenUpOptions PortalOptions(PortalSession& desktop) {
        ScreenSourceOptions source;
        source.busAddress = desktop.busAddress();
        source.registryRoot = registryFolder_.path();
        // Five daemons on a loaded (or sanitized) machine answer slower than a desktop does.
        source.portalCallTimeoutMs = 20000;
        source.firstFrameTimeoutMs = 20000;
        return {[source] { return MakePortalScreenSource(source); }, {}, {}};
    }
    static void Scenario(PortalSession& desktop, const char* name) {
        desktop.Control("Scenario", {QStringLiteral("normal")});
        desktop.Control("Scenario", {QString::fromLatin1(name)});
    }
    // The podium PC's rebuilt picture (saved on stop) shows the test picture's quarters.
    void ExpectPodiumShowsTestPicture() {
        ASSERT_TRUE(RunEventsUntil([&] { return std::filesystem::exists(png_); }));
        const QImage podium(QString::fromStdString(png_));
        ASSERT_EQ(podium.size(), QSize(320, 240));
        const struct {
            int x, y;
            QColor colour;
        } quarters[] = {{80, 40, Qt::red}, {240, 40, Qt::green}, {80, 200, Qt::blue}, {240, 200, Qt::white}};
        for (const auto& q : quarters) {
            const QColor got = podium.pixelColor(q.x, q.y);
            EXPECT_LT(std::abs(got.red() - q.colour.red()) + std::abs(got.green() - q.colour.green()) +
                          std::abs(got.blue() - q.colour.blue()),
                      40)
                << q.x << "," << q.y << " " << got.name().toStdString();
        }
        std::filesystem::remove(png_);
    }

    testing_support::TempFolder registryFolder_;
};

TEST_F(ScreenUpPortal, StreamReachesThePodiumInBothRgbOrders) {
    PortalSession desktop({"--size", "320x240", "--fps", "30", "--damage"});
    ORVANE_REQUIRE_PORTAL_SESSION(desktop);
    Connect();
    for (const char* scenario : {"normal", "rgbx"}) {
        SCOPED_TRACE(scenario);
        Scenario(desktop, scenario);
        CScreenUp screenUp(*session_, PortalOptions(desktop));
        const long settingsBefore = CountReceived("podium", "[RC00008]320,240,full,resize");
        screenUp.Start();
        ASSERT_TRUE(WaitForReceived("podium", "[RC00008]320,240,full,resize", settingsBefore + 1));
        const std::size_t before = Frames().size();
        ASSERT_TRUE(WaitForFrames(before + 3));
        screenUp.Stop();
        ExpectPodiumShowsTestPicture();
    }
    EXPECT_EQ(FailedChecks(), std::vector<std::string>{});
}

// Each way the desktop refuses or ends the stream: one message, the button off, "[RC00009]stop",
// no frame after.
TEST_F(ScreenUpPortal, RefusedOrEndedStreamsStopScreenUpWithTheirMessage) {
    PortalSession desktop({"--size", "320x240", "--fps", "30", "--after-frames", "10"});
    ORVANE_REQUIRE_PORTAL_SESSION(desktop);
    Connect();
    struct Case {
        const char* scenario;
        int message;
    };
    const Case cases[] = {
        {"cancel", 2761}, {"dialog-failure", 2762}, {"close-session", 2764}, {"end-stream", 2765}};
    long stops = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        Scenario(desktop, c.scenario);
        // Through the features object, as the teacher's tap: the button follows.
        CFeatures features(buttons_, session_.get(), {}, PortalOptions(desktop));
        CScreenUp& screenUp = *features.screenUp();
        buttons_.messages.clear();
        features.OnCommand(kCmdScreenUp);
        ASSERT_TRUE(WaitForReceived("podium", "[RC00009]stop", ++stops));
        ASSERT_TRUE(RunEventsUntil([&] { return !buttons_.messages.empty(); }));
        EXPECT_EQ(buttons_.messages, std::vector<QString>{Str(c.message)});
        EXPECT_FALSE(buttons_.checked[kCmdScreenUp]);
        EXPECT_FALSE(screenUp.running());
        const std::size_t atStop = Frames().size();
        Settle();
        EXPECT_EQ(Frames().size(), atStop);
    }
    EXPECT_EQ(FailedChecks(), std::vector<std::string>{});
}

// The note tool's writing mode on a Wayland session: its frozen picture is one frame of the portal's
// stream (one stream opened for it and closed again).
TEST_F(ScreenUpPortal, NoteSnapshotIsTheStreamsPicture) {
    PortalSession desktop({"--size", "320x240", "--fps", "30"});
    ORVANE_REQUIRE_PORTAL_SESSION(desktop);
    CNoteToolDlg palette(nullptr);
    palette.SetScreenSource(PortalOptions(desktop).makeSource);
    palette.OnCommand(kNoteWriting);
    ASSERT_NE(palette.Surface(), nullptr);
    const QImage frozen = palette.Surface()->Background();
    EXPECT_EQ(frozen.pixelColor(80, 40), QColor(Qt::red));
    EXPECT_EQ(frozen.pixelColor(240, 40), QColor(Qt::green));
    EXPECT_EQ(frozen.pixelColor(80, 200), QColor(Qt::blue));
    EXPECT_EQ(frozen.pixelColor(240, 200), QColor(Qt::white));
    EXPECT_TRUE(desktop.WaitForLog("\"event\":\"session-closed\"")) << desktop.Log();
    palette.OnCommand(kNoteTouch);
}

}  // namespace
}  // namespace orvane::testing
