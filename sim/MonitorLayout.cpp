#include "sim/MonitorLayout.h"

#include "protocol/TileFrameBlock.h"

namespace orvane::sim {

MonitorLayout::Switches MonitorLayout::Switches::From(const SimOptions& options) {
    Switches s;
    s.followsPad = !VersionAtLeast(options.teacherVersion, "2.0.1.1068");
    s.monitors = options.monitors;
    s.width = options.monitorWidth;
    s.height = options.monitorHeight;
    s.tileWidth = options.tileWidth;
    s.tileHeight = options.tileHeight;
    return s;
}

bool MonitorLayout::Select(int wanted) {
    if (wanted < 1 || wanted > monitors())
        return false;
    selected_ = wanted;
    return true;
}

void MonitorLayout::SetPadScreen(int width, int height) {
    padWidth_ = width;
    padHeight_ = height;
}

FrameGeometry MonitorLayout::Geometry() const {
    FrameGeometry g;
    g.monitor = selected_ - 1;
    if (!s_.followsPad) {
        g.width = s_.width;
        g.height = s_.height;
        g.tileWidth = s_.tileWidth;
        g.tileHeight = s_.tileHeight;
    } else {
        g.width = padWidth_ > 0 ? padWidth_ : s_.width;
        g.height = padHeight_ > 0 ? padHeight_ : s_.height;
        g.tileWidth = TileSideFor(g.width);
        g.tileHeight = TileSideFor(g.height);
        g.width -= g.width % g.tileWidth;
        g.height -= g.height % g.tileHeight;
    }
    return g;
}

int MonitorLayout::Locate(int x, int y, int& localX, int& localY) const {
    const FrameGeometry g = Geometry();
    if (x < 0 || y < 0 || y >= g.height || x >= static_cast<long long>(monitors()) * g.width)
        return 0;
    localX = x % g.width;
    localY = y;
    return x / g.width + 1;
}

}  // namespace orvane::sim
