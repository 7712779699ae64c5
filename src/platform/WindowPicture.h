// WindowPicture: a picture held in shared memory, drawn into a native window by the window system
// straight from that memory. A toolkit that paints a window itself keeps a window-sized copy of it
// (its backing store); for a full-screen view of a picture that copy is as large as the picture.
//
// X11: a connection of its own to the X server. The memory goes to the server as a descriptor
// (MIT-SHM 1.2), is wrapped in a shared pixmap and drawn with RENDER: copied where the target has
// the picture's size, otherwise stretched with a bilinear filter (edges extended, never blended
// with black).
//
// Who calls it: the view that owns the window, on its own thread (the GUI thread); one object per
// window. Memory: the descriptor stays the caller's; the server keeps its own reference to the
// memory until the next Attach, Detach or the destructor. The server reads the pixels only while
// Draw() runs: Draw() returns once it has read them, so a caller that holds its writers back for the
// call never shows a half-written row.
#pragma once

#include <QRect>
#include <QRegion>
#include <cstdint>
#include <memory>

namespace orvane {

class WindowPicture {
  public:
    // Null when pictures cannot be drawn this way here: no X display, or a server without MIT-SHM
    // 1.2 shared pixmaps or RENDER 0.10. The display is the application's own (Qt's X11 connection),
    // else the one DISPLAY names.
    static std::unique_ptr<WindowPicture> Open();
    virtual ~WindowPicture() = default;

    // The window to draw into: a native window of the same display. False when it cannot be drawn
    // into (gone, or a visual RENDER does not know).
    virtual bool SetWindow(std::uint32_t window) = 0;
    // The picture: `fd`, a memory file holding `width` × `height` pixels of B, G, R and an unused
    // byte, rows width × 4 bytes apart from offset 0. `id` names this picture for attachedId().
    // False when the server refuses the memory (nothing attached then).
    virtual bool Attach(int fd, int width, int height, std::uint64_t id) = 0;
    // The id of the attached picture; 0 when none is.
    virtual std::uint64_t attachedId() const = 0;
    virtual void Detach() = 0;
    // Forgets the window and the picture (after a failed draw, before trying once more): the next
    // SetWindow and Attach make everything again.
    virtual void Reset() = 0;
    // Draws the attached picture stretched over `target`, where `region` lies (window pixels).
    // False on a failure (nothing attached, the window gone, the server's error).
    virtual bool Draw(const QRect& target, const QRegion& region) = 0;
    // Fills `region` with black.
    virtual bool Fill(const QRegion& region) = 0;
};

}  // namespace orvane
