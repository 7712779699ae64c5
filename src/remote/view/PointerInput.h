// The pad's pointer as the podium PC's Windows program expects it: window messages and MK_ flags
// for mouse buttons, moves and the wheel, and the touch rules of the view window (a tap is a left
// click, a one-finger vertical drag scrolls in half-notch wheel steps).
//
// Touch: the view takes touch events itself (Qt then synthesises no mouse events from them) and
// treats a one-finger touch as a pending tap. Once the finger has moved more than 10 pixels
// vertically since the anchor it is a pan and sends wheel steps only; a finger lifted without a
// pan step, and that stayed within 10 pixels of where it went down, is a tap: left button down and
// up at the point where it went down. A touch that moved further without a vertical step (a
// sideways drag) sends nothing, as a pan gesture that only moves sideways does on Windows. A
// second finger cancels the touch.
//
// Pure: no Qt object, no window. Thread: the view window's (GUI) thread.
#pragma once

#include <QPoint>
#include <Qt>
#include <cstdint>
#include <optional>

namespace orvane {

namespace mouse_message {
inline constexpr std::uint16_t kMove = 0x200;
inline constexpr std::uint16_t kLeftDown = 0x201;
inline constexpr std::uint16_t kLeftUp = 0x202;
inline constexpr std::uint16_t kLeftDoubleClick = 0x203;
inline constexpr std::uint16_t kRightDown = 0x204;
inline constexpr std::uint16_t kRightUp = 0x205;
inline constexpr std::uint16_t kRightDoubleClick = 0x206;
inline constexpr std::uint16_t kMiddleDown = 0x207;
inline constexpr std::uint16_t kMiddleUp = 0x208;
inline constexpr std::uint16_t kMiddleDoubleClick = 0x209;
inline constexpr std::uint16_t kWheel = 0x20A;
}  // namespace mouse_message

namespace mk {
inline constexpr int kLeftButton = 0x1;
inline constexpr int kRightButton = 0x2;
inline constexpr int kShift = 0x4;
inline constexpr int kControl = 0x8;
inline constexpr int kMiddleButton = 0x10;
}  // namespace mk

enum class ButtonAction { kDown, kUp, kDoubleClick };

// The message for a left, right or middle button action; 0 for any other button.
std::uint16_t ButtonMessage(Qt::MouseButton button, ButtonAction action);

// The MK_ flags of the buttons held (after the event, as Qt and Windows both report them) and the
// modifiers.
int MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// Qt's vertical wheel angle (eighths of a degree, 120 a notch, positive away from the user) as the
// wheel delta of a wheel message (the same units and sign), clamped to 16 bits.
std::int16_t WheelDelta(int angleDeltaY);

// The last pointer-move position sent, starting at (0, 0): a move to the same remote point is not
// sent again.
class MoveFilter {
  public:
    // True when `remote` differs from the last position; remembers it either way.
    bool Take(QPoint remote);

  private:
    QPoint last_{0, 0};
};

// The one filter of the process, shared by every view window.
MoveFilter& ProcessMoveFilter();

// One wheel step made from a pan: at `point` (window coordinates), delta +60 or -60.
struct WheelStep {
    QPoint point;
    std::int16_t delta = 0;
    bool operator==(const WheelStep&) const = default;
};

// A one-finger touch from down to up (window coordinates).
class TouchGesture {
  public:
    static constexpr int kStepDistance = 10;  // more than this vertically: one wheel step
    static constexpr std::int16_t kStepDelta = 60;

    void Begin(QPoint point);
    // The finger moved. A wheel step at the anchor when it moved more than kStepDistance
    // vertically since the anchor: +60 downwards (the anchor then takes the finger's x), -60
    // upwards (the anchor keeps its x); the anchor takes the finger's y either way.
    std::optional<WheelStep> Move(QPoint point);
    // The finger was lifted: the tap point when the touch was a tap.
    std::optional<QPoint> End(QPoint point);
    // A second finger, or the system took the touch away.
    void Cancel() { active_ = false; }

    bool active() const { return active_; }
    bool panning() const { return panning_; }
    QPoint anchor() const { return anchor_; }

  private:
    bool active_ = false;
    bool panning_ = false;
    bool movedAway_ = false;  // left the tap distance without a step
    QPoint start_;
    QPoint anchor_;
};

}  // namespace orvane
