// CFrameSink: the podium PC's screen as the pad shows it during remote control. The receive thread
// feeds it the podium PC's compressed frames (kind 12); it inflates each into a buffer it keeps,
// reads the tile frame block, decodes the JPEG strip straight into a strip it keeps and copies the
// tiles into its picture. The view paints the picture through Paint(), which takes the sink's own
// lock: no caller ever holds a lock of the sink.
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
// Threads: Apply from one thread at a time (the receive thread); Paint, Snapshot, Size and
// Generation from any thread (the GUI thread). Steady state allocates nothing per frame.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
#include <mutex>

#include "protocol/Packet.h"
#include "protocol/RHInfo.h"

class QPainter;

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

    // Any thread. Draws the whole picture stretched over `target` with smooth filtering. Nothing
    // when there is no picture yet.
    void Paint(QPainter& painter, const QRect& target) const;
    // Any thread. A copy of the picture (tests and screenshots).
    QImage Snapshot() const;
    QSize Size() const;
    // Any thread. Counts the changes of the picture (frames applied, kApplied and kBlackTiles,
    // and new black pictures of a new size), so a view repaints only after a change.
    std::uint64_t Generation() const;

  private:
    class Buffers;
    const CRHInfo& rh_;
    std::unique_ptr<Buffers> buffers_;  // receive thread only
    mutable std::mutex lock_;           // guards picture_ and generation_
    QImage picture_;
    std::uint64_t generation_ = 0;
};

}  // namespace orvane
