#include "platform/WindowStacking.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orvane {
namespace {

// One connection of our own for the whole process, opened on first use (GUI thread only).
Display* StackingDisplay() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

// A window that does not exist (it closed between the caller's check and ours) must not end the
// program: Xlib's default handler exits.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

bool WindowManagerRuns() {
    Display* display = StackingDisplay();
    if (display == nullptr)
        return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data);
    const bool runs = status == Success && type == XA_WINDOW && count == 1;
    if (data != nullptr)
        XFree(data);
    return runs;
}

bool StackWindowBelow(unsigned long window, unsigned long sibling) {
    Display* display = StackingDisplay();
    if (display == nullptr || window == 0 || sibling == 0 || WindowManagerRuns())
        return false;
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    XWindowChanges changes{};
    changes.sibling = sibling;
    changes.stack_mode = Below;
    XConfigureWindow(display, window, CWSibling | CWStackMode, &changes);
    XSync(display, False);
    XSetErrorHandler(previous);
    return true;
}

}  // namespace orvane
