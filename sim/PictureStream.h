// The podium PC's remote-control frames: after "[RC00004]" the selected monitor's picture goes to
// the pad as tile frames, one frame in flight, paced by the pad's "[RC00006]<n>" acknowledgements
// and the frame rate. A whole frame comes first, after a change of monitor or size, every 30th
// frame and after a frame that was not acknowledged within 5 s; the others carry the tiles changed
// since the frame before. Broken frames (test switches) are mixed in among good ones.
//
// The picture comes from a PodiumDesktop (today the moving test desktop); the stream knows nothing
// of how it is drawn. Thread: the classroom's main thread; owned by one podium PC connection, whose
// link it writes to. Acknowledgement texts come from the pad and are untrusted.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <string>
#include <string_view>
#include <vector>

#include "sim/EventLog.h"
#include "sim/FrameEncoder.h"
#include "sim/MonitorLayout.h"
#include "sim/PacketLink.h"
#include "sim/PodiumDesktop.h"
#include "sim/SimOptions.h"

namespace orvane::sim {

class PictureStream {
  public:
    // What a test may set.
    struct Switches {
        int framesPerSecond = 20;
        int jpegQuality = 75;
        std::vector<HostileFrame> hostileFrames;  // sent in turn among good frames; empty = none
        int hostileEvery = 3;                     // good frames before each broken one
        int closeAfterFrames = 0;                 // drop the connection after this many frames; 0 = never

        static Switches From(const SimOptions& options);
        bool Has(HostileFrame kind) const;
    };

    PictureStream(const Switches& switches, PacketLink& link, EventLog& log, const MonitorLayout& layout,
                  PodiumDesktop& desktop);

    // "[RC00004]": the counters start again and a whole frame is due. `sendStatus` tells the pad
    // the desktop's size and tile size; it goes before the first frame, or after it when the
    // broken frame "before the tile size" is switched on.
    void Start(const std::function<void()>& sendStatus);
    // "[RC00005]": no more frames. A frame still in flight stays so: its late acknowledgement is
    // expected and sends nothing.
    void Stop();
    // "[RC00006]<n>" (the text after the tag).
    void OnAck(std::u16string_view args);
    // The pad chose another monitor: the next frame is whole.
    void WholeNext() { nextWhole_ = true; }
    // The connection ends: no timer fires any more.
    void Halt();

    int framesSent() const { return framesSent_; }

  private:
    void SendFrame();
    bool HostileDue(HostileFrame& kind);
    void SendHostile(HostileFrame kind);
    // Frame `number` is out: its acknowledgement is awaited, and the connection ends after the
    // frame count the switches allow.
    void Sent(int number, bool hostile);
    void Event(const std::string& text);

    const Switches s_;
    PacketLink& link_;
    EventLog& log_;
    const MonitorLayout& layout_;
    PodiumDesktop& desktop_;
    FrameEncoder encoder_;
    QTimer frameTimer_;
    QTimer ackTimer_;
    QElapsedTimer sinceSend_;
    FrameGeometry geometry_;
    bool streaming_ = false;
    bool inFlight_ = false;
    bool nextWhole_ = true;
    bool hostileInFlight_ = false;
    int framesSent_ = 0;
    int goodSinceHostile_ = 0;
    int hostileNext_ = 0;
    int lastHostile_ = -1;
    int frame_ = 0;
    int lastSent_ = 0;
};

}  // namespace orvane::sim
