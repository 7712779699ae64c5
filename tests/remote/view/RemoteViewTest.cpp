// The view window on the real X display: clicks, keys and touches typed at it arrive converted at
// the recording end of the input seam, and it paints the frame sink's picture (frames made by the
// simulated classroom's podium PC encoder) until it begins to close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "remote/core/FrameSink.h"
#include "remote/view/RemoteView.h"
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

void Xdotool(const std::string& arguments) {
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

constexpr int kWaitMs = 5000;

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
    }

    // Waits until `count` mouse records that are not moves arrived.
    bool WaitButtons(std::size_t count) {
        return QTest::qWaitFor([&] { return input_.Buttons().size() >= count; }, kWaitMs);
    }

    CRHInfo rh_;
    CFrameSink sink_{rh_};
    RecordingInput input_;
    CRemoteView view_{rh_, sink_, input_};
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
    std::thread([&] {
        view_.MonitorSelected(1);
        view_.DesktopSizeReported();  // keeps the monitor's scale
    }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view_.mapping().offsetX() == 1920; }, kWaitMs));
    QTest::qWait(50);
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

TEST_F(RemoteViewTest, PaintsTheSinksPictureUntilItBeginsToClose) {
    sim::FrameGeometry geometry{320, 192, 64, 64, 0};
    rh_.SetTileSize(64, 64);
    rh_.SetMonitor({0, 0, 320, 192});
    ASSERT_TRUE(rh_.SetFrameSize(320, 192));
    sink_.FollowFrameSize();
    sim::FrameEncoder encoder(90);
    ASSERT_EQ(sink_.Apply(
                  encoder.Encode(sim::TestDesktop(geometry).picture(), geometry, 1, sim::AllTiles(geometry))),
              CFrameSink::Result::kApplied);
    const QImage first = sink_.Snapshot().scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    std::thread([&] { view_.FrameChanged(); }).join();
    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Distance(screen->grabWindow(0).toImage(), first) < 40; }, kWaitMs));

    // Another monitor's colours: painted while open, not once closing began.
    geometry.monitor = 1;
    view_.BeginClose();
    ASSERT_EQ(sink_.Apply(
                  encoder.Encode(sim::TestDesktop(geometry).picture(), geometry, 2, sim::AllTiles(geometry))),
              CFrameSink::Result::kApplied);
    const QImage second =
        sink_.Snapshot().scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_GT(Distance(second, first), 60);
    std::thread([&] { view_.FrameChanged(); }).join();
    view_.repaint();
    QTest::qWait(200);
    EXPECT_LT(Distance(screen->grabWindow(0).toImage(), first), 40);

    // Nor is any input handed on.
    input_.Clear();
    Xdotool("mousemove 300 300 click 1 key a");
    QTest::qWait(200);
    EXPECT_TRUE(input_.mice.empty());
    EXPECT_TRUE(input_.keys.empty());
}

}  // namespace
}  // namespace orvane
