// WindowPicture on X11: xcb, MIT-SHM 1.2 (a descriptor attached as a segment, a shared pixmap over
// it) and RENDER (a picture of the pixmap composited onto a picture of the window).
#include <QGuiApplication>
// Xlib after Qt: its macros (None, Bool, Status) would otherwise meet Qt's names.
#include <X11/Xlib.h>
#include <unistd.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/WindowPicture.h"

namespace orvane {
namespace {

// Replies and errors of xcb are malloc'ed; each is freed when it goes out of scope.
template <typename T>
struct Freed {
    T* p = nullptr;
    Freed() = default;
    explicit Freed(T* reply) : p(reply) {}
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
    ~Freed() { std::free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// 16.16 fixed point, as RENDER's transforms take it.
xcb_render_fixed_t Fixed(double value) {
    return static_cast<xcb_render_fixed_t>(value * 65536.0 + (value < 0 ? -0.5 : 0.5));
}

class X11WindowPicture final : public WindowPicture {
  public:
    explicit X11WindowPicture(xcb_connection_t* connection) : c_(connection) {}

    ~X11WindowPicture() override {
        Detach();
        if (windowPicture_ != 0)
            xcb_render_free_picture(c_, windowPicture_);
        xcb_disconnect(c_);
    }

    // The server's MIT-SHM and RENDER, and the picture format of a 24-bit picture in B, G, R, X bytes.
    bool Check() {
        if (xcb_connection_has_error(c_))
            return false;
        Freed<xcb_shm_query_version_reply_t> shm{
            xcb_shm_query_version_reply(c_, xcb_shm_query_version(c_), nullptr)};
        if (!shm || !shm->shared_pixmaps || shm->major_version < 1 ||
            (shm->major_version == 1 && shm->minor_version < 2))
            return false;
        Freed<xcb_render_query_version_reply_t> render{
            xcb_render_query_version_reply(c_, xcb_render_query_version(c_, 0, 11), nullptr)};
        if (!render || (render->major_version == 0 && render->minor_version < 10))
            return false;  // picture filters and edge padding came with 0.10
        formats_.p = xcb_render_query_pict_formats_reply(c_, xcb_render_query_pict_formats(c_), nullptr);
        if (!formats_)
            return false;
        xcb_render_pictforminfo_iterator_t it = xcb_render_query_pict_formats_formats_iterator(formats_.p);
        for (; it.rem > 0; xcb_render_pictforminfo_next(&it)) {
            const xcb_render_pictforminfo_t& f = *it.data;
            if (f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == 24 && f.direct.red_shift == 16 &&
                f.direct.red_mask == 0xFF && f.direct.green_shift == 8 && f.direct.green_mask == 0xFF &&
                f.direct.blue_shift == 0 && f.direct.blue_mask == 0xFF && f.direct.alpha_mask == 0) {
                pixmapFormat_ = f.id;
                return true;
            }
        }
        return false;
    }

    bool SetWindow(std::uint32_t window) override {
        if (window == window_ && windowPicture_ != 0)
            return true;
        FreeWindowPicture();
        window_ = window;
        Freed<xcb_get_window_attributes_reply_t> attributes{
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr)};
        if (!attributes)
            return false;
        const xcb_render_pictformat_t format = FormatOfVisual(attributes->visual);
        if (format == 0)
            return false;
        const xcb_render_picture_t picture = xcb_generate_id(c_);
        if (!Ok(xcb_render_create_picture_checked(c_, picture, window, format, 0, nullptr)))
            return false;
        windowPicture_ = picture;
        return true;
    }

    bool Attach(int fd, int width, int height, std::uint64_t id) override {
        Detach();
        if (fd < 0 || width <= 0 || height <= 0 || width > 32767 || height > 32767 || window_ == 0)
            return false;
        const int passed = ::dup(fd);  // xcb closes what it sends
        if (passed < 0)
            return false;
        const xcb_shm_seg_t segment = xcb_generate_id(c_);
        // Writable to the server: it refuses a pixmap over a read-only segment. Only this object
        // knows the pixmap, and it only ever reads from it.
        if (!Ok(xcb_shm_attach_fd_checked(c_, segment, passed, 0)))
            return false;
        segment_ = segment;
        const xcb_pixmap_t pixmap = xcb_generate_id(c_);
        if (!Ok(xcb_shm_create_pixmap_checked(c_, pixmap, window_, static_cast<std::uint16_t>(width),
                                              static_cast<std::uint16_t>(height), 24, segment, 0))) {
            Detach();
            return false;
        }
        pixmap_ = pixmap;
        const std::uint32_t repeat = XCB_RENDER_REPEAT_PAD;
        const xcb_render_picture_t picture = xcb_generate_id(c_);
        if (!Ok(xcb_render_create_picture_checked(c_, picture, pixmap, pixmapFormat_, XCB_RENDER_CP_REPEAT,
                                                  &repeat))) {
            Detach();
            return false;
        }
        picture_ = picture;
        width_ = width;
        height_ = height;
        id_ = id;
        scaledFor_ = QSize();
        return true;
    }

    std::uint64_t attachedId() const override { return id_; }

    void Reset() override {
        Detach();
        FreeWindowPicture();
        window_ = 0;
        RoundTrip();  // errors of what went before are taken here, not counted against the next draw
    }

    void Detach() override {
        if (picture_ != 0)
            xcb_render_free_picture(c_, picture_);
        if (pixmap_ != 0)
            xcb_free_pixmap(c_, pixmap_);
        if (segment_ != 0)
            xcb_shm_detach(c_, segment_);
        if (picture_ != 0 || pixmap_ != 0 || segment_ != 0)
            xcb_flush(c_);
        picture_ = 0;
        pixmap_ = 0;
        segment_ = 0;
        id_ = 0;
        width_ = height_ = 0;
    }

    bool Draw(const QRect& target, const QRegion& region) override {
        if (picture_ == 0 || windowPicture_ == 0 || target.isEmpty())
            return false;
        if (target.size() != scaledFor_) {
            // Target pixels to picture pixels; no filtering at all when they are the same.
            const bool same = target.width() == width_ && target.height() == height_;
            const xcb_render_transform_t transform{Fixed(static_cast<double>(width_) / target.width()),
                                                   0,
                                                   0,
                                                   0,
                                                   Fixed(static_cast<double>(height_) / target.height()),
                                                   0,
                                                   0,
                                                   0,
                                                   Fixed(1)};
            xcb_render_set_picture_transform(c_, picture_, transform);
            const char* filter = same ? "nearest" : "bilinear";
            xcb_render_set_picture_filter(c_, picture_, static_cast<std::uint16_t>(std::strlen(filter)),
                                          filter, 0, nullptr);
            scaledFor_ = target.size();
        }
        for (const QRect& rect : region.intersected(target)) {
            xcb_render_composite(c_, XCB_RENDER_PICT_OP_SRC, picture_, 0, windowPicture_,
                                 static_cast<std::int16_t>(rect.x() - target.x()),
                                 static_cast<std::int16_t>(rect.y() - target.y()), 0, 0,
                                 static_cast<std::int16_t>(rect.x()), static_cast<std::int16_t>(rect.y()),
                                 static_cast<std::uint16_t>(rect.width()),
                                 static_cast<std::uint16_t>(rect.height()));
        }
        return RoundTrip();
    }

    bool Fill(const QRegion& region) override {
        if (windowPicture_ == 0)
            return false;
        std::vector<xcb_rectangle_t> rects;
        for (const QRect& r : region)
            rects.push_back({static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                             static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(r.height())});
        if (rects.empty())
            return true;
        const xcb_render_color_t black{0, 0, 0, 0xFFFF};
        xcb_render_fill_rectangles(c_, XCB_RENDER_PICT_OP_SRC, windowPicture_, black,
                                   static_cast<std::uint32_t>(rects.size()), rects.data());
        return RoundTrip();
    }

  private:
    // The server frees the window's picture itself with a window that is gone: that error is of no
    // interest, so it is taken here.
    void FreeWindowPicture() {
        if (windowPicture_ == 0)
            return;
        Freed<xcb_generic_error_t> gone{
            xcb_request_check(c_, xcb_render_free_picture_checked(c_, windowPicture_))};
        windowPicture_ = 0;
    }

    // Waits for a checked request's answer: true when the server did it.
    bool Ok(xcb_void_cookie_t cookie) {
        Freed<xcb_generic_error_t> error{xcb_request_check(c_, cookie)};
        return !error && !xcb_connection_has_error(c_);
    }

    // Every request sent so far has been carried out once the server answers this one. The errors
    // of unchecked requests (a window that went away meanwhile) are events of this connection:
    // taken here and counted as a failed draw.
    bool RoundTrip() {
        Freed<xcb_get_input_focus_reply_t> reply{
            xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)};
        bool ok = static_cast<bool>(reply) && !xcb_connection_has_error(c_);
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            if (event->response_type == 0)
                ok = false;
            std::free(event);
        }
        return ok;
    }

    xcb_render_pictformat_t FormatOfVisual(xcb_visualid_t visual) const {
        xcb_render_pictscreen_iterator_t screens = xcb_render_query_pict_formats_screens_iterator(formats_.p);
        for (; screens.rem > 0; xcb_render_pictscreen_next(&screens)) {
            xcb_render_pictdepth_iterator_t depths = xcb_render_pictscreen_depths_iterator(screens.data);
            for (; depths.rem > 0; xcb_render_pictdepth_next(&depths)) {
                xcb_render_pictvisual_iterator_t visuals = xcb_render_pictdepth_visuals_iterator(depths.data);
                for (; visuals.rem > 0; xcb_render_pictvisual_next(&visuals))
                    if (visuals.data->visual == visual)
                        return visuals.data->format;
            }
        }
        return 0;
    }

    xcb_connection_t* c_;
    Freed<xcb_render_query_pict_formats_reply_t> formats_;
    xcb_render_pictformat_t pixmapFormat_ = 0;
    xcb_window_t window_ = 0;
    xcb_render_picture_t windowPicture_ = 0;
    xcb_shm_seg_t segment_ = 0;
    xcb_pixmap_t pixmap_ = 0;
    xcb_render_picture_t picture_ = 0;
    int width_ = 0, height_ = 0;
    std::uint64_t id_ = 0;
    QSize scaledFor_;
};

}  // namespace

std::unique_ptr<WindowPicture> WindowPicture::Open() {
    // The display the application's windows are on (it may have been given as -display), else DISPLAY.
    std::string display;
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (Display* shown = x11->display())
            display = XDisplayString(shown);
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    if (connection == nullptr)
        return nullptr;
    auto picture = std::make_unique<X11WindowPicture>(connection);  // disconnects when dropped
    if (!picture->Check())
        return nullptr;
    return picture;
}

}  // namespace orvane
