#include "sim/TestDesktops.h"

#include <string>

namespace orvane::sim {
namespace {

std::string Box(const QRect& r) {
    return "[" + std::to_string(r.left()) + "," + std::to_string(r.top()) + "," +
           std::to_string(r.right() + 1) + "," + std::to_string(r.bottom() + 1) + "]";
}

}  // namespace

DesktopScreen& TestDesktops::Screen(const FrameGeometry& g) {
    std::unique_ptr<TestDesktop>& desktop = desktops_[g.monitor];
    if (!desktop || !(desktop->geometry() == g)) {
        desktop = std::make_unique<TestDesktop>(g);
        desktop->SetKoreanInput(korean_);
        log_.Write(JsonObject()
                       .Str("event", "desktop")
                       .Str("peer", "podium")
                       .Int("conn", connection_)
                       .Str("what", "layout")
                       .Int("monitor", g.monitor + 1)
                       .Int("width", g.width)
                       .Int("height", g.height)
                       .Int("tile_width", g.tileWidth)
                       .Int("tile_height", g.tileHeight)
                       .Raw("text_box", Box(desktop->textBox()))
                       .Raw("list", Box(desktop->listArea())));
    }
    return *desktop;
}

void TestDesktops::SetKoreanInput(bool korean) {
    korean_ = korean;
    for (auto& [index, desktop] : desktops_)
        if (desktop)
            desktop->SetKoreanInput(korean_);
}

}  // namespace orvane::sim
