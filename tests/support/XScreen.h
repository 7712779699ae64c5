// What the X server shows, for tests that check windows on the real display through a connection of
// their own: the screen's pixels, the stacking order, and a round trip that makes the server carry out
// every request this process's windows made through Qt so far (raises, moves, stacking). Pixels still
// need a repaint, so tests wait on them with a deadline.
//
// Include it last: Xlib's macros clash with names in Qt's and our headers.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <memory>
#include <vector>

#include "platform/ScreenSource.h"

#include <X11/Xlib.h>

namespace orvane::testing_support {

inline void XRoundTrip() {
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        XSync(x11->display(), False);
}

// The whole X screen as it is now (null when it cannot be read).
inline QImage ScreenPicture() {
    QImage picture;
    std::unique_ptr<ScreenSource> capture = OpenX11ScreenSource();
    CapturedScreen screen;
    if (!capture || capture->Capture(screen) != ScreenSource::Result::kOk)
        return picture;
    return QImage(screen.bgra, screen.width, screen.height, screen.pitch, QImage::Format_RGB32).copy();
}

// Window ids of the X root's children, bottom first.
inline std::vector<unsigned long> StackingOrder() {
    std::vector<unsigned long> order;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return order;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        order.assign(children, children + count);
        XFree(children);
    }
    XCloseDisplay(display);
    return order;
}

}  // namespace orvane::testing_support
