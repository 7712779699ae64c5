// The X11 screen source: MIT-SHM XShmGetImage of the root window into a shared-memory segment; plain
// XGetImage into a buffer of our own when the server offers no shared memory (a remote display).
// Changes are learnt from the DAMAGE extension on the root window (every window drawn on it reports
// there), so an idle screen costs a poll() and no capture; once damage is watched, a capture fetches
// only the drawn area (into a second segment, copied into the kept picture) when it is small. When the
// root window changes size the segments are made again for the new size (the source stays).
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ScreenSource.h"

namespace orvane {
namespace {

// Drawn areas fetched one by one at most; more are fetched as the whole screen.
constexpr int kMaxParts = 16;

// X errors of a failed shared-memory attach must not end the program (Xlib's default handler exits).
int g_xError = 0;
int RecordXError(Display*, XErrorEvent* event) {
    g_xError = event->error_code;
    return 0;
}

class X11ScreenSource final : public ScreenSource {
  public:
    explicit X11ScreenSource(ScreenSourceOptions options) : options_(std::move(options)) {}

    ~X11ScreenSource() override {
        if (!display_)
            return;
        if (damage_)
            XDamageDestroy(display_, damage_);
        if (region_)
            XFixesDestroyRegion(display_, region_);
        DetachSegments();
        XCloseDisplay(display_);
    }

    void Open(OpenDone done) override {
        ScreenSourceStatus status;
        display_ = XOpenDisplay(options_.display.empty() ? nullptr : options_.display.c_str());
        if (!display_) {
            status = {ScreenSourceFailure::kNoDisplay, "no X display to capture"};
            failure_ = status;
        } else {
            const int screen = DefaultScreen(display_);
            root_ = RootWindow(display_, screen);
            visual_ = DefaultVisual(display_, screen);
            depth_ = DefaultDepth(display_, screen);
            width_ = DisplayWidth(display_, screen);
            height_ = DisplayHeight(display_, screen);
            sharedMemory_ = options_.sharedMemory && XShmQueryExtension(display_);
            if (sharedMemory_)
                AttachSharedImage();
        }
        if (done)
            done(status);
    }

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool OneMonitor() const override { return false; }
    ScreenSourceStatus Failure() const override { return failure_; }

    Result Capture(CapturedScreen& screen) override {
        if (!display_)
            return Result::kPermanent;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, root_, &attributes))
            return Result::kTemporary;
        if (attributes.width != width_ || attributes.height != height_)
            Resize(attributes.width, attributes.height);
        changedKnown_ = false;
        Result result;
        if (damage_ && region_ && shmImage_ && IsBgra(shmImage_)) {
            result = CaptureDamaged(screen);
        } else {
            if (damage_) {
                // Whatever is drawn from here on is reported again, even while this picture is taken.
                XDamageSubtract(display_, damage_, None, None);
                damaged_ = false;
            }
            result = CaptureWhole(screen);
        }
        if (result == Result::kOk)
            screen.drawn = changedKnown_ ? &changed_ : nullptr;
        return result;
    }

    Change WaitForChange(int timeoutMs) override {
        if (!display_)
            return Change::kChanged;
        if (!damageTried_)
            StartWatching();
        if (!damage_)
            return Change::kUnknown;
        ReadEvents();
        if (!damaged_ && timeoutMs > 0) {
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            if (poll(&fd, 1, timeoutMs) > 0)
                ReadEvents();
        }
        return damaged_ ? Change::kChanged : Change::kUnchanged;
    }

  private:
    Result CaptureWhole(CapturedScreen& screen) {
        if (shmImage_) {
            if (!XShmGetImage(display_, root_, shmImage_, 0, 0, AllPlanes))
                return Result::kTemporary;
            return Describe(shmImage_, screen);
        }
        XImage* image = XGetImage(display_, root_, 0, 0, width_, height_, AllPlanes, ZPixmap);
        if (!image)
            return Result::kTemporary;
        const Result result = CopyOut(image, screen);
        XDestroyImage(image);
        return result;
    }

    // The root window has a new size: new segments of that size, the picture taken whole next.
    void Resize(int width, int height) {
        DetachSegments();
        width_ = width;
        height_ = height;
        havePicture_ = false;
        partTried_ = false;
        damaged_ = true;
        if (sharedMemory_)
            AttachSharedImage();
    }

    void DetachSegments() {
        if (partAttached_) {
            XShmDetach(display_, &partShm_);
            shmdt(partShm_.shmaddr);
            partAttached_ = false;
        }
        if (shmImage_) {
            XShmDetach(display_, &shm_);
            XDestroyImage(shmImage_);
            shmdt(shm_.shmaddr);
            shmImage_ = nullptr;
        }
    }

    // With damage watched: the drawn region since the last capture, fetched into the kept picture.
    Result CaptureDamaged(CapturedScreen& screen) {
        // Whatever is drawn from here on is reported again, even while this picture is taken.
        XDamageSubtract(display_, damage_, None, region_);
        damaged_ = false;
        int count = 0;
        XRectangle bounds{};
        XRectangle* rects = XFixesFetchRegionAndBounds(display_, region_, &count, &bounds);
        changed_.clear();
        long area = 0;
        for (int i = 0; i < count; ++i) {
            changed_.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
            area += static_cast<long>(rects[i].width) * rects[i].height;
        }
        // A few small areas are fetched one by one; anything larger as the whole screen.
        const bool whole = !havePicture_ || count > kMaxParts ||
                           area * 2 > static_cast<long>(width_) * height_ || !EnsurePart();
        bool ok = true;
        if (whole)
            ok = XShmGetImage(display_, root_, shmImage_, 0, 0, AllPlanes);
        else
            ok = FetchParts(rects, count);
        if (rects)
            XFree(rects);
        if (!ok) {
            havePicture_ = false;  // the kept picture may be part old, part new: start afresh
            return Result::kTemporary;
        }
        // The first picture after watching started: nothing is known about what came before.
        changedKnown_ = havePicture_;
        havePicture_ = true;
        return Describe(shmImage_, screen);
    }

    // A second segment for drawn areas, as large as the screen, made on first use.
    bool EnsurePart() {
        if (partAttached_)
            return true;
        if (partTried_)
            return false;
        partTried_ = true;
        partShm_.shmid =
            shmget(IPC_PRIVATE, static_cast<std::size_t>(width_) * height_ * 4, IPC_CREAT | 0600);
        if (partShm_.shmid < 0)
            return false;
        partShm_.shmaddr = static_cast<char*>(shmat(partShm_.shmid, nullptr, 0));
        if (partShm_.shmaddr == reinterpret_cast<char*>(-1)) {
            shmctl(partShm_.shmid, IPC_RMID, nullptr);
            return false;
        }
        partShm_.readOnly = False;
        g_xError = 0;
        XErrorHandler previous = XSetErrorHandler(RecordXError);
        partAttached_ = XShmAttach(display_, &partShm_) && (XSync(display_, False), g_xError == 0);
        XSetErrorHandler(previous);
        shmctl(partShm_.shmid, IPC_RMID, nullptr);
        if (!partAttached_)
            shmdt(partShm_.shmaddr);
        return partAttached_;
    }

    // The drawn rectangles of the root window into the kept picture, through the second segment, each
    // part at its own place in it: every request goes out before the first reply is read, so all the
    // parts cost one round trip together.
    bool FetchParts(const XRectangle* rects, int count) {
        xcb_connection_t* connection = XGetXCBConnection(display_);
        const std::size_t room = static_cast<std::size_t>(width_) * height_ * 4;
        parts_.clear();
        std::size_t offset = 0;
        bool ok = true;
        for (int i = 0; i < count && ok; ++i) {
            const XRectangle& r = rects[i];
            Part part;
            part.x = std::max<int>(r.x, 0);
            part.y = std::max<int>(r.y, 0);
            part.width = std::min<int>(r.x + r.width, width_) - part.x;
            part.height = std::min<int>(r.y + r.height, height_) - part.y;
            if (part.width <= 0 || part.height <= 0)
                continue;
            const std::size_t bytes = static_cast<std::size_t>(part.width) * part.height * 4;
            ok = offset + bytes <= room;  // always: parts are fetched one by one only when they cover little
            if (!ok)
                break;
            part.offset = offset;
            part.cookie = xcb_shm_get_image(
                connection, static_cast<xcb_drawable_t>(root_), static_cast<std::int16_t>(part.x),
                static_cast<std::int16_t>(part.y), static_cast<std::uint16_t>(part.width),
                static_cast<std::uint16_t>(part.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                static_cast<xcb_shm_seg_t>(partShm_.shmseg), static_cast<std::uint32_t>(offset));
            offset += bytes;
            parts_.push_back(part);
        }
        for (const Part& part : parts_) {
            xcb_generic_error_t* error = nullptr;
            xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(connection, part.cookie, &error);
            const std::size_t bytes = static_cast<std::size_t>(part.width) * part.height * 4;
            // 32 bits a pixel, rows without padding: the layout the kept picture has.
            ok = ok && reply != nullptr && error == nullptr && reply->size == bytes;
            std::free(reply);
            std::free(error);
            if (!ok)
                continue;  // the rest of the replies are still read
            for (int row = 0; row < part.height; ++row)
                std::memcpy(shmImage_->data +
                                static_cast<std::size_t>(part.y + row) * shmImage_->bytes_per_line +
                                static_cast<std::size_t>(part.x) * 4,
                            partShm_.shmaddr + part.offset + static_cast<std::size_t>(row) * part.width * 4,
                            static_cast<std::size_t>(part.width) * 4);
        }
        return ok;
    }

    void StartWatching() {
        damageTried_ = true;
        int errorBase = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &errorBase))
            return;
        g_xError = 0;
        XErrorHandler previous = XSetErrorHandler(RecordXError);
        damage_ = XDamageCreate(display_, root_, XDamageReportNonEmpty);
        XSync(display_, False);
        XSetErrorHandler(previous);
        if (g_xError != 0)
            damage_ = 0;
        int fixesEvent = 0, fixesError = 0;
        if (damage_ && XFixesQueryExtension(display_, &fixesEvent, &fixesError))
            region_ = XFixesCreateRegion(display_, nullptr, 0);
        damaged_ = true;  // nothing is known about the time before watching started
    }

    // Takes every event the server has sent; only damage notifications matter here.
    void ReadEvents() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == damageEvent_ + XDamageNotify)
                damaged_ = true;
        }
    }

    void AttachSharedImage() {
        shmImage_ = XShmCreateImage(display_, visual_, depth_, ZPixmap, nullptr, &shm_, width_, height_);
        if (!shmImage_)
            return;
        shm_.shmid =
            shmget(IPC_PRIVATE, static_cast<std::size_t>(shmImage_->bytes_per_line) * shmImage_->height,
                   IPC_CREAT | 0600);
        if (shm_.shmid < 0) {
            XDestroyImage(shmImage_);
            shmImage_ = nullptr;
            return;
        }
        shm_.shmaddr = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        if (shm_.shmaddr == reinterpret_cast<char*>(-1)) {
            shmctl(shm_.shmid, IPC_RMID, nullptr);
            shmImage_->data = nullptr;
            XDestroyImage(shmImage_);
            shmImage_ = nullptr;
            return;
        }
        shmImage_->data = shm_.shmaddr;
        shm_.readOnly = False;
        g_xError = 0;
        XErrorHandler previous = XSetErrorHandler(RecordXError);
        const bool attached = XShmAttach(display_, &shm_) && (XSync(display_, False), g_xError == 0);
        XSetErrorHandler(previous);
        // Marked for removal now: the segment goes away with the last detach, even after a crash.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        if (!attached) {
            XDestroyImage(shmImage_);  // also frees nothing of ours: data is the segment
            shmdt(shm_.shmaddr);
            shmImage_ = nullptr;
        }
    }

    static bool IsBgra(const XImage* image) {
        return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
               image->green_mask == 0x00FF00 && image->blue_mask == 0x0000FF;
    }

    Result Describe(XImage* image, CapturedScreen& screen) {
        if (!IsBgra(image))
            return CopyOut(image, screen);
        screen = {reinterpret_cast<const std::uint8_t*>(image->data), width_, height_, image->bytes_per_line};
        return Result::kOk;
    }

    // Any other pixel layout (or no shared memory): converted into our own BGRA buffer.
    Result CopyOut(XImage* image, CapturedScreen& screen) {
        copy_.resize(static_cast<std::size_t>(width_) * height_ * 4);
        if (IsBgra(image)) {
            for (int y = 0; y < height_; ++y)
                std::memcpy(&copy_[static_cast<std::size_t>(y) * width_ * 4],
                            image->data + static_cast<std::size_t>(y) * image->bytes_per_line,
                            static_cast<std::size_t>(width_) * 4);
        } else {
            for (int y = 0; y < height_; ++y)
                for (int x = 0; x < width_; ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    std::uint8_t* p = &copy_[(static_cast<std::size_t>(y) * width_ + x) * 4];
                    p[0] = Channel(pixel, image->blue_mask);
                    p[1] = Channel(pixel, image->green_mask);
                    p[2] = Channel(pixel, image->red_mask);
                    p[3] = 255;
                }
        }
        screen = {copy_.data(), width_, height_, width_ * 4};
        return Result::kOk;
    }

    static std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
        if (mask == 0)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        const unsigned long max = mask >> shift;
        return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
    }

    ScreenSourceOptions options_;
    ScreenSourceStatus failure_;
    Display* display_ = nullptr;
    bool sharedMemory_ = false;
    Window root_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    int width_ = 0;
    int height_ = 0;
    XShmSegmentInfo shm_{};
    XImage* shmImage_ = nullptr;
    std::vector<std::uint8_t> copy_;
    bool damageTried_ = false;
    // A drawn area on its way: where it lands in the picture and in the second segment.
    struct Part {
        int x = 0, y = 0, width = 0, height = 0;
        std::size_t offset = 0;
        xcb_shm_get_image_cookie_t cookie{};
    };
    std::vector<Part> parts_;
    Damage damage_ = 0;
    int damageEvent_ = 0;
    bool damaged_ = true;
    XserverRegion region_ = 0;         // the drawn region fetched at each capture
    std::vector<ScreenRect> changed_;  // drawn between the previous capture and the last one
    bool changedKnown_ = false;
    bool havePicture_ = false;  // the kept picture holds a whole capture
    XShmSegmentInfo partShm_{};
    bool partTried_ = false;
    bool partAttached_ = false;
};

}  // namespace

std::unique_ptr<ScreenSource> MakeX11ScreenSource(const ScreenSourceOptions& options) {
    return std::make_unique<X11ScreenSource>(options);
}

std::unique_ptr<ScreenSource> OpenX11ScreenSource(const ScreenSourceOptions& options, std::string* error) {
    auto source = std::make_unique<X11ScreenSource>(options);
    ScreenSourceStatus status;
    source->Open([&status](const ScreenSourceStatus& result) { status = result; });
    if (status.ok())
        return source;
    if (error)
        *error = status.detail;
    return nullptr;
}

}  // namespace orvane
