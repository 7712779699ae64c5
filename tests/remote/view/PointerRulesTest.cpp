// The window-to-remote mapping and the pointer rules of the view window, without a window.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "remote/view/PointerInput.h"
#include "remote/view/ViewMapping.h"

namespace orvane {
namespace {

const QSize kPad{1280, 800};

RemoteGeometry Desktop(long long width, long long height) {
    RemoteGeometry g;
    g.desktopWidth = width;
    g.desktopHeight = height;
    return g;
}

// Two 1920 x 1080 monitors, the second one left of the primary: origin -1920.
RemoteGeometry TwoMonitors(int selected) {
    RemoteGeometry g = Desktop(3840, 1080);
    g.originX = -1920;
    g.selectedMonitor = selected;
    g.monitor = selected == 1 ? MonitorRect{0, 0, 1920, 1080} : MonitorRect{-1920, 0, 0, 1080};
    return g;
}

TEST(ViewMapping, WholeDesktopScalesEachAxisAndHasNoOffset) {
    ViewMapping m;
    m.OnSize(kPad, Desktop(1920, 1080));
    EXPECT_DOUBLE_EQ(m.scaleX(), 1.5);
    EXPECT_DOUBLE_EQ(m.scaleY(), 1.35);
    EXPECT_EQ(m.offsetX(), 0);
    EXPECT_EQ(m.offsetY(), 0);

    struct Case {
        QPoint window, remote;
    } cases[] = {
        {{0, 0}, {0, 0}},
        {{3, 0}, {4, 0}},  // 4.5 truncated
        {{3, 3}, {4, 4}},  // 4.05 truncated
        {{1279, 799}, {1918, 1078}},
        {{-3, -3}, {-4, -4}},  // truncated toward zero, not floored
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.ToRemote(c.window), c.remote) << c.window.x() << "," << c.window.y();
}

TEST(ViewMapping, SelectedMonitorScalesItsRectangleAndOffsetsFromTheVirtualOrigin) {
    struct Case {
        const char* name;
        RemoteGeometry remote;
        int monitor;
        double scaleX, scaleY;
        int offsetX, offsetY;
    } cases[] = {
        {"primary right of a left monitor", TwoMonitors(1), 1, 1.5, 1.35, 1920, 0},
        {"the left monitor itself", TwoMonitors(2), 2, 1.5, 1.35, 0, 0},
        {"whole desktop", TwoMonitors(-1), -1, 3.0, 1.35, 0, 0},
    };
    for (const Case& c : cases) {
        ViewMapping m;
        EXPECT_TRUE(m.OnMonitor(ViewMapping::kMonitorSelectionKey, c.monitor, kPad, c.remote)) << c.name;
        EXPECT_DOUBLE_EQ(m.scaleX(), c.scaleX) << c.name;
        EXPECT_DOUBLE_EQ(m.scaleY(), c.scaleY) << c.name;
        EXPECT_EQ(m.offsetX(), c.offsetX) << c.name;
        EXPECT_EQ(m.offsetY(), c.offsetY) << c.name;
    }
    // A point on the primary monitor lands on the primary monitor of the virtual desktop.
    ViewMapping m;
    m.OnMonitor(ViewMapping::kMonitorSelectionKey, 1, kPad, TwoMonitors(1));
    EXPECT_EQ(m.ToRemote({3, 10}), QPoint(1924, 13));
}

TEST(ViewMapping, MonitorSelectionWithAnotherKeyChangesNothing) {
    ViewMapping m;
    m.OnSize(kPad, Desktop(1920, 1080));
    EXPECT_FALSE(m.OnMonitor(0x12346, 1, kPad, TwoMonitors(1)));
    EXPECT_DOUBLE_EQ(m.scaleX(), 1.5);
    EXPECT_EQ(m.offsetX(), 0);
    EXPECT_FALSE(m.monitorSelected());
}

// A desktop size report while a monitor is selected keeps that monitor's scale; recomputing it from
// the whole desktop while keeping the monitor's offsets sent clicks on multi-monitor podiums to the
// wrong place (window x 640 became 1920 + 1920 instead of 1920 + 960).
TEST(ViewMapping, DesktopSizeWhileAMonitorIsSelectedKeepsTheMonitorScale) {
    ViewMapping m;
    m.OnMonitor(ViewMapping::kMonitorSelectionKey, 1, kPad, TwoMonitors(1));
    m.OnSize(kPad, TwoMonitors(1));
    EXPECT_DOUBLE_EQ(m.scaleX(), 1.5);
    EXPECT_EQ(m.offsetX(), 1920);
    EXPECT_EQ(m.ToRemote({640, 400}), QPoint(1920 + 960, 540));

    // A new window size rescales the same monitor; back to the whole desktop, the desktop scale.
    m.OnSize({1920, 1080}, TwoMonitors(1));
    EXPECT_DOUBLE_EQ(m.scaleX(), 1.0);
    m.OnMonitor(ViewMapping::kMonitorSelectionKey, -1, {1920, 1080}, TwoMonitors(-1));
    m.OnSize({1920, 1080}, TwoMonitors(-1));
    EXPECT_DOUBLE_EQ(m.scaleX(), 2.0);
    EXPECT_EQ(m.offsetX(), 0);
}

TEST(ViewMapping, HostileGeometryNeitherDividesByZeroNorOverflows) {
    ViewMapping m;
    m.OnSize(kPad, Desktop(1920, 1080));
    m.OnSize(kPad, Desktop(0, 1080));       // no desktop size yet: scale unchanged
    m.OnSize({0, 0}, Desktop(1920, 1080));  // window without area
    EXPECT_DOUBLE_EQ(m.scaleX(), 1.5);
    EXPECT_DOUBLE_EQ(m.scaleY(), 1.35);

    RemoteGeometry wild = Desktop(1920, 1080);
    wild.originX = INT_MIN;
    wild.originY = INT_MIN;
    wild.monitor = {INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX};
    m.OnMonitor(ViewMapping::kMonitorSelectionKey, 1, kPad, wild);
    EXPECT_EQ(m.offsetX(), INT_MAX);
    EXPECT_EQ(m.ToRemote({1279, 799}), QPoint(INT_MAX, INT_MAX));

    RemoteGeometry inverted = Desktop(1920, 1080);
    inverted.monitor = {100, 100, 0, 0};  // right of left: no scale from it
    ViewMapping n;
    n.OnSize(kPad, Desktop(1920, 1080));
    n.OnMonitor(ViewMapping::kMonitorSelectionKey, 1, kPad, inverted);
    EXPECT_DOUBLE_EQ(n.scaleX(), 1.5);
    EXPECT_EQ(n.offsetX(), 100);
}

TEST(ViewMapping, MappingOffUsesTheWindowPoint) {
    ViewMapping m;
    m.OnMonitor(ViewMapping::kMonitorSelectionKey, 1, kPad, TwoMonitors(1));
    m.SetMappingOn(false);
    EXPECT_EQ(m.ToRemote({3, 10}), QPoint(3, 10));
}

TEST(PointerRules, ButtonMessagesAndFlags) {
    struct Case {
        Qt::MouseButton button;
        ButtonAction action;
        std::uint16_t message;
    } cases[] = {
        {Qt::LeftButton, ButtonAction::kDown, 0x201},
        {Qt::LeftButton, ButtonAction::kUp, 0x202},
        {Qt::LeftButton, ButtonAction::kDoubleClick, 0x203},
        {Qt::RightButton, ButtonAction::kDown, 0x204},
        {Qt::RightButton, ButtonAction::kUp, 0x205},
        {Qt::RightButton, ButtonAction::kDoubleClick, 0x206},
        {Qt::MiddleButton, ButtonAction::kDown, 0x207},
        {Qt::MiddleButton, ButtonAction::kUp, 0x208},
        {Qt::MiddleButton, ButtonAction::kDoubleClick, 0x209},
        {Qt::BackButton, ButtonAction::kDown, 0},
        {Qt::NoButton, ButtonAction::kUp, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ButtonMessage(c.button, c.action), c.message) << c.button;

    struct Flags {
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        int flags;
    } flags[] = {
        {Qt::NoButton, Qt::NoModifier, 0},
        {Qt::LeftButton, Qt::NoModifier, 0x1},
        {Qt::RightButton, Qt::NoModifier, 0x2},
        {Qt::MiddleButton, Qt::NoModifier, 0x10},
        {Qt::NoButton, Qt::ShiftModifier, 0x4},
        {Qt::NoButton, Qt::ControlModifier, 0x8},
        {Qt::NoButton, Qt::AltModifier | Qt::MetaModifier, 0},  // no MK_ bit for them
        {Qt::LeftButton | Qt::RightButton | Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier, 0x1f},
    };
    for (const Flags& f : flags)
        EXPECT_EQ(MouseFlags(f.buttons, f.modifiers), f.flags);

    EXPECT_EQ(WheelDelta(120), 120);
    EXPECT_EQ(WheelDelta(-240), -240);
    EXPECT_EQ(WheelDelta(100000), 32767);
    EXPECT_EQ(WheelDelta(-100000), -32768);
}

TEST(PointerRules, AMoveToTheLastPositionSentIsNotSentAgain) {
    MoveFilter filter;
    EXPECT_FALSE(filter.Take({0, 0}));  // the first position is (0, 0)
    EXPECT_TRUE(filter.Take({4, 4}));
    EXPECT_FALSE(filter.Take({4, 4}));
    EXPECT_TRUE(filter.Take({5, 4}));
    EXPECT_TRUE(filter.Take({4, 4}));
}

// A finger's path, then the wheel steps and the tap it gives.
struct TouchCase {
    const char* name;
    std::vector<QPoint> path;  // down, moves..., up
    std::vector<WheelStep> steps;
    bool tap;
};

TEST(PointerRules, TouchPathsGiveWheelStepsOrATap) {
    const TouchCase cases[] = {
        {"11 px down: one step at the start point",
         {{100, 100}, {100, 111}, {100, 111}},
         {{{100, 100}, 60}},
         false},
        {"10 px down: no step, still a tap", {{100, 100}, {100, 110}, {100, 110}}, {}, true},
        {"11 px up: one step backwards", {{100, 100}, {100, 89}, {100, 89}}, {{{100, 100}, -60}}, false},
        {"downward steps move the anchor x",
         {{100, 100}, {120, 112}, {140, 124}, {140, 124}},
         {{{100, 100}, 60}, {{120, 112}, 60}},
         false},
        {"upward steps keep the anchor x",
         {{100, 100}, {120, 88}, {140, 76}, {140, 76}},
         {{{100, 100}, -60}, {{100, 88}, -60}},
         false},
        {"small moves add up from the anchor",
         {{0, 0}, {0, 6}, {0, 11}, {0, 16}, {0, 16}},
         {{{0, 0}, 60}},
         false},
        {"a tap", {{300, 200}, {302, 201}, {303, 203}}, {}, true},
        {"a sideways drag is neither", {{300, 200}, {340, 204}, {380, 205}}, {}, false},
        {"a pan that comes back is no tap", {{300, 200}, {300, 215}, {300, 200}}, {{{300, 200}, 60}}, false},
    };
    for (const TouchCase& c : cases) {
        TouchGesture gesture;
        gesture.Begin(c.path.front());
        std::vector<WheelStep> steps;
        for (std::size_t i = 1; i + 1 < c.path.size(); ++i) {
            if (const auto step = gesture.Move(c.path[i]))
                steps.push_back(*step);
        }
        const auto tap = gesture.End(c.path.back());
        EXPECT_EQ(steps, c.steps) << c.name;
        EXPECT_EQ(tap.has_value(), c.tap) << c.name;
        if (tap) {
            EXPECT_EQ(*tap, c.path.front()) << c.name;
        }
        EXPECT_FALSE(gesture.active()) << c.name;
    }
}

TEST(PointerRules, ACancelledTouchGivesNothing) {
    TouchGesture gesture;
    gesture.Begin({10, 10});
    gesture.Cancel();
    EXPECT_FALSE(gesture.Move({10, 40}).has_value());
    EXPECT_FALSE(gesture.End({10, 10}).has_value());
}

}  // namespace
}  // namespace orvane
