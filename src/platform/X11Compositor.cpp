#include <X11/Xlib.h>

#include "platform/Compositor.h"

namespace orvane {

bool CompositorRuns(const std::string& displayName) {
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr)
        return false;
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom atom = XInternAtom(display, name.c_str(), False);
    const bool runs = XGetSelectionOwner(display, atom) != None;
    XCloseDisplay(display);
    return runs;
}

}  // namespace orvane
