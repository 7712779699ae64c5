#include "sim/PodiumPc.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "protocol/TileFrameBlock.h"
#include "sim/HostileFrames.h"
#include "sim/PasswordAnswer.h"
#include "sim/Ports.h"
#include "sim/RemoteInput.h"
#include "sim/ScreenUpReceiver.h"
#include "util/Text.h"

namespace orvane::sim {
namespace {

// Without an acknowledgement for this long, the frame is taken as lost and a whole frame follows.
constexpr int kAckWaitMs = 5000;
// A frame number n with (n - 1) % 30 == 0 is always sent whole.
constexpr int kWholeEvery = 30;
// The pad drops a broken frame without acknowledging it: the next frame follows this much later.
constexpr int kHostileWaitMs = 300;

std::string Box(const QRect& r) {
    return "[" + std::to_string(r.left()) + "," + std::to_string(r.top()) + "," +
           std::to_string(r.right() + 1) + "," + std::to_string(r.bottom() + 1) + "]";
}

std::u16string Num(long long value) {
    return W(std::to_string(value));
}

}  // namespace

class PodiumPc::Session : public QObject {
  public:
    Session(PodiumPc& owner, QTcpSocket* socket, int id)
        : QObject(&owner),
          owner_(owner),
          options_(owner.options_),
          log_(owner.log_),
          encoder_(owner.options_.jpegQuality) {
        touch_ = options_.touchOn;
        broadcast_ = options_.broadcastOn;
        passwordOk_ = options_.password.empty();
        link_ = new PacketLink(socket, "podium", id, log_, this);
        link_->onPacket = [this](CPacket& packet, std::span<const std::uint8_t>) { OnPacket(packet); };
        link_->onClosed = [this](const std::string&) { Finish(); };

        frameTimer_.setSingleShot(true);
        connect(&frameTimer_, &QTimer::timeout, this, [this] { SendFrame(); });
        ackTimer_.setSingleShot(true);
        connect(&ackTimer_, &QTimer::timeout, this, [this] {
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
        endTimer_.setSingleShot(true);
        connect(&endTimer_, &QTimer::timeout, this, [this] { EndOnOwnAccord(); });
        MakeScreenUp();
        Greet();
    }

    void Close(const std::string& reason) {
        screenUp_->SavePicture();
        link_->Close(reason);
    }

  private:
    bool NewVersion() const { return VersionAtLeast(options_.teacherVersion, "2.0.1.1068"); }
    // Switch answers came with the versions after 2.0.1.1027.
    bool AnswersSwitches() const { return options_.teacherVersion.compare("2.0.1.1027") > 0; }
    int Monitors() const { return NewVersion() ? options_.monitors : 1; }

    void Event(const std::string& text) {
        log_.Write(JsonObject()
                       .Str("event", "note")
                       .Str("peer", "podium")
                       .Int("conn", link_->connection())
                       .Str("text", text));
        log_.Console("podium #" + std::to_string(link_->connection()) + " " + text);
    }

    void Send(std::u16string_view text) { link_->SendText(text); }

    void Accept() {
        if (accepted_)
            return;
        accepted_ = true;
        Send(u"[MV00007]");
        if (options_.podiumEnd != PodiumEnd::kNone)
            endTimer_.start(static_cast<int>(options_.endAfterSeconds * 1000));
    }

    void AskPassword() { Send(u"[RH00011]0,0"); }

    void Greet() {
        const bool password = !options_.password.empty();
        const std::u16string version = u"[MV00094]" + W(options_.teacherVersion);
        switch (options_.podiumOrder) {
            case PodiumOrder::kVersionAcceptPassword:
                Send(version);
                Accept();
                if (password)
                    AskPassword();
                break;
            case PodiumOrder::kVersionPasswordAccept:
                Send(version);
                if (password)
                    AskPassword();
                Accept();
                break;
            case PodiumOrder::kAcceptAfterPassword:
                Send(version);
                if (password)
                    AskPassword();
                else
                    Accept();
                break;
            case PodiumOrder::kAcceptVersion:
                Accept();
                Send(version);
                if (password)
                    AskPassword();
                break;
            case PodiumOrder::kAcceptOnly:
                Accept();
                if (password)
                    AskPassword();
                break;
            case PodiumOrder::kSilent:
                break;
        }
    }

    void EndOnOwnAccord() {
        switch (options_.podiumEnd) {
            case PodiumEnd::kEndMessage:
                Send(u"[MV10000]0," + Utf8StringToWide(options_.endMessage));
                break;
            case PodiumEnd::kEndBadCount:
                Send(u"[MV10000]0," + Utf8StringToWide(options_.endMessage) + u",extra");
                break;
            case PodiumEnd::kServerEnd:
                Send(u"[MV10001]");
                break;
            case PodiumEnd::kClose:
                link_->Close("the teacher program leaves (scenario podium-close)");
                break;
            case PodiumEnd::kNone:
                break;
        }
    }

    void OnPacket(const CPacket& packet) {
        switch (packet.kind) {
            case PacketKind::kText:
                if (packet.text.size() >= 9)
                    OnText(std::u16string_view(packet.text).substr(0, 9),
                           std::u16string_view(packet.text).substr(9));
                break;
            case PacketKind::kCompressedFrame:
                OnScreenUpFrame(packet);
                break;
            case PacketKind::kSoundBlock:
                owner_.OnSoundBlock(link_->connection(), packet);
                break;
            case PacketKind::kKeyEvents:
                OnKeys(packet.keyEvents);
                break;
            case PacketKind::kMouseEvents:
                OnMouse(packet.mouseEvents);
                break;
            default:
                break;
        }
    }

    void OnText(std::u16string_view tag, std::u16string_view args) {
        if (tag == u"[RC00003]") {
            if (options_.keepAliveAnswers)
                Send(u"[RH10002]");
            return;
        }
        if (tag == u"[RC00024]") {
            OnPasswordAnswer(args);
            return;
        }
        if (tag == u"[RC00022]")
            return;
        if (tag == u"[RC00001]") {
            if (passwordOk_ && accepted_)
                SendStatus(!Hostile(HostileFrame::kBeforeTileSize));
            return;
        }
        if (!passwordOk_ || !accepted_) {
            log_.Write(
                JsonObject()
                    .Str("event", "ignored")
                    .Str("peer", "podium")
                    .Int("conn", link_->connection())
                    .Str("tag", WideToUtf8String(tag))
                    .Str("reason", accepted_ ? "no right password yet" : "the pad was not accepted yet"));
            return;
        }
        if (tag == u"[RC00004]")
            StartRemoteControl();
        else if (tag == u"[RC00014]")
            OnCharacter(args);
        else if (tag == u"[RC00015]")
            OnInputToggle();
        else if (tag == u"[RC00005]")
            StopRemoteControl();
        else if (tag == u"[RC00006]")
            OnAck(args);
        else if (tag == u"[RC00010]")
            OnPadScreen(args);
        else if (tag == u"[RC00023]")
            OnSelectMonitor(args);
        else if (tag == u"[RC00012]")
            OnSwitch(args, broadcast_, u"[RH00004]");
        else if (tag == u"[RC00013]")
            OnSwitch(args, touch_, u"[RH00003]");
        else if (tag == u"[RC00008]")
            screenUp_->OnSettings(args);
        else if (tag == u"[RC00009]")
            screenUp_->OnSwitch(args);
    }

    void OnPasswordAnswer(std::u16string_view args) {
        if (options_.password.empty()) {
            Event("password answer without a password request; ignored");
            return;
        }
        const PasswordAnswer answer = ReadPasswordAnswer(args, WideToUtf8String(options_.aesKey));
        const bool right = answer.readable && answer.password == options_.password;
        log_.Write(JsonObject()
                       .Str("event", "check")
                       .Str("peer", "podium")
                       .Int("conn", link_->connection())
                       .Str("what", "password")
                       .Bool("ok", right)
                       .Bool("readable", answer.readable)
                       .Bool("enciphered", answer.enciphered)
                       .Str("got", answer.password)
                       .Str("problem", answer.problem));
        Event(right ? "password right"
                    : "password wrong" + (answer.problem.empty() ? "" : " (" + answer.problem + ")"));
        if (!right) {
            Send(u"[RH00011]2");
            return;
        }
        passwordOk_ = true;
        if (!accepted_)
            Accept();
        Send(u"[RH00011]1");
    }

    FrameGeometry Geometry() const {
        FrameGeometry g;
        g.monitor = selected_ - 1;
        if (NewVersion()) {
            g.width = options_.monitorWidth;
            g.height = options_.monitorHeight;
            g.tileWidth = options_.tileWidth;
            g.tileHeight = options_.tileHeight;
        } else {
            // Older teacher programs scale their screen to the pad's and cut it by the pad's rule.
            g.width = padWidth_ > 0 ? padWidth_ : options_.monitorWidth;
            g.height = padHeight_ > 0 ? padHeight_ : options_.monitorHeight;
            g.tileWidth = TileSideFor(g.width);
            g.tileHeight = TileSideFor(g.height);
            g.width -= g.width % g.tileWidth;
            g.height -= g.height % g.tileHeight;
        }
        return g;
    }

    void SendMonitors() {
        const FrameGeometry g = Geometry();
        const int left = NewVersion() ? (selected_ - 1) * g.width : 0;
        const int desktopWidth = NewVersion() ? Monitors() * g.width : g.width;
        Send(u"[RH00009]" + Num(Monitors()) + u"," + Num(selected_) + u"," + Num(left) + u",0," +
             Num(left + g.width) + u"," + Num(g.height));
        Send(u"[RH00010]" + Num(Monitors()) + u",0,0," + Num(desktopWidth) + u"," + Num(g.height));
    }

    bool Hostile(HostileFrame kind) const {
        return std::find(options_.hostileFrames.begin(), options_.hostileFrames.end(), kind) !=
               options_.hostileFrames.end();
    }

    // `tileSize` false: "[RH00007]" is held back (a frame is to come before it).
    void SendStatus(bool tileSize = true) {
        const FrameGeometry g = Geometry();
        const int desktopWidth = NewVersion() ? Monitors() * g.width : g.width;
        Send(u"[RH00001]" + Num(desktopWidth) + u"," + Num(g.height));
        if (tileSize)
            Send(u"[RH00007]" + Num(g.tileWidth) + u"," + Num(g.tileHeight));
        SendMonitors();
        if (AnswersSwitches()) {
            Send(u"[RH00003]" + Num(touch_ ? 1 : 0));
            Send(u"[RH00004]" + Num(broadcast_ ? 1 : 0));
        }
    }

    void StartRemoteControl() {
        log_.Write(JsonObject()
                       .Str("event", "remote-control")
                       .Str("peer", "podium")
                       .Int("conn", link_->connection())
                       .Str("state", "start"));
        streaming_ = true;
        frame_ = 0;
        framesSent_ = 0;
        inFlight_ = false;
        hostileInFlight_ = false;
        nextWhole_ = true;
        goodSinceHostile_ = 0;
        geometry_ = Geometry();
        if (Hostile(HostileFrame::kBeforeTileSize)) {
            // The frame goes out before the desktop status, so the pad cannot know the tile size yet.
            SendHostile(HostileFrame::kBeforeTileSize);
            SendStatus();
            return;
        }
        SendStatus();
        SendFrame();
    }

    // A frame still in flight stays so: its late acknowledgement is expected and sends nothing.
    void StopRemoteControl() {
        log_.Write(JsonObject()
                       .Str("event", "remote-control")
                       .Str("peer", "podium")
                       .Int("conn", link_->connection())
                       .Str("state", "stop")
                       .Int("frames", framesSent_));
        streaming_ = false;
        frameTimer_.stop();
        ackTimer_.stop();
    }

    // The desktop of monitor `index` (0-based), made when first needed and made again when its
    // size changes (old teacher versions follow the pad's screen).
    TestDesktop& DesktopFor(int index) {
        FrameGeometry g = Geometry();
        g.monitor = index;
        std::unique_ptr<TestDesktop>& desktop = desktops_[index];
        if (!desktop || !(desktop->geometry() == g)) {
            desktop = std::make_unique<TestDesktop>(g);
            desktop->SetKoreanInput(korean_);
            log_.Write(JsonObject()
                           .Str("event", "desktop")
                           .Str("peer", "podium")
                           .Int("conn", link_->connection())
                           .Str("what", "layout")
                           .Int("monitor", index + 1)
                           .Int("width", g.width)
                           .Int("height", g.height)
                           .Int("tile_width", g.tileWidth)
                           .Int("tile_height", g.tileHeight)
                           .Raw("text_box", Box(desktop->textBox()))
                           .Raw("list", Box(desktop->listArea())));
        }
        return *desktop;
    }

    // The next broken frame in turn, when one is due (the one before the tile size only comes first).
    bool HostileDue(HostileFrame& kind) {
        if (goodSinceHostile_ < options_.hostileEvery)
            return false;
        const std::size_t n = options_.hostileFrames.size();
        for (std::size_t i = 0; i < n; ++i) {
            const HostileFrame candidate = options_.hostileFrames[(hostileNext_ + i) % n];
            if (candidate != HostileFrame::kBeforeTileSize) {
                hostileNext_ = static_cast<int>((hostileNext_ + i + 1) % n);
                kind = candidate;
                return true;
            }
        }
        return false;
    }

    void SendHostile(HostileFrame kind) {
        const int number = ++frame_;
        TestDesktop& desktop = DesktopFor(selected_ - 1);
        const HostileFrameOut out = MakeHostileFrame(kind, desktop, encoder_, number);
        log_.Write(JsonObject()
                       .Str("event", "frame")
                       .Str("peer", "podium")
                       .Int("conn", link_->connection())
                       .Int("frame", number)
                       .Str("hostile", HostileFrameName(kind))
                       .Str("detail", out.detail)
                       .Int("bytes", static_cast<long long>(out.packet.data.size())));
        Event("broken frame " + std::to_string(number) + " (" + HostileFrameName(kind) + "): " + out.detail);
        goodSinceHostile_ = 0;
        if (kind == HostileFrame::kHugePacket) {
            link_->SendWire(out.wire, out.detail);
            streaming_ = false;  // the stream cannot go on after half a packet
            return;
        }
        link_->Send(out.packet);
        // The pad may have painted these tiles wrongly: the next good frame carries them again.
        desktop.MarkChanged(out.tiles);
        lastSent_ = number;
        lastHostile_ = number;
        inFlight_ = true;
        hostileInFlight_ = true;
        sinceSend_.start();
        ackTimer_.start(kHostileWaitMs);
        CountFrameSent();
    }

    void CountFrameSent() {
        ++framesSent_;
        if (options_.closeAfterFrames > 0 && framesSent_ >= options_.closeAfterFrames)
            link_->Close("the teacher program leaves during remote control after " +
                         std::to_string(framesSent_) + " frames (--close-after-frames)");
    }

    void SendFrame() {
        if (!streaming_ || inFlight_ || !link_->open())
            return;
        const FrameGeometry g = Geometry();
        if (!(g == geometry_)) {
            geometry_ = g;
            nextWhole_ = true;
        }
        if (HostileFrame kind; HostileDue(kind)) {
            SendHostile(kind);
            return;
        }
        const int number = ++frame_;
        TestDesktop& desktop = DesktopFor(selected_ - 1);
        const auto renderStart = std::chrono::steady_clock::now();
        desktop.ShowFrame(number);
        const long long renderMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::steady_clock::now() - renderStart)
                                           .count();
        const bool whole = nextWhole_ || (number - 1) % kWholeEvery == 0;
        nextWhole_ = false;
        std::vector<std::int32_t> tiles = desktop.TakeChangedTiles();
        if (whole)
            tiles = AllTiles(g);
        if (tiles.empty())
            tiles.push_back(0);
        FrameCost cost;
        const CPacket packet = encoder_.Encode(desktop.picture(), g, number, tiles, &cost);
        if (packet.kind != PacketKind::kCompressedFrame) {
            Event("the JPEG encoder failed; remote control frames stop");
            streaming_ = false;
            return;
        }
        link_->Send(packet);
        log_.Write(JsonObject()
                       .Str("event", "frame")
                       .Str("peer", "podium")
                       .Int("conn", link_->connection())
                       .Int("frame", number)
                       .Int("monitor", selected_)
                       .Bool("whole", whole)
                       .Int("tiles", static_cast<long long>(tiles.size()))
                       .Int("jpeg", static_cast<long long>(cost.jpegBytes))
                       .Int("block", static_cast<long long>(cost.blockBytes))
                       .Int("bytes", static_cast<long long>(packet.data.size()))
                       .Int("render_us", renderMicros)
                       .Int("encode_us", cost.encodeMicros));
        ++goodSinceHostile_;
        lastSent_ = number;
        inFlight_ = true;
        hostileInFlight_ = false;
        sinceSend_.start();
        ackTimer_.start(kAckWaitMs);
        CountFrameSent();
    }

    void OnAck(std::u16string_view args) {
        const std::string text = WideToUtf8String(args);
        const int number = std::atoi(text.c_str());
        if (inFlight_ && number == lastHostile_ && number != lastSent_) {
            Event("late acknowledgement of broken frame " + text + "; ignored");
            return;
        }
        // A broken frame may be acknowledged (a JPEG that does not decode still is) or not.
        if (!hostileInFlight_ && (!inFlight_ || number != lastSent_)) {
            log_.Write(JsonObject()
                           .Str("event", "check")
                           .Str("peer", "podium")
                           .Int("conn", link_->connection())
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
        const int interval = 1000 / std::max(1, options_.framesPerSecond);
        frameTimer_.start(std::max<qint64>(0, interval - sinceSend_.elapsed()));
    }

    // ---- input from the pad ----

    // Which monitor (1-based; 0 = none) a point of the virtual desktop lies on, and where on it.
    int Locate(int x, int y, int& localX, int& localY) const {
        const FrameGeometry g = Geometry();
        const int count = NewVersion() ? Monitors() : 1;
        if (x < 0 || y < 0 || y >= g.height || x >= static_cast<long long>(count) * g.width)
            return 0;
        localX = x % g.width;
        localY = y;
        return x / g.width + 1;
    }

    void Desktop(const std::string& what, int monitor, JsonObject fields, const std::string& console) {
        log_.Write(JsonObject()
                       .Str("event", "desktop")
                       .Str("peer", "podium")
                       .Int("conn", link_->connection())
                       .Str("what", what)
                       .Int("monitor", monitor)
                       .Raw("change", fields.Text()));
        log_.Console("podium #" + std::to_string(link_->connection()) + " desktop " +
                         std::to_string(monitor) + ": " + console,
                     what == "pointer");
    }

    bool Reacts() const { return passwordOk_ && accepted_; }

    void OnMouse(const std::vector<MouseEventRecord>& records) {
        const long long received = ReceiptMicros();
        for (const MouseEventRecord& r : records) {
            int lx = 0, ly = 0;
            const int monitor = Locate(r.x, r.y, lx, ly);
            JsonObject record =
                JsonObject().Str("event", "mouse").Str("peer", "podium").Int("conn", link_->connection());
            const std::string fields = MouseRecordFields(r).Text();
            record.Raw("record", fields).Int("monitor", monitor).Int("received_us", received);
            if (monitor > 0)
                record.Int("local_x", lx).Int("local_y", ly);
            log_.Write(record);
            if (!Reacts())
                continue;
            if (r.message == kWmMouseWheel) {
                TestDesktop& d = DesktopFor((monitor > 0 ? monitor : selected_) - 1);
                d.Scroll(r.wheelDelta);
                Desktop("scroll", monitor > 0 ? monitor : selected_,
                        JsonObject().Int("delta", r.wheelDelta).Int("offset", d.scrollOffset()),
                        "list scrolled to " + std::to_string(d.scrollOffset()));
                continue;
            }
            if (monitor == 0)
                continue;
            TestDesktop& d = DesktopFor(monitor - 1);
            switch (r.message) {
                case kWmMouseMove:
                    d.MovePointer(lx, ly);
                    break;
                case kWmLButtonDown:
                case kWmLButtonDblClk:
                case kWmLButtonUp:
                case kWmRButtonDown: {
                    const auto mark = r.message == kWmLButtonUp     ? TestDesktop::Mark::kLeftUp
                                      : r.message == kWmRButtonDown ? TestDesktop::Mark::kRightDown
                                                                    : TestDesktop::Mark::kLeftDown;
                    d.AddMark(lx, ly, mark);
                    Desktop("click", monitor,
                            JsonObject()
                                .Str("name", MessageName(r.message))
                                .Int("x", lx)
                                .Int("y", ly)
                                .Int("tile", TileAt(d.geometry(), lx, ly)),
                            MessageName(r.message) + " at " + std::to_string(lx) + "," + std::to_string(ly));
                    break;
                }
                default:
                    break;
            }
        }
    }

    void OnKeys(const std::vector<KeyEventRecord>& records) {
        const long long received = ReceiptMicros();
        std::u16string typed;
        for (const KeyEventRecord& r : records) {
            const bool ok =
                (r.message == kWmKeyDown || r.message == kWmKeyUp) && r.virtualKey >= 0 && r.virtualKey < 256;
            JsonObject record =
                JsonObject().Str("event", "key").Str("peer", "podium").Int("conn", link_->connection());
            const std::string fields = KeyRecordFields(r).Text();
            log_.Write(record.Raw("record", fields).Bool("ok", ok).Int("received_us", received));
            if (Reacts())
                typed += typer_.OnKey(r);
        }
        TypeText(typed);
    }

    void TypeText(const std::u16string& typed) {
        if (typed.empty())
            return;
        TestDesktop& d = DesktopFor(selected_ - 1);
        for (char16_t c : typed)
            d.Type(c);
        Desktop("text", selected_,
                JsonObject().Str("typed", WideToUtf8String(typed)).Str("text", WideToUtf8String(d.text())),
                "text box \"" + WideToUtf8String(d.text()) + "\"");
    }

    void OnCharacter(std::u16string_view args) {
        const std::string text = WideToUtf8String(args);
        char* end = nullptr;
        const long code = std::strtol(text.c_str(), &end, 10);
        const bool ok = !text.empty() && *end == '\0' && code > 0 && code <= 0xFFFF;
        JsonObject record = JsonObject()
                                .Str("event", "char")
                                .Str("peer", "podium")
                                .Int("conn", link_->connection())
                                .Str("got", text)
                                .Bool("ok", ok);
        if (ok) {
            const char16_t c = static_cast<char16_t>(code);
            record.Int("code", code);
            if (c >= 0x20 && (c < 0xD800 || c > 0xDFFF))
                record.Str("char", WideToUtf8String(std::u16string(1, c)));
        }
        log_.Write(record);
        if (ok)
            TypeText(std::u16string(1, static_cast<char16_t>(code)));
    }

    void OnInputToggle() {
        korean_ = !korean_;
        for (auto& [index, desktop] : desktops_)
            if (desktop)
                desktop->SetKoreanInput(korean_);
        log_.Write(JsonObject()
                       .Str("event", "ime-toggle")
                       .Str("peer", "podium")
                       .Int("conn", link_->connection())
                       .Str("mode", korean_ ? "korean" : "english"));
        Event(std::string("input mode ") + (korean_ ? "Korean" : "English"));
    }

    void OnPadScreen(std::u16string_view args) {
        const std::vector<std::u16string> f = SplitArgs(args);
        const int w = f.size() == 2 ? std::atoi(WideToUtf8String(f[0]).c_str()) : 0;
        const int h = f.size() == 2 ? std::atoi(WideToUtf8String(f[1]).c_str()) : 0;
        const bool ok = w >= 16 && h >= 16 && w <= 8192 && h <= 8192;
        log_.Write(JsonObject()
                       .Str("event", "pad-screen")
                       .Str("peer", "podium")
                       .Int("conn", link_->connection())
                       .Str("got", WideToUtf8String(args))
                       .Int("width", w)
                       .Int("height", h)
                       .Bool("ok", ok));
        if (!ok) {
            Event("pad screen size \"" + WideToUtf8String(args) + "\" ignored");
            return;
        }
        padWidth_ = w;
        padHeight_ = h;
    }

    void OnSelectMonitor(std::u16string_view args) {
        const int wanted = std::atoi(WideToUtf8String(args).c_str());
        const bool ok = wanted >= 1 && wanted <= Monitors();
        log_.Write(JsonObject()
                       .Str("event", "monitor-request")
                       .Str("peer", "podium")
                       .Int("conn", link_->connection())
                       .Str("got", WideToUtf8String(args))
                       .Int("monitor", wanted)
                       .Bool("ok", ok));
        if (ok) {
            selected_ = wanted;
        } else {
            log_.Write(JsonObject()
                           .Str("event", "check")
                           .Str("peer", "podium")
                           .Int("conn", link_->connection())
                           .Str("what", "monitor number")
                           .Bool("ok", false)
                           .Str("got", WideToUtf8String(args))
                           .Int("monitors", Monitors()));
        }
        SendMonitors();
        nextWhole_ = true;
    }

    void OnSwitch(std::u16string_view args, bool& state, std::u16string_view answerTag) {
        if (args != u"on" && args != u"off") {
            Event("switch argument \"" + WideToUtf8String(args) + "\" ignored");
            return;
        }
        state = args == u"on";
        if (AnswersSwitches())
            Send(std::u16string(answerTag) + Num(state ? 1 : 0));
    }

    // ---- Screen up (the pad's screen on this PC): sim/ScreenUpReceiver ----
    void MakeScreenUp() {
        screenUp_ = std::make_unique<ScreenUpReceiver>(
            options_, log_, link_->connection(), [this](std::u16string_view text) { Send(text); },
            [this](int ms, std::function<void()> step) {
                QTimer::singleShot(ms, this, [this, step = std::move(step)] {
                    if (link_->open())
                        step();
                });
            });
    }

    void OnScreenUpFrame(const CPacket& packet) {
        if (!passwordOk_ || !accepted_)
            return;
        screenUp_->OnFrame(packet);
    }

    void Finish() {
        frameTimer_.stop();
        ackTimer_.stop();
        endTimer_.stop();
        owner_.sessions_.erase(std::remove(owner_.sessions_.begin(), owner_.sessions_.end(), this),
                               owner_.sessions_.end());
        deleteLater();
    }

    PodiumPc& owner_;
    const SimOptions& options_;
    EventLog& log_;
    PacketLink* link_ = nullptr;
    FrameEncoder encoder_;
    std::unique_ptr<ScreenUpReceiver> screenUp_;
    QTimer frameTimer_;
    QTimer ackTimer_;
    QTimer endTimer_;
    QElapsedTimer sinceSend_;
    FrameGeometry geometry_;
    bool accepted_ = false;
    bool passwordOk_ = false;
    bool touch_ = false;
    bool broadcast_ = false;
    bool streaming_ = false;
    bool inFlight_ = false;
    bool nextWhole_ = true;
    bool hostileInFlight_ = false;
    bool korean_ = false;
    int framesSent_ = 0;
    int goodSinceHostile_ = 0;
    int hostileNext_ = 0;
    int lastHostile_ = -1;
    std::map<int, std::unique_ptr<TestDesktop>> desktops_;  // by monitor, 0-based
    KeyTyper typer_;
    int frame_ = 0;
    int lastSent_ = 0;
    int selected_ = 1;
    int padWidth_ = 0;
    int padHeight_ = 0;
};

PodiumPc::PodiumPc(const SimOptions& options, EventLog& log, QObject* parent)
    : QObject(parent), options_(options), log_(log) {
    connect(&server_, &QTcpServer::newConnection, this, [this] { Accept(); });
}

PodiumPc::~PodiumPc() = default;

bool PodiumPc::Start(int port, std::string& error) {
    if (!options_.soundWavPath.empty() && !soundWav_.Open(options_.soundWavPath, kSoundUpRate, error))
        return false;
    return ListenOnLoopback(server_, port, "podium PC", error);
}

void PodiumPc::Stop() {
    server_.close();
    for (Session* session : std::vector<Session*>(sessions_))
        session->Close("the classroom stops");
}

void PodiumPc::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        const int id = log_.Accepted("podium", socket->peerPort());
        sessions_.push_back(new Session(*this, socket, id));
    }
}

// --- sound up ---

void PodiumPc::OnSoundBlock(int conn, const CPacket& packet) {
    const std::vector<std::int16_t> samples = SamplesOf(packet.data);
    const SoundMeasure m = MeasureSound(samples);
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "%.1f", m.rms);
    const std::string rms = numbers;
    std::snprintf(numbers, sizeof numbers, "%.0f", m.dominantHz);
    // The length field must repeat the byte count, and the bytes must be whole 16-bit samples.
    const bool ok =
        packet.value == static_cast<std::int64_t>(packet.data.size()) && packet.data.size() % 2 == 0;
    log_.Write(JsonObject()
                   .Str("event", "sound")
                   .Str("peer", "podium")
                   .Int("conn", conn)
                   .Int("bytes", static_cast<long long>(packet.data.size()))
                   .Int("value", packet.value)
                   .Bool("ok", ok)
                   .Raw("rms", rms)
                   .Int("peak", m.peak)
                   .Raw("dominant_hz", numbers));
    log_.Console("podium #" + std::to_string(conn) + " sound block " + std::to_string(packet.data.size()) +
                     " bytes, rms " + rms + (m.peak == 0 ? ", silence" : ", " + std::string(numbers) + " Hz"),
                 true);
    soundWav_.Append(samples);
}

}  // namespace orvane::sim
