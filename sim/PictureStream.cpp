#include "sim/PictureStream.h"

#include <algorithm>
#include <chrono>

#include "sim/HostileFrames.h"
#include "util/Decimal.h"
#include "util/Text.h"

namespace orvane::sim {
namespace {

// Without an acknowledgement for this long, the frame is taken as lost and a whole frame follows.
constexpr int kAckWaitMs = 5000;
// A frame number n with (n - 1) % 30 == 0 is always sent whole.
constexpr int kWholeEvery = 30;
// The pad drops a broken frame without acknowledging it: the next frame follows this much later.
constexpr int kHostileWaitMs = 300;

}  // namespace

PictureStream::Switches PictureStream::Switches::From(const SimOptions& options) {
    Switches s;
    s.framesPerSecond = options.framesPerSecond;
    s.jpegQuality = options.jpegQuality;
    s.hostileFrames = options.hostileFrames;
    s.hostileEvery = options.hostileEvery;
    s.closeAfterFrames = options.closeAfterFrames;
    return s;
}

bool PictureStream::Switches::Has(HostileFrame kind) const {
    return std::find(hostileFrames.begin(), hostileFrames.end(), kind) != hostileFrames.end();
}

PictureStream::PictureStream(const Switches& switches, PacketLink& link, EventLog& log,
                             const MonitorLayout& layout, PodiumDesktop& desktop)
    : s_(switches),
      link_(link),
      log_(log),
      layout_(layout),
      desktop_(desktop),
      encoder_(switches.jpegQuality) {
    frameTimer_.setSingleShot(true);
    QObject::connect(&frameTimer_, &QTimer::timeout, &frameTimer_, [this] { SendFrame(); });
    ackTimer_.setSingleShot(true);
    QObject::connect(&ackTimer_, &QTimer::timeout, &ackTimer_, [this] {
        inFlight_ = false;
        if (hostileInFlight_) {
            // Dropped by the pad, as it should be: carry on.
            hostileInFlight_ = false;
        } else {
            Event("frame " + std::to_string(lastSent_) +
                  " not acknowledged within 5 s; a whole frame follows");
            nextWhole_ = true;
        }
        SendFrame();
    });
}

void PictureStream::Event(const std::string& text) {
    log_.Note("podium", link_.connection(), text);
}

void PictureStream::Start(const std::function<void()>& sendStatus) {
    streaming_ = true;
    frame_ = 0;
    framesSent_ = 0;
    inFlight_ = false;
    hostileInFlight_ = false;
    nextWhole_ = true;
    goodSinceHostile_ = 0;
    geometry_ = layout_.Geometry();
    if (s_.Has(HostileFrame::kBeforeTileSize)) {
        // The frame goes out before the desktop status, so the pad cannot know the tile size yet.
        SendHostile(HostileFrame::kBeforeTileSize);
        sendStatus();
        return;
    }
    sendStatus();
    SendFrame();
}

void PictureStream::Stop() {
    log_.Write(JsonObject()
                   .Str("event", "remote-control")
                   .Str("peer", "podium")
                   .Int("conn", link_.connection())
                   .Str("state", "stop")
                   .Int("frames", framesSent_));
    streaming_ = false;
    frameTimer_.stop();
    ackTimer_.stop();
}

void PictureStream::Halt() {
    frameTimer_.stop();
    ackTimer_.stop();
}

// The next broken frame in turn, when one is due (the one before the tile size only comes first).
bool PictureStream::HostileDue(HostileFrame& kind) {
    if (goodSinceHostile_ < s_.hostileEvery)
        return false;
    const std::size_t n = s_.hostileFrames.size();
    for (std::size_t i = 0; i < n; ++i) {
        const HostileFrame candidate = s_.hostileFrames[(hostileNext_ + i) % n];
        if (candidate != HostileFrame::kBeforeTileSize) {
            hostileNext_ = static_cast<int>((hostileNext_ + i + 1) % n);
            kind = candidate;
            return true;
        }
    }
    return false;
}

void PictureStream::SendHostile(HostileFrame kind) {
    const int number = ++frame_;
    DesktopScreen& screen = desktop_.Screen(layout_.Geometry());
    const HostileFrameOut out = MakeHostileFrame(kind, screen, encoder_, number);
    log_.Write(JsonObject()
                   .Str("event", "frame")
                   .Str("peer", "podium")
                   .Int("conn", link_.connection())
                   .Int("frame", number)
                   .Str("hostile", HostileFrameName(kind))
                   .Str("detail", out.detail)
                   .Int("bytes", static_cast<long long>(out.packet.data.size())));
    Event("broken frame " + std::to_string(number) + " (" + HostileFrameName(kind) + "): " + out.detail);
    goodSinceHostile_ = 0;
    if (kind == HostileFrame::kHugePacket) {
        link_.SendWire(out.wire, out.detail);
        streaming_ = false;  // the stream cannot go on after half a packet
        return;
    }
    link_.Send(out.packet);
    // The pad may have painted these tiles wrongly: the next good frame carries them again.
    screen.MarkChanged(out.tiles);
    lastHostile_ = number;
    Sent(number, true);
}

void PictureStream::Sent(int number, bool hostile) {
    lastSent_ = number;
    inFlight_ = true;
    hostileInFlight_ = hostile;
    sinceSend_.start();
    ackTimer_.start(hostile ? kHostileWaitMs : kAckWaitMs);
    ++framesSent_;
    if (s_.closeAfterFrames > 0 && framesSent_ >= s_.closeAfterFrames)
        link_.Close("the teacher program leaves during remote control after " + std::to_string(framesSent_) +
                    " frames (--close-after-frames)");
}

void PictureStream::SendFrame() {
    if (!streaming_ || inFlight_ || !link_.open())
        return;
    const FrameGeometry g = layout_.Geometry();
    if (!(g == geometry_)) {
        geometry_ = g;
        nextWhole_ = true;
    }
    if (HostileFrame kind; HostileDue(kind)) {
        SendHostile(kind);
        return;
    }
    const int number = ++frame_;
    DesktopScreen& screen = desktop_.Screen(g);
    const auto renderStart = std::chrono::steady_clock::now();
    screen.ShowFrame(number);
    const long long renderMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - renderStart)
            .count();
    const bool whole = nextWhole_ || (number - 1) % kWholeEvery == 0;
    nextWhole_ = false;
    std::vector<std::int32_t> tiles = screen.TakeChangedTiles();
    if (whole)
        tiles = AllTiles(g);
    if (tiles.empty())
        tiles.push_back(0);
    FrameCost cost;
    const CPacket packet = encoder_.Encode(screen.picture(), g, number, tiles, &cost);
    if (packet.kind != PacketKind::kCompressedFrame) {
        Event("the JPEG encoder failed; remote control frames stop");
        streaming_ = false;
        return;
    }
    link_.Send(packet);
    log_.Write(JsonObject()
                   .Str("event", "frame")
                   .Str("peer", "podium")
                   .Int("conn", link_.connection())
                   .Int("frame", number)
                   .Int("monitor", layout_.selected())
                   .Bool("whole", whole)
                   .Int("tiles", static_cast<long long>(tiles.size()))
                   .Int("jpeg", static_cast<long long>(cost.jpegBytes))
                   .Int("block", static_cast<long long>(cost.blockBytes))
                   .Int("bytes", static_cast<long long>(packet.data.size()))
                   .Int("render_us", renderMicros)
                   .Int("encode_us", cost.encodeMicros));
    ++goodSinceHostile_;
    Sent(number, false);
}

void PictureStream::OnAck(std::u16string_view args) {
    const std::string text = WideToUtf8String(args);
    // Read as the podium PC's own program reads it: leading digits, the rest ignored.
    const int number = static_cast<int>(*ParseDecimal(args, INT32_MIN, INT32_MAX, DecimalRule::kLeading));
    if (inFlight_ && number == lastHostile_ && number != lastSent_) {
        Event("late acknowledgement of broken frame " + text + "; ignored");
        return;
    }
    // A broken frame may be acknowledged (a JPEG that does not decode still is) or not.
    if (!hostileInFlight_ && (!inFlight_ || number != lastSent_)) {
        log_.Write(JsonObject()
                       .Str("event", "check")
                       .Str("peer", "podium")
                       .Int("conn", link_.connection())
                       .Str("what", "frame acknowledgement")
                       .Bool("ok", false)
                       .Int("expected", inFlight_ ? lastSent_ : -1)
                       .Str("got", text));
        if (!inFlight_)
            return;
    }
    inFlight_ = false;
    hostileInFlight_ = false;
    ackTimer_.stop();
    const int interval = 1000 / std::max(1, s_.framesPerSecond);
    frameTimer_.start(std::max<qint64>(0, interval - sinceSend_.elapsed()));
}

}  // namespace orvane::sim
