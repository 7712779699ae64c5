// ViewMapping: how a point of the view window becomes a point of the podium PC's desktop. The
// window covers the pad's screen and shows either the podium PC's whole desktop or its selected
// monitor, stretched on each axis independently (no aspect ratio is kept).
//
// remote = truncate(window x scale) + offset, per axis; the product is formed in 64-bit floating
// point and truncated toward zero before the offset is added. With the mapping off (the view is
// closing) a window point is used unchanged.
//
// Trust: the desktop size, origin and monitor rectangle come from the network. Sizes below 1 leave
// the scale as it was (no division by zero, no zero scale that would send every click to 0,0), and
// every result is clamped to 32 bits.
//
// Pure: no Qt object. Thread: the view window's (GUI) thread.
#pragma once

#include <QPoint>
#include <QSize>

#include "protocol/RHInfo.h"

namespace orvane {

// The podium PC's desktop as the remote-host record gives it at one moment.
struct RemoteGeometry {
    long long desktopWidth = 0, desktopHeight = 0;  // "[RH00001]"
    long long originX = 0, originY = 0;             // "[RH00010]", may be negative
    int selectedMonitor = -1;                       // -1 = the whole desktop
    MonitorRect monitor;                            // the selected monitor, desktop coordinates

    static RemoteGeometry From(const CRHInfo& rh);
};

class ViewMapping {
  public:
    // The only wParam a monitor selection is taken with.
    static constexpr int kMonitorSelectionKey = 0x12345;

    // The window's size changed or the podium PC reported its desktop size: scale from the whole
    // desktop, offsets unchanged. While a monitor is selected, the scale stays that of the
    // selected monitor's rectangle (the picture is that monitor, not the desktop).
    void OnSize(QSize window, const RemoteGeometry& remote);
    // The podium PC reported its selected monitor. Ignored (false) unless `key` is
    // kMonitorSelectionKey. -1: the whole desktop, offsets 0. Otherwise the scale of the
    // monitor's rectangle, and offsets |origin| + the monitor's left and top, measured from the
    // virtual desktop's top-left corner.
    bool OnMonitor(int key, int monitor, QSize window, const RemoteGeometry& remote);

    QPoint ToRemote(QPoint window) const;

    void SetMappingOn(bool on) { mappingOn_ = on; }
    bool mappingOn() const { return mappingOn_; }
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    int offsetX() const { return offsetX_; }
    int offsetY() const { return offsetY_; }
    bool monitorSelected() const { return monitorSelected_; }

  private:
    void ScaleFrom(QSize window, long long width, long long height);

    bool mappingOn_ = true;
    double scaleX_ = 1.0, scaleY_ = 1.0;
    int offsetX_ = 0, offsetY_ = 0;
    bool monitorSelected_ = false;
    MonitorRect monitor_;  // the selected monitor's rectangle while monitorSelected_
};

}  // namespace orvane
