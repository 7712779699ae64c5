// The podium PC's monitors as the pad sees them: how many, which one is selected, the frame
// geometry of each, and where a point of the virtual desktop lands. Newer teacher programs send
// their own monitor size and tile size; older ones scale their screen to the pad's ("[RC00010]") and
// cut it by the pad's tile rule.
//
// Thread: the classroom's main thread; owned by one podium PC connection. The pad's numbers
// (selected monitor, screen size, input points) are untrusted and checked here or by the caller.
#pragma once

#include "sim/FrameGeometry.h"
#include "sim/SimOptions.h"

namespace orvane::sim {

class MonitorLayout {
  public:
    // What a test may set: the teacher program's generation and its monitors.
    struct Switches {
        bool followsPad = false;  // an old teacher program: one monitor of the pad's size
        int monitors = 1;
        int width = 0;
        int height = 0;
        int tileWidth = 0;
        int tileHeight = 0;

        static Switches From(const SimOptions& options);
    };

    explicit MonitorLayout(const Switches& switches) : s_(switches) {}

    int monitors() const { return s_.followsPad ? 1 : s_.monitors; }
    int selected() const { return selected_; }  // 1-based
    // The pad's request "[RC00023]": false (and no change) outside 1 .. monitors().
    bool Select(int wanted);
    // The pad's screen size "[RC00010]", already checked.
    void SetPadScreen(int width, int height);

    // The selected monitor's frames.
    FrameGeometry Geometry() const;
    // Monitor `number`'s (1-based) frames.
    FrameGeometry GeometryOf(int number) const {
        FrameGeometry g = Geometry();
        g.monitor = number - 1;
        return g;
    }
    // Which monitor (1-based; 0 = none) a point of the virtual desktop lies on, and where on it.
    int Locate(int x, int y, int& localX, int& localY) const;
    // The selected monitor's left edge and the whole desktop's width, in the desktop's pixels.
    int selectedLeft() const { return (selected_ - 1) * Geometry().width; }
    int desktopWidth() const { return monitors() * Geometry().width; }

  private:
    Switches s_;
    int selected_ = 1;
    int padWidth_ = 0;
    int padHeight_ = 0;
};

}  // namespace orvane::sim
