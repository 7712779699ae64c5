#include "protocol/RemoteHostStatus.h"

namespace orvane {

MonitorButtonState MonitorButtonAfterReport(std::u16string_view teacherVersion, int count, int selected) {
    if (!msg::VersionAtLeast(teacherVersion, kMonitorVersion))
        return {false, selected};
    if (count > 1)
        return {true, selected};
    return {false, 1};
}

bool RemoteHostStatus::Handle(const msg::Message& message) {
    switch (message.tag) {
        case msg::Tag::kRH10002:
            subscriber_.Heard();
            return true;
        case msg::Tag::kRH00001: {
            const auto size = msg::ParseDesktopSize(message.args);
            if (size) {
                rh_.remoteWidth = size->width;
                rh_.remoteHeight = size->height;
                rh_.frameBitsPerPixel = 32;
            }
            subscriber_.DesktopSizeReported(size.has_value());
            return true;
        }
        case msg::Tag::kRH00003:
        case msg::Tag::kRH00004:
            subscriber_.SwitchReported(message.tag == msg::Tag::kRH00003 ? 1006 : 1008,
                                       msg::ParseSwitchState(message.args));
            return true;
        case msg::Tag::kRH00007:
            if (const auto tile = msg::ParseTileSize(message.args)) {
                rh_.SetTileSize(tile->width, tile->height);
                // The picture keeps the selected monitor's size (a frame is cut by the new tiles).
                const MonitorRect monitor = rh_.Monitor();
                if (rule_ == Rule::kRemoteControl && monitor.width() > 0 && monitor.height() > 0 &&
                    rh_.SetFrameSize(monitor.width(), monitor.height()))
                    subscriber_.FrameSizeChanged();
            }
            return true;
        case msg::Tag::kRH00009:
            if (const auto layout = msg::ParseMonitorLayout(message.args)) {
                rh_.monitorCount = layout->count;
                MonitorButtonState button =
                    MonitorButtonAfterReport(rh_.TeacherVersion(), layout->count, layout->selected);
                if (rule_ == Rule::kSession)
                    button.selected = layout->selected;
                rh_.selectedMonitor = button.selected;
                const MonitorRect rect{layout->left, layout->top, layout->right, layout->bottom};
                rh_.SetMonitor(rect);
                const bool resized =
                    rect.width() > 0 && rect.height() > 0 && rh_.SetFrameSize(rect.width(), rect.height());
                if (resized)
                    subscriber_.FrameSizeChanged();
                subscriber_.MonitorLayoutReported(button.selected, button.shown);
            }
            return true;
        case msg::Tag::kRH00010:
            if (const auto origin = msg::ParseDesktopOrigin(message.args))
                rh_.SetOrigin(origin->x, origin->y);
            return true;
        case msg::Tag::kRC00007:
            subscriber_.KeyboardRequested();
            return true;
        default:
            return false;
    }
}

}  // namespace orvane
