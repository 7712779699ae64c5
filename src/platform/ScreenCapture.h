// Whole-screen capture: the pixels of the X screen (every window on it, the note tool's surface
// included) as 32-bit BGRA. Screen up captures the screen continuously; the note tool takes one
// snapshot for its writing mode.
//
// Contract: no threads inside. The caller owns the loop and calls Capture() from one thread at a
// time (the thread that made the object, or one it handed the object to); the picture a Capture()
// returns stays valid and unchanged until the next Capture() or the object's end. The capturer
// owns its buffer for its whole life, so steady capturing allocates nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

struct CapturedScreen {
    const std::uint8_t* bgra = nullptr;  // row 0 first; alpha undefined
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes from one row to the next
};

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class ScreenCapture {
  public:
    enum class Result {
        kOk,           // `screen` holds the current picture
        kSizeChanged,  // the screen's size changed since the capturer was made: make a new one
        kFailed,       // no picture this time (the display went away, a server error)
    };

    virtual ~ScreenCapture() = default;

    // The screen's size when the capturer was made.
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    virtual Result Capture(CapturedScreen& screen) = 0;

    // What the capturer knows about changes since the last Capture().
    enum class Change {
        kChanged,    // something was drawn (or nothing was captured yet)
        kUnchanged,  // nothing was drawn within the wait
        kUnknown,    // the capturer cannot tell: the caller paces its captures itself
    };
    // Waits at most `timeoutMs` for the screen to change since the last Capture(). Watching starts
    // with the first call, so a capturer used for one snapshot never pays for it. Blocks the calling
    // thread (the capture loop); returns at once with kChanged when a change is already known.
    virtual Change WaitForChange(int timeoutMs) {
        (void)timeoutMs;
        return Change::kUnknown;
    }

    // Where the screen was drawn between the previous Capture() and the last one (screen pixels;
    // the picture outside is the previous one, unchanged). False when that is not known (the first
    // capture, no change reports): the caller must treat every pixel as possibly changed.
    virtual bool Changed(std::vector<ScreenRect>& rects) const {
        rects.clear();
        return false;
    }
};

// The capturer of the display named by `display` (empty: $DISPLAY). Null, with a reason in `error`
// when given, when there is no X display to capture (a Wayland-only session, no display at all).
std::unique_ptr<ScreenCapture> MakeScreenCapture(const std::string& display = {},
                                                 std::string* error = nullptr);

// The same capturer without shared memory (plain XGetImage, as over a remote display): for
// measurements and the fallback path's tests.
std::unique_ptr<ScreenCapture> MakePlainScreenCapture(const std::string& display = {},
                                                      std::string* error = nullptr);

}  // namespace orvane
