// Whether a compositing manager runs on the X display, so that windows with per-pixel alpha show
// as shaped. False without an X11 display (the caller then uses a window mask). Any thread.
#pragma once

#include <string>

namespace orvane {

// `display` empty: $DISPLAY.
bool CompositorRuns(const std::string& display = {});

}  // namespace orvane
