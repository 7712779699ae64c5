#include "remote/view/PointerInput.h"

#include <algorithm>
#include <cstdlib>

namespace orvane {

std::uint16_t ButtonMessage(Qt::MouseButton button, ButtonAction action) {
    std::uint16_t down = 0;
    switch (button) {
        case Qt::LeftButton:
            down = mouse_message::kLeftDown;
            break;
        case Qt::RightButton:
            down = mouse_message::kRightDown;
            break;
        case Qt::MiddleButton:
            down = mouse_message::kMiddleDown;
            break;
        default:
            return 0;
    }
    switch (action) {
        case ButtonAction::kDown:
            return down;
        case ButtonAction::kUp:
            return static_cast<std::uint16_t>(down + 1);
        case ButtonAction::kDoubleClick:
            return static_cast<std::uint16_t>(down + 2);
    }
    return 0;
}

int MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    int flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= mk::kLeftButton;
    if (buttons & Qt::RightButton)
        flags |= mk::kRightButton;
    if (buttons & Qt::MiddleButton)
        flags |= mk::kMiddleButton;
    if (modifiers & Qt::ShiftModifier)
        flags |= mk::kShift;
    if (modifiers & Qt::ControlModifier)
        flags |= mk::kControl;
    return flags;
}

std::int16_t WheelDelta(int angleDeltaY) {
    return static_cast<std::int16_t>(std::clamp(angleDeltaY, -32768, 32767));
}

bool MoveFilter::Take(QPoint remote) {
    const bool changed = remote != last_;
    last_ = remote;
    return changed;
}

MoveFilter& ProcessMoveFilter() {
    static MoveFilter filter;
    return filter;
}

void TouchGesture::Begin(QPoint point) {
    active_ = true;
    panning_ = false;
    movedAway_ = false;
    start_ = point;
    anchor_ = point;
}

std::optional<WheelStep> TouchGesture::Move(QPoint point) {
    if (!active_)
        return std::nullopt;
    const QPoint fromStart = point - start_;
    if (std::abs(fromStart.x()) > kStepDistance || std::abs(fromStart.y()) > kStepDistance)
        movedAway_ = true;
    const int dy = point.y() - anchor_.y();
    if (std::abs(dy) <= kStepDistance)
        return std::nullopt;
    panning_ = true;
    const WheelStep step{anchor_, dy > 0 ? kStepDelta : static_cast<std::int16_t>(-kStepDelta)};
    if (dy > 0)
        anchor_.setX(point.x());
    anchor_.setY(point.y());
    return step;
}

std::optional<QPoint> TouchGesture::End(QPoint point) {
    if (!active_)
        return std::nullopt;
    active_ = false;
    const QPoint fromStart = point - start_;
    if (panning_ || movedAway_ || std::abs(fromStart.x()) > kStepDistance ||
        std::abs(fromStart.y()) > kStepDistance)
        return std::nullopt;
    return start_;
}

}  // namespace orvane
