// The pad's own screen as a source of pictures (32-bit BGRA): every window on it, the note tool's
// surface included. Screen up reads it continuously; the note tool takes one picture for its writing
// mode. Two backends behind this seam: the X screen (MIT-SHM, DAMAGE) on X11 sessions, and on Wayland
// sessions a desktop-portal screencast read from PipeWire, which needs the user's consent first.
//
// Contract:
//  - The owner makes the source (MakeScreenSource), calls Open() once and destroys it, all on its own
//    thread. For the portal backend that thread runs a Qt event loop (the GUI thread); nothing in here
//    blocks it.
//  - Open() completes exactly once on the owner's thread, with ok or a failure: before Open() returns
//    when the backend needs no answer (X11, fakes), later from the owner's event loop otherwise (the
//    portal asks the user). Destroying the source before then cancels the open: the completion is
//    never called after the destructor has begun.
//  - After a successful open, Capture() and WaitForChange() are called from one thread at a time: the
//    owner, or a capture thread to which the owner lent the source (the owner then calls neither until
//    that thread has ended, and destroys the source only after). Failure() may be read from any
//    thread.
//  - A picture that Capture() returns (pixels and drawn rectangles) belongs to the source: valid and
//    unchanged until the next Capture() or the source's end. Steady capturing allocates nothing.
//  - The source follows the screen's size in place: each picture carries its own size; a size change
//    needs no new source.
//  - Failures are sorted: kTemporary (no picture this time; try again) and kPermanent (the source is
//    finished; Failure() says why; a new source starts again). What the desktop reports between two
//    captures (the portal closed the session, the stream ended) comes as kPermanent at the next
//    Capture() and ends a WaitForChange() at once.
//  - The pixels come from the X server or the compositor (other processes): trusted for their size,
//    which the source checks against the buffers it was given, and for nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// One picture of the screen.
struct CapturedScreen {
    const std::uint8_t* bgra = nullptr;  // row 0 first; alpha undefined
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes from one row to the next
    // Where the screen was drawn since the previous picture (the rest is unchanged), in picture
    // pixels; null when that is not known (the first picture, a backend without change reports): every
    // pixel may have changed.
    const std::vector<ScreenRect>* drawn = nullptr;
};

// Why a source could not open or stopped.
enum class ScreenSourceFailure {
    kNone,
    kNoDisplay,      // X11: no X display to capture
    kNoPortal,       // no screen-cast portal on the session bus, or it did not answer in time
    kCancelled,      // the user refused the portal's dialog (Response 1)
    kDialogFailed,   // the portal's dialog ended otherwise (Response 2)
    kPortalError,    // a portal call failed, timed out or answered nonsense
    kSessionClosed,  // the portal closed the session (the user stopped sharing)
    kStreamEnded,    // the PipeWire stream ended or failed
    kDmaBufOnly,     // the compositor offers the screen only as GPU buffers (DMA-BUF)
};

const char* ScreenSourceFailureName(ScreenSourceFailure failure);

struct ScreenSourceStatus {
    ScreenSourceFailure failure = ScreenSourceFailure::kNone;
    std::string detail;  // for the log: the backend's own words
    bool ok() const { return failure == ScreenSourceFailure::kNone; }
};

class ScreenSource {
  public:
    enum class Result {
        kOk,         // `screen` holds the current picture
        kTemporary,  // no picture this time (not yet, a server error): try again later
        kPermanent,  // the source is finished: see Failure()
    };
    enum class Change {
        kChanged,    // something was drawn (or nothing was captured yet, or the source failed)
        kUnchanged,  // nothing was drawn within the wait
        kUnknown,    // the source cannot tell: the caller paces its captures itself
    };
    using OpenDone = std::function<void(const ScreenSourceStatus& status)>;

    virtual ~ScreenSource() = default;

    // See the contract above. `done` is called once on the owner's thread.
    virtual void Open(OpenDone done) = 0;

    // The size of the last picture (after Open: of the screen when it opened).
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // True when the pictures show one monitor only (a portal stream of the monitor the user chose);
    // false when they show the whole X screen, of which the pad's primary screen is a part.
    virtual bool OneMonitor() const = 0;

    virtual Result Capture(CapturedScreen& screen) = 0;

    // Waits at most `timeoutMs` for the screen to change since the last Capture(). Watching starts
    // with the first call, so a source used for one snapshot never pays for it. Blocks the calling
    // thread (a capture loop); returns at once when a change or a failure is already known.
    virtual Change WaitForChange(int timeoutMs) = 0;

    // Why the source failed (kNone while it works). Any thread. The reason may sharpen shortly after
    // the failure (the stream ends a moment before the portal says it closed the session).
    virtual ScreenSourceStatus Failure() const = 0;
};

// ---- Choosing the backend ----

enum class ScreenSourceKind { kX11, kPortal };

struct ScreenSourceChoice {
    ScreenSourceKind kind = ScreenSourceKind::kX11;
    std::string reason;  // one line for the log
    bool operator==(const ScreenSourceChoice&) const = default;
};

// The backend for a session with these environment values (null: unset). A session is Wayland when
// XDG_SESSION_TYPE is "wayland" or WAYLAND_DISPLAY is set and not empty; ORVANE_SCREEN_SOURCE "x11" or
// "portal" overrides (any other value is ignored, and the reason says so).
ScreenSourceChoice ChooseScreenSource(const char* sessionType, const char* waylandDisplay,
                                      const char* override);
// The same from this process's environment; the choice and its reason go to the log once per process.
ScreenSourceChoice ChooseScreenSourceFromEnvironment();

struct ScreenSourceOptions {
    std::string display;       // X11: the display to capture; empty = $DISPLAY
    bool sharedMemory = true;  // X11: false = plain XGetImage (as over a remote display)
    // The portal: the longest any call or answer may take, except the user's answer in the dialog.
    int portalCallTimeoutMs = 3000;
    // The portal: the longest the stream may take to deliver its first picture after the user agreed.
    int firstFrameTimeoutMs = 5000;
    // The portal: where the restore token is kept ("<root>/TavelonOrvane.conf", [config]
    // screencast_token). Empty: the per-user registry folder.
    std::string registryRoot;
    // The portal: the D-Bus address to find it on; empty: the session bus.
    std::string busAddress;
};

// The backends (not opened yet). The X11 source needs no Qt; the portal source lives on a Qt thread.
std::unique_ptr<ScreenSource> MakeX11ScreenSource(const ScreenSourceOptions& options = {});
std::unique_ptr<ScreenSource> MakePortalScreenSource(const ScreenSourceOptions& options = {});
// The X11 source, opened (it answers at once): null, with the reason in `error` when given, when there
// is no X display. For tests, measurements and tools that want the X screen itself.
std::unique_ptr<ScreenSource> OpenX11ScreenSource(const ScreenSourceOptions& options = {},
                                                  std::string* error = nullptr);
// A source of the given kind (not opened yet). Never null: a source that cannot work fails its Open().
std::unique_ptr<ScreenSource> MakeScreenSource(ScreenSourceKind kind,
                                               const ScreenSourceOptions& options = {});
// The source this session needs (ChooseScreenSourceFromEnvironment).
std::unique_ptr<ScreenSource> MakeScreenSource(const ScreenSourceOptions& options = {});

// Makes sources; screen up and the note tool take one so tests can give them fakes.
using ScreenSourceFactory = std::function<std::unique_ptr<ScreenSource>()>;

}  // namespace orvane
