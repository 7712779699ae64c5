#include "remote/view/ViewMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace orvane {
namespace {

constexpr long long kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr long long kIntMax = std::numeric_limits<std::int32_t>::max();

int Clamp32(long long value) {
    return static_cast<int>(std::clamp(value, kIntMin, kIntMax));
}

int Scaled(int coordinate, double scale) {
    const double product = std::trunc(static_cast<double>(coordinate) * scale);
    if (!(product >= static_cast<double>(kIntMin)))  // also NaN
        return static_cast<int>(kIntMin);
    if (product > static_cast<double>(kIntMax))
        return static_cast<int>(kIntMax);
    return static_cast<int>(product);
}

}  // namespace

RemoteGeometry RemoteGeometry::From(const CRHInfo& rh) {
    RemoteGeometry g;
    g.desktopWidth = rh.remoteWidth.load();
    g.desktopHeight = rh.remoteHeight.load();
    const RemoteHostGeometry geometry = rh.Snapshot();
    g.originX = geometry.originX;
    g.originY = geometry.originY;
    g.selectedMonitor = rh.selectedMonitor.load();
    g.monitor = geometry.monitor;
    return g;
}

void ViewMapping::ScaleFrom(QSize window, long long width, long long height) {
    if (window.width() < 1 || window.height() < 1 || width < 1 || height < 1)
        return;
    scaleX_ = static_cast<double>(width) / window.width();
    scaleY_ = static_cast<double>(height) / window.height();
}

void ViewMapping::OnSize(QSize window, const RemoteGeometry& remote) {
    if (monitorSelected_)
        ScaleFrom(window, monitor_.width(), monitor_.height());
    else
        ScaleFrom(window, remote.desktopWidth, remote.desktopHeight);
}

bool ViewMapping::OnMonitor(int key, int monitor, QSize window, const RemoteGeometry& remote) {
    if (key != kMonitorSelectionKey)
        return false;
    if (monitor == -1) {
        monitorSelected_ = false;
        ScaleFrom(window, remote.desktopWidth, remote.desktopHeight);
        offsetX_ = 0;
        offsetY_ = 0;
        return true;
    }
    monitorSelected_ = true;
    monitor_ = remote.monitor;
    ScaleFrom(window, monitor_.width(), monitor_.height());
    offsetX_ = Clamp32(std::llabs(remote.originX) + monitor_.left);
    offsetY_ = Clamp32(std::llabs(remote.originY) + monitor_.top);
    return true;
}

QPoint ViewMapping::ToRemote(QPoint window) const {
    if (!mappingOn_)
        return window;
    return {Clamp32(static_cast<long long>(Scaled(window.x(), scaleX_)) + offsetX_),
            Clamp32(static_cast<long long>(Scaled(window.y(), scaleY_)) + offsetY_)};
}

}  // namespace orvane
