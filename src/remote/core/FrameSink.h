// CFrameSink: the podium PC's screen as the pad shows it during remote control. The receive thread
// feeds it the podium PC's compressed frames (kind 12); it inflates each into a buffer it keeps,
// reads the tile frame block and decodes the JPEG strip a few rows at a time straight into the
// picture: rows of a strip whose tiles lie side by side in the picture land there directly; other
// strips go through a band of a few rows that is copied on at once (never a strip-sized buffer).
// It remembers which tiles changed until the view takes them (TakeChanged), so the view repaints
// only those. The view paints the picture through Paint(), or has the window system draw it from the
// picture's memory (a memory file) through DrawWith(); both take the sink's own locks: no caller
// ever holds a lock of the sink.
//
// Pixels: TurboJPEG's settings for BGRA with the fast DCT and fast upsampling (each chroma sample
// repeated over its 2 x 2 pixels instead of interpolated), about 7 % less decoding time. On a
// desktop at the podium PC's quality 70 it lands as close to the encoded pixels as interpolation on
// average (bench/remote measures both); its larger errors sit on sharp colour edges, two pixels
// wide, the width 4:2:0 chroma has anyway, and the view's smooth stretch softens them further.
//
// Geometry: the picture has the size the remote-host record gives (CRHInfo::FrameSize(), set by the
// session and by the receive thread from the podium PC's monitor and size reports); a new size
// gives a black picture of that size before the next frame is applied. Tiles lie on the grid of the
// record's tile size over its monitor rectangle.
//
// Trust: every frame comes from the network. A frame whose inflation fails, whose block is short,
// whose indices lie outside the grid, or that arrives before the tile size is known, is dropped
// (nothing written, no acknowledgement). A JPEG that does not decode, or whose header does not
// promise exactly the strip's size, paints its tiles black and is acknowledged.
//
// Threads: Apply and FollowFrameSize from one thread at a time (the receive thread), the only one that
// replaces or writes the picture; it writes under the sink's lock one band of rows at a time, so a
// painter waits at most for one band, never for a whole frame. Paint, TakeChanged, Snapshot, Size
// and Generation from any thread (the GUI thread). Steady state allocates no buffer of its own per
// frame (libjpeg keeps its work memory for a strip in its own pools, as TurboJPEG does).
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "protocol/Packet.h"
#include "protocol/RHInfo.h"

class QPainter;
class QRegion;

namespace orvane {

class CFrameSink {
  public:
    enum class Result {
        kApplied,     // tiles copied; acknowledge the frame
        kBlackTiles,  // the JPEG did not decode: its tiles were painted black; acknowledge the frame
        kDropped,     // nothing written; no acknowledgement
    };

    explicit CFrameSink(const CRHInfo& rh);
    ~CFrameSink();
    CFrameSink(const CFrameSink&) = delete;
    CFrameSink& operator=(const CFrameSink&) = delete;

    // Receive thread. One compressed-frame packet (any other kind is dropped).
    Result Apply(const CPacket& frame);

    // Receive thread: follow the record's frame size now (a monitor or tile size report arrived),
    // without waiting for the next frame. Nothing happens when the size is the same.
    void FollowFrameSize();

    // Any thread. Draws the picture stretched over `target` with smooth filtering, only where
    // `region` (in the painter's coordinates) lies; nothing when there is no picture yet. A target
    // of the picture's own size is copied unscaled under the lock; otherwise a few rows at a time
    // are copied under the lock into a kept band and scaled outside it.
    void Paint(QPainter& painter, const QRect& target, const QRegion& region) const;
    void Paint(QPainter& painter, const QRect& target) const;

    // The picture's memory, for drawing it elsewhere (the window system): `fd` is a memory file
    // holding its pixels (B, G, R and an unused byte; rows width × 4 bytes apart); `id` differs for
    // every picture the sink makes (a new size makes a new picture).
    struct PictureMemory {
        int fd = -1;
        QSize size;
        std::uint64_t id = 0;
    };
    // Any thread. Calls `draw` with the picture's memory while holding the lock the receive thread
    // writes under, so no row changes while `draw` runs. False, without calling it, when there is
    // no picture yet.
    bool DrawWith(const std::function<void(const PictureMemory&)>& draw) const;

    // What changed in the picture since the last call, in picture coordinates; the sink forgets it.
    struct Changed {
        bool whole = false;  // a new picture (size), or more changes than rectangles kept
        std::vector<QRect> rects;
        QSize pictureSize;
    };
    // Any thread (the view, on the GUI thread).
    Changed TakeChanged();

    // Any thread. A copy of the picture (tests and screenshots).
    QImage Snapshot() const;
    QSize Size() const;
    // Any thread. Counts the changes of the picture (frames applied, kApplied and kBlackTiles,
    // and new black pictures of a new size), so a view repaints only after a change.
    std::uint64_t Generation() const;

  private:
    class Buffers;
    struct Run;
    void PaintScaled(QPainter& painter, const QRect& target, const QRegion& region, QSize pictureSize) const;
    void FillBlack(const std::vector<Run>& runs);

    const CRHInfo& rh_;
    std::unique_ptr<Buffers> buffers_;  // receive thread only
    mutable std::mutex lock_;           // guards the picture's pixels, changed_ and generation_
    QImage picture_;                    // replaced by the receive thread only, under lock_
    std::uint8_t* pixels_ = nullptr;    // picture_'s pixels, taken when it was made
    int pictureFd_ = -1;                // picture_'s memory file, open while picture_ lives
    std::uint64_t pictureId_ = 0;       // counts the pictures made
    std::uint64_t generation_ = 0;
    std::vector<QRect> changed_;  // capacity kept; beyond it changedWhole_
    bool changedWhole_ = false;
    mutable std::mutex paintLock_;            // one painter at a time: guards band_
    mutable std::vector<std::uint8_t> band_;  // rows copied out of the picture for scaling
};

}  // namespace orvane
