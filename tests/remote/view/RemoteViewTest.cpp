// The view window on the real X display: clicks, keys and touches typed at it arrive converted at
// the recording end of the input seam, and it paints the frame sink's picture (frames made by the
// simulated classroom's podium PC encoder) until it begins to close.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QPaintEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "remote/core/FrameSink.h"
#include "remote/view/RemoteView.h"
#include "sim/FrameEncoder.h"
#include "sim/TestDesktop.h"

namespace orvane {
namespace {

// The communication object's end of the seam, recording what the view hands on (GUI thread).
class RecordingInput : public RemoteInput {
  public:
    void AddMouseEvent(const MouseEventRecord& record) override { mice.push_back(record); }
    void AddKeyEvent(const KeyEventRecord& record) override { keys.push_back(record); }
    void SendCharacter(int code) override { characters.push_back(code); }
    void ToggleInputMethod() override { ++toggles; }
    void RequestMonitor(int wParam, int lParam) override { monitors.emplace_back(wParam, lParam); }

    // The mouse records other than moves.
    std::vector<MouseEventRecord> Buttons() const {
        std::vector<MouseEventRecord> out;
        for (const MouseEventRecord& r : mice) {
            if (r.message != 0x200)
                out.push_back(r);
        }
        return out;
    }
    void Clear() {
        mice.clear();
        keys.clear();
        characters.clear();
    }

    std::vector<MouseEventRecord> mice;
    std::vector<KeyEventRecord> keys;
    std::vector<int> characters;
    int toggles = 0;
    std::vector<std::pair<int, int>> monitors;
};

// What reaches the view before it handles it: paint events with their regions, and the input
// events that prove X input was delivered (whether or not the view hands it on).
class EventLog : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Paint:
                painted.push_back(static_cast<QPaintEvent*>(event)->region());
                break;
            case QEvent::MouseButtonRelease:
                ++buttonReleases;
                break;
            case QEvent::KeyRelease:
                ++keyReleases;
                break;
            default:
                break;
        }
        return false;
    }
    std::vector<QRegion> painted;
    int buttonReleases = 0, keyReleases = 0;
};

// Runs on the GUI thread after everything queued to `object` before it: posted from the thread
// that queued the work, it is the event that proves the work was handled.
void QueueMarker(QObject& object, std::atomic<bool>& reached) {
    QMetaObject::invokeMethod(
        &object, [&reached] { reached = true; }, Qt::QueuedConnection);
}

void Xdotool(const std::string& arguments) {
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

constexpr int kWaitMs = 5000;
constexpr xcb_keycode_t kHangulCode = 130;  // where Xvfb's own keyboard mapping has the Hangul key

// The colours of a few points of the window on the screen, against a picture stretched over it.
int Distance(const QImage& screen, const QImage& expected) {
    int worst = 0;
    for (const QPoint p : {QPoint(150, 150), QPoint(960, 540), QPoint(1700, 900), QPoint(500, 1000)}) {
        const QColor a = screen.pixelColor(p), b = expected.pixelColor(p);
        worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                          std::abs(a.blue() - b.blue())});
    }
    return worst;
}

class RemoteViewTest : public testing::Test {
  protected:
    void SetUp() override {
        // The pad's screen is 1920 x 1080; a 2880 x 1620 desktop gives the scale 1.5 on both axes.
        rh_.remoteWidth = 2880;
        rh_.remoteHeight = 1620;
        view_.ShowFullScreen();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view_, kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view_.hasFocus(); }, kWaitMs));
        ASSERT_EQ(view_.geometry(), QRect(0, 0, 1920, 1080));
        input_.Clear();
        view_.installEventFilter(&log_);
    }

    // Waits until `count` mouse records that are not moves arrived.
    bool WaitButtons(std::size_t count) {
        return QTest::qWaitFor([&] { return input_.Buttons().size() >= count; }, kWaitMs);
    }

    // A frame of the simulated podium PC's 320 x 192 desktop in 64-pixel tiles (`monitor` changes
    // its colours) with the listed tiles, applied to the sink.
    CFrameSink::Result ApplyTiles(int monitor, const std::vector<std::int32_t>& tiles) {
        sim::FrameGeometry geometry = kGeometry;
        geometry.monitor = monitor;
        return sink_.Apply(
            sim::FrameEncoder(90).Encode(sim::TestDesktop(geometry).picture(), geometry, 1, tiles));
    }
    // Every tile of monitor 0, until the screen shows it; the picture stretched over the window.
    QImage ShowFirstFrame() {
        rh_.SetTileSize(64, 64);
        rh_.SetMonitor({0, 0, 320, 192});
        EXPECT_TRUE(rh_.SetFrameSize(320, 192));
        EXPECT_EQ(ApplyTiles(0, sim::AllTiles(kGeometry)), CFrameSink::Result::kApplied);
        const QImage first =
            sink_.Snapshot().scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        std::thread([&] { view_.FrameChanged(); }).join();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Distance(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), first) < 40; },
            kWaitMs));
        return first;
    }
    static constexpr sim::FrameGeometry kGeometry{320, 192, 64, 64, 0};

    CRHInfo rh_;
    CFrameSink sink_{rh_};
    RecordingInput input_;
    CRemoteView view_{rh_, sink_, input_};
    EventLog log_;
};

TEST_F(RemoteViewTest, AClickArrivesInRemoteCoordinates) {
    Xdotool("mousemove 3 7 click 1");
    ASSERT_TRUE(WaitButtons(2));
    const std::vector<MouseEventRecord> expected = {{0x201, 0x1, 4, 10, 0}, {0x202, 0x0, 4, 10, 0}};
    EXPECT_EQ(input_.Buttons(), expected);
    ASSERT_FALSE(input_.mice.empty());
    EXPECT_EQ(input_.mice.front(), (MouseEventRecord{0x200, 0, 4, 10, 0}));

    // Each move to another remote point goes out once.
    input_.Clear();
    // One move at a time: the X server or Qt may merge motions that arrive together.
    Xdotool("mousemove 2 6");  // (3, 9)
    ASSERT_TRUE(QTest::qWaitFor([&] { return input_.mice.size() >= 1; }, kWaitMs));
    Xdotool("mousemove 3 6");  // (4, 9)
    ASSERT_TRUE(QTest::qWaitFor([&] { return input_.mice.size() >= 2; }, kWaitMs));
    Xdotool("mousemove 3 7");  // (4, 10)
    ASSERT_TRUE(QTest::qWaitFor([&] { return input_.mice.size() >= 3; }, kWaitMs));
    const std::vector<MouseEventRecord> moves = {
        {0x200, 0, 3, 9, 0}, {0x200, 0, 4, 9, 0}, {0x200, 0, 4, 10, 0}};
    EXPECT_EQ(input_.mice, moves);

    // A right click with Shift held, and a wheel notch towards the user.
    input_.Clear();
    Xdotool("keydown shift click 3 keyup shift click 5");
    ASSERT_TRUE(WaitButtons(3));
    const std::vector<MouseEventRecord> more = {
        {0x204, 0x2 | 0x4, 4, 10, 0}, {0x205, 0x4, 4, 10, 0}, {0x20A, 0, 4, 10, -120}};
    EXPECT_EQ(input_.Buttons(), more);
}

TEST_F(RemoteViewTest, AMonitorSelectionFromAnotherThreadMovesTheClicks) {
    // Two monitors; the second is left of the primary one, so the origin is -1920.
    rh_.remoteWidth = 3840;
    rh_.remoteHeight = 1080;
    rh_.SetOrigin(-1920, 0);
    rh_.SetMonitor({0, 0, 1920, 1080});
    rh_.selectedMonitor = 1;
    std::atomic<bool> handled{false};
    std::thread([&] {
        view_.MonitorSelected(1);
        view_.DesktopSizeReported();  // keeps the monitor's scale
        QueueMarker(view_, handled);
    }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.load(); }, kWaitMs));
    EXPECT_EQ(view_.mapping().offsetX(), 1920);
    EXPECT_DOUBLE_EQ(view_.mapping().scaleX(), 1.0);
    Xdotool("mousemove 3 7 click 1");
    ASSERT_TRUE(WaitButtons(2));
    EXPECT_EQ(input_.Buttons().front(), (MouseEventRecord{0x201, 0x1, 1923, 7, 0}));

    view_.RequestMonitor(0x12345, 1);
    EXPECT_EQ(input_.monitors, (std::vector<std::pair<int, int>>{{0x12345, 1}}));
}

TEST_F(RemoteViewTest, TypedKeysArriveInOrderAndPrintScreenAsPressAndRelease) {
    Xdotool("type ab");
    Xdotool("key Print");
    ASSERT_TRUE(QTest::qWaitFor([&] { return input_.keys.size() >= 6; }, kWaitMs));
    std::vector<std::pair<int, int>> got;  // message, virtual key
    for (const KeyEventRecord& r : input_.keys)
        got.emplace_back(r.message, r.virtualKey);
    const std::vector<std::pair<int, int>> expected = {{0x100, 0x41}, {0x101, 0x41}, {0x100, 0x42},
                                                       {0x101, 0x42}, {0x100, 44},   {0x101, 44}};
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(input_.characters.empty());  // keys went as keys, not also as characters
}

// No input method runs here: the Hangul key reaches the view as a key, and the X watch that sees it
// first for the input method's sake must not make it a second toggle.
TEST_F(RemoteViewTest, TheHangulKeyWithoutAnInputMethodIsOneToggleAndNoKey) {
    Xdotool("key Hangul");
    Xdotool("key Hangul");
    Xdotool("key a");  // the last key: everything before it has been handled
    ASSERT_TRUE(QTest::qWaitFor([&] { return input_.keys.size() >= 2; }, kWaitMs));
    EXPECT_EQ(input_.toggles, 2);
    ASSERT_EQ(input_.keys.size(), 2u);
    EXPECT_EQ(input_.keys[0].virtualKey, 0x41);
}

// The watch follows a keyboard mapping changed at run time: once the Hangul key's code types x, a
// press of it is the key x and no toggle; once it is Hangul again, a toggle.
TEST_F(RemoteViewTest, TheHangulWatchFollowsAChangedKeyboardMapping) {
    auto* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const auto remap = [&](xcb_keysym_t keysym) {
        xcb_change_keyboard_mapping(connection, 1, kHangulCode, 1, &keysym);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    };
    Xdotool("key a");  // the watch reads the mapping
    ASSERT_TRUE(QTest::qWaitFor([&] { return input_.keys.size() == 2; }, kWaitMs));
    remap(0x78);  // XK_x
    Xdotool("key " + std::to_string(kHangulCode));
    ASSERT_TRUE(QTest::qWaitFor([&] { return input_.keys.size() == 4; }, kWaitMs));
    remap(0xFF31);  // XK_Hangul
    Xdotool("key " + std::to_string(kHangulCode));
    Xdotool("key a");
    ASSERT_TRUE(QTest::qWaitFor([&] { return input_.keys.size() >= 6; }, kWaitMs));
    EXPECT_EQ(input_.toggles, 1);
    std::vector<int> down;
    for (const KeyEventRecord& r : input_.keys)
        if (r.message == 0x100)
            down.push_back(r.virtualKey);
    EXPECT_EQ(down, (std::vector<int>{0x41, 0x58, 0x41}));
}

// A syllable the input method commits while Shift is held is sent all the same; a key still held
// when the view loses the focus or begins to close is released at the podium PC, once.
TEST_F(RemoteViewTest, CommittedTextGoesOutWithKeysHeldAndHeldKeysAreReleased) {
    Xdotool("keydown Shift_L");
    ASSERT_TRUE(QTest::qWaitFor([&] { return input_.keys.size() == 1; }, kWaitMs));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("아"));
    QApplication::sendEvent(&view_, &commit);
    EXPECT_EQ(input_.characters, std::vector<int>{0xC544});

    view_.clearFocus();  // the focus moves away with Shift still down
    ASSERT_EQ(input_.keys.size(), 2u);
    EXPECT_EQ(input_.keys[1], (KeyEventRecord{0x101, 0x10, 1, 0xC02A}));
    Xdotool("keyup Shift_L");
    view_.setFocus();
    Xdotool("keydown Control_L");
    ASSERT_TRUE(QTest::qWaitFor([&] { return input_.keys.size() == 3; }, kWaitMs));
    view_.BeginClose();
    ASSERT_EQ(input_.keys.size(), 4u);
    EXPECT_EQ(input_.keys[3], (KeyEventRecord{0x101, 0x11, 1, 0xC01D}));
    Xdotool("keyup Control_L");
    view_.clearFocus();
    EXPECT_EQ(input_.keys.size(), 4u);  // closing: nothing more
}

TEST_F(RemoteViewTest, ATapIsOneClickAndAVerticalDragScrolls) {
    QPointingDevice* touchscreen = QTest::createTouchDevice();
    QTest::touchEvent(&view_, touchscreen).press(0, {30, 20});
    QTest::touchEvent(&view_, touchscreen).move(0, {31, 22});
    QTest::touchEvent(&view_, touchscreen).release(0, {31, 22});
    QApplication::processEvents();
    const std::vector<MouseEventRecord> click = {{0x201, 0x1, 45, 30, 0}, {0x202, 0x0, 45, 30, 0}};
    EXPECT_EQ(input_.mice, click);  // no moves, no second click from a synthesised mouse

    input_.Clear();
    QTest::touchEvent(&view_, touchscreen).press(0, {100, 100});
    QTest::touchEvent(&view_, touchscreen).move(0, {100, 111});
    QTest::touchEvent(&view_, touchscreen).move(0, {100, 99});
    QTest::touchEvent(&view_, touchscreen).release(0, {100, 99});
    QApplication::processEvents();
    const std::vector<MouseEventRecord> wheel = {{0x20A, 0, 150, 150, 60}, {0x20A, 0, 150, 166, -60}};
    EXPECT_EQ(input_.mice, wheel);  // no button held through the pan
}

TEST_F(RemoteViewTest, PaintsTheSinksPictureUntilItBeginsToClose) {
    const QImage first = ShowFirstFrame();
    QScreen* screen = QGuiApplication::primaryScreen();

    // Another monitor's colours: painted while open, not once closing began.
    view_.BeginClose();
    ASSERT_EQ(ApplyTiles(1, sim::AllTiles(kGeometry)), CFrameSink::Result::kApplied);
    const QImage second =
        sink_.Snapshot().scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_GT(Distance(second, first), 60);
    std::atomic<bool> handled{false};
    std::thread([&] {
        view_.FrameChanged();
        QueueMarker(view_, handled);
    }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.load(); }, kWaitMs));
    // The queued repaint was handled; a paint now is painted and flushed at once, and the grab
    // reads the screen after it on the same X connection.
    const std::size_t paints = log_.painted.size();
    view_.repaint();
    ASSERT_GT(log_.painted.size(), paints);
    EXPECT_LT(Distance(screen->grabWindow(0).toImage(), first), 40);

    // Nor is any input handed on: the click and the key reach the view and go no further.
    input_.Clear();
    Xdotool("mousemove 300 300 click 1 key a");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log_.buttonReleases >= 1 && log_.keyReleases >= 1; }, kWaitMs));
    EXPECT_TRUE(input_.mice.empty());
    EXPECT_TRUE(input_.keys.empty());
}

// After a frame only the window area of its tiles is repainted (with the pixel the smooth stretch
// reads beyond them), and the screen shows the new tile beside the old ones. (The window system may
// ask for whole repaints of its own, activation for one: the frame's own paint is looked for.)
TEST_F(RemoteViewTest, RepaintsOnlyTheTilesAFrameChanged) {
    const QImage first = ShowFirstFrame();  // 5 x 3 tiles; 6 x 5.625 window pixels each
    QScreen* screen = QGuiApplication::primaryScreen();

    // Tile 7: picture (128, 64) to (192, 128), window (768, 360) to (1152, 720).
    log_.painted.clear();
    ASSERT_EQ(ApplyTiles(1, {7}), CFrameSink::Result::kApplied);
    const QImage second =
        sink_.Snapshot().scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::thread([&] { view_.FrameChanged(); }).join();
    const QRect tile(768, 360, 384, 360);
    auto tilePainted = [&] {
        return std::any_of(log_.painted.begin(), log_.painted.end(), [&](const QRegion& region) {
            return region.boundingRect().contains(tile) &&
                   tile.adjusted(-12, -12, 12, 12).contains(region.boundingRect());
        });
    };
    EXPECT_TRUE(QTest::qWaitFor(tilePainted, kWaitMs));

    const QPoint inside(960, 540), outside(150, 150);
    ASSERT_GT(std::abs(second.pixelColor(inside).red() - first.pixelColor(inside).red()) +
                  std::abs(second.pixelColor(inside).green() - first.pixelColor(inside).green()) +
                  std::abs(second.pixelColor(inside).blue() - first.pixelColor(inside).blue()),
              60);
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
               std::abs(a.blue() - b.blue()) < 40;
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage shown = screen->grabWindow(0).toImage();
            return near(shown.pixelColor(inside), second.pixelColor(inside)) &&
                   near(shown.pixelColor(outside), first.pixelColor(outside));
        },
        kWaitMs));
}

}  // namespace
}  // namespace orvane
