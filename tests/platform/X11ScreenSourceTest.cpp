// The X11 screen source's drawn-area capture on an X server of its own: after each drawing, the
// picture it keeps is the one a whole capture takes, and its drawn list covers every drawn pixel.
// Cases: areas drawn apart (fetched one by one), the same areas in one request (the server reports
// their bounds), areas over the screen's edges, more areas than are fetched one by one, most of the
// screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/ScreenSource.h"

#include <X11/Xlib.h>

namespace orvane {
namespace {

struct Case {
    const char* name;
    std::vector<XRectangle> areas;
    bool oneRequest = false;  // all areas in one XFillRectangles request
    int parts = -1;           // the drawn list's length, when it is known
};

std::vector<XRectangle> SixApart() {
    std::vector<XRectangle> areas;
    for (int tile : {3, 21, 40, 66, 90, 117})
        areas.push_back(
            {static_cast<short>((tile % 16) * 120 + 10), static_cast<short>((tile / 16) * 135 + 10), 70, 30});
    return areas;
}

std::vector<XRectangle> ManySmall() {
    std::vector<XRectangle> areas;
    for (int i = 0; i < 24; ++i)
        areas.push_back({static_cast<short>(40 + i * 75), static_cast<short>(100 + (i % 5) * 150), 9, 9});
    return areas;
}

bool Inside(const std::vector<ScreenRect>& drawn, int x, int y) {
    for (const ScreenRect& r : drawn)
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            return true;
    return false;
}

// The colour channels of two pictures of the same size (the fourth byte is undefined).
bool SamePixels(const CapturedScreen& a, const CapturedScreen& b) {
    if (a.width != b.width || a.height != b.height)
        return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (std::memcmp(a.bgra + static_cast<std::size_t>(y) * a.pitch + x * 4,
                            b.bgra + static_cast<std::size_t>(y) * b.pitch + x * 4, 3) != 0) {
                ADD_FAILURE() << "first difference at (" << x << ", " << y << ")";
                return false;
            }
    return true;
}

TEST(X11ScreenSourceTest, DrawnAreasLeaveThePictureAWholeCaptureTakes) {
    std::unique_ptr<ScreenSource> source = OpenX11ScreenSource();
    const std::unique_ptr<Display, int (*)(Display*)> painter(XOpenDisplay(nullptr), XCloseDisplay);
    if (!source || !painter)
        GTEST_SKIP() << "no X display";
    const Window root = DefaultRootWindow(painter.get());
    GC gc = XCreateGC(painter.get(), root, 0, nullptr);
    CapturedScreen screen;
    // The first picture; then damage is watched and the next one is the base of what follows.
    ASSERT_EQ(source->Capture(screen), ScreenSource::Result::kOk);
    source->WaitForChange(0);
    ASSERT_EQ(source->Capture(screen), ScreenSource::Result::kOk);
    const int w = screen.width, h = screen.height;
    ASSERT_GE(w, 1920);
    ASSERT_GE(h, 1080);

    const Case cases[] = {
        {"six areas drawn apart", SixApart(), false, 6},
        {"the six areas in one request", SixApart(), true, 1},
        {"areas over the screen's edges",
         {{-20, 300, 50, 40},
          {static_cast<short>(w - 30), 500, 60, 20},
          {700, static_cast<short>(h - 5), 40, 30}},
         false,
         3},
        {"more areas than are fetched one by one", ManySmall(), false, -1},
        {"most of the screen",
         {{10, 10, static_cast<unsigned short>(w - 40), static_cast<unsigned short>(h - 40)}},
         false,
         1},
    };
    std::mt19937 random(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const XRectangle& area : c.areas) {
            XSetForeground(painter.get(), gc, random() & 0xFFFFFF);
            if (!c.oneRequest) {
                XFillRectangle(painter.get(), root, gc, area.x, area.y, area.width, area.height);
                XFlush(painter.get());  // each area its own request
            }
        }
        if (c.oneRequest)
            XFillRectangles(painter.get(), root, gc, const_cast<XRectangle*>(c.areas.data()),
                            static_cast<int>(c.areas.size()));
        XSync(painter.get(), False);
        ASSERT_EQ(source->WaitForChange(5000), ScreenSource::Change::kChanged);
        ASSERT_EQ(source->Capture(screen), ScreenSource::Result::kOk);
        ASSERT_NE(screen.drawn, nullptr);
        if (c.parts >= 0) {
            EXPECT_EQ(screen.drawn->size(), static_cast<std::size_t>(c.parts));
        }
        for (const XRectangle& area : c.areas) {
            for (int y = std::max<int>(area.y, 0); y < std::min<int>(area.y + area.height, h); ++y) {
                for (int x = std::max<int>(area.x, 0); x < std::min<int>(area.x + area.width, w); ++x) {
                    ASSERT_TRUE(Inside(*screen.drawn, x, y))
                        << "drawn pixel (" << x << ", " << y << ") not listed";
                }
            }
        }

        std::unique_ptr<ScreenSource> fresh = OpenX11ScreenSource();
        CapturedScreen whole;
        ASSERT_TRUE(fresh && fresh->Capture(whole) == ScreenSource::Result::kOk);
        EXPECT_TRUE(SamePixels(screen, whole));
    }
    XFreeGC(painter.get(), gc);
}

}  // namespace
}  // namespace orvane
