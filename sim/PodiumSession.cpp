#include "sim/PodiumSession.h"

#include <QTcpSocket>

#include "sim/PasswordAnswer.h"
#include "util/Decimal.h"
#include "util/Text.h"

namespace orvane::sim {
namespace {

std::u16string Num(long long value) {
    return W(std::to_string(value));
}

// A number argument read as the podium PC's own program reads it: leading digits, the rest ignored.
int Leading(std::u16string_view text) {
    return static_cast<int>(*ParseDecimal(text, INT32_MIN, INT32_MAX, DecimalRule::kLeading));
}

}  // namespace

PodiumSession::PodiumSession(const SimOptions& options, EventLog& log, SoundReceiver& sound,
                             QTcpSocket* socket, int id, QObject* parent)
    : QObject(parent),
      options_(options),
      log_(log),
      sound_(sound),
      layout_(MonitorLayout::Switches::From(options)),
      touch_(options.touchOn),
      broadcast_(options.broadcastOn) {
    passwordOk_ = options_.password.empty();
    link_ = new PacketLink(socket, "podium", id, log_, this);
    link_->onPacket = [this](CPacket& packet, std::span<const std::uint8_t>) { OnPacket(packet); };
    link_->onClosed = [this](const std::string&) { Finish(); };

    desktop_ = std::make_unique<TestDesktops>(log_, id);
    picture_ = std::make_unique<PictureStream>(PictureStream::Switches::From(options_), *link_, log_, layout_,
                                               *desktop_);
    input_ = std::make_unique<InputReceipt>(log_, id, layout_, *desktop_);
    screenUp_ = std::make_unique<ScreenUpReceiver>(
        options_, log_, id, [this](std::u16string_view text) { Send(text); },
        [this](int ms, std::function<void()> step) {
            QTimer::singleShot(ms, this, [this, step = std::move(step)] {
                if (link_->open())
                    step();
            });
        });

    endTimer_.setSingleShot(true);
    connect(&endTimer_, &QTimer::timeout, this, [this] { EndOnOwnAccord(); });
    Greet();
}

PodiumSession::~PodiumSession() = default;

void PodiumSession::Close(const std::string& reason) {
    screenUp_->SavePicture();
    link_->Close(reason);
}

// Switch answers came with the versions after 2.0.1.1027.
bool PodiumSession::AnswersSwitches() const {
    return options_.teacherVersion.compare("2.0.1.1027") > 0;
}

void PodiumSession::Event(const std::string& text) {
    log_.Note("podium", link_->connection(), text);
}

void PodiumSession::Accept() {
    if (accepted_)
        return;
    accepted_ = true;
    Send(u"[MV00007]");
    if (options_.podiumEnd != PodiumEnd::kNone)
        endTimer_.start(static_cast<int>(options_.endAfterSeconds * 1000));
}

void PodiumSession::AskPassword() {
    Send(u"[RH00011]0,0");
}

void PodiumSession::Greet() {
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

void PodiumSession::EndOnOwnAccord() {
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

void PodiumSession::OnPacket(const CPacket& packet) {
    switch (packet.kind) {
        case PacketKind::kText:
            if (packet.text.size() >= 9)
                OnText(std::u16string_view(packet.text).substr(0, 9),
                       std::u16string_view(packet.text).substr(9));
            break;
        case PacketKind::kCompressedFrame:
            if (LetIn())
                screenUp_->OnFrame(packet);
            break;
        case PacketKind::kSoundBlock:
            sound_.OnBlock(link_->connection(), packet);
            break;
        case PacketKind::kKeyEvents:
            input_->OnKeys(packet.keyEvents, LetIn());
            break;
        case PacketKind::kMouseEvents:
            input_->OnMouse(packet.mouseEvents, LetIn());
            break;
        default:
            break;
    }
}

void PodiumSession::OnText(std::u16string_view tag, std::u16string_view args) {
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
        if (LetIn())
            SendStatus(!PictureStream::Switches::From(options_).Has(HostileFrame::kBeforeTileSize));
        return;
    }
    if (!LetIn()) {
        log_.Write(JsonObject()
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
        input_->OnCharacter(args);
    else if (tag == u"[RC00015]")
        input_->OnInputToggle();
    else if (tag == u"[RC00005]")
        picture_->Stop();
    else if (tag == u"[RC00006]")
        picture_->OnAck(args);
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

void PodiumSession::OnPasswordAnswer(std::u16string_view args) {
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

void PodiumSession::SendMonitors() {
    const FrameGeometry g = layout_.Geometry();
    const int left = layout_.selectedLeft();
    Send(u"[RH00009]" + Num(layout_.monitors()) + u"," + Num(layout_.selected()) + u"," + Num(left) + u",0," +
         Num(left + g.width) + u"," + Num(g.height));
    Send(u"[RH00010]" + Num(layout_.monitors()) + u",0,0," + Num(layout_.desktopWidth()) + u"," +
         Num(g.height));
}

// `tileSize` false: "[RH00007]" is held back (a frame is to come before it).
void PodiumSession::SendStatus(bool tileSize) {
    const FrameGeometry g = layout_.Geometry();
    Send(u"[RH00001]" + Num(layout_.desktopWidth()) + u"," + Num(g.height));
    if (tileSize)
        Send(u"[RH00007]" + Num(g.tileWidth) + u"," + Num(g.tileHeight));
    SendMonitors();
    if (AnswersSwitches()) {
        Send(u"[RH00003]" + Num(touch_ ? 1 : 0));
        Send(u"[RH00004]" + Num(broadcast_ ? 1 : 0));
    }
}

void PodiumSession::StartRemoteControl() {
    log_.Write(JsonObject()
                   .Str("event", "remote-control")
                   .Str("peer", "podium")
                   .Int("conn", link_->connection())
                   .Str("state", "start"));
    picture_->Start([this] { SendStatus(); });
}

void PodiumSession::OnPadScreen(std::u16string_view args) {
    const std::vector<std::u16string> f = SplitArgs(args);
    const int w = f.size() == 2 ? Leading(f[0]) : 0;
    const int h = f.size() == 2 ? Leading(f[1]) : 0;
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
    layout_.SetPadScreen(w, h);
}

void PodiumSession::OnSelectMonitor(std::u16string_view args) {
    const int wanted = Leading(args);
    const bool ok = wanted >= 1 && wanted <= layout_.monitors();
    log_.Write(JsonObject()
                   .Str("event", "monitor-request")
                   .Str("peer", "podium")
                   .Int("conn", link_->connection())
                   .Str("got", WideToUtf8String(args))
                   .Int("monitor", wanted)
                   .Bool("ok", ok));
    if (!layout_.Select(wanted)) {
        log_.Write(JsonObject()
                       .Str("event", "check")
                       .Str("peer", "podium")
                       .Int("conn", link_->connection())
                       .Str("what", "monitor number")
                       .Bool("ok", false)
                       .Str("got", WideToUtf8String(args))
                       .Int("monitors", layout_.monitors()));
    }
    SendMonitors();
    picture_->WholeNext();
}

void PodiumSession::OnSwitch(std::u16string_view args, bool& state, std::u16string_view answerTag) {
    if (args != u"on" && args != u"off") {
        Event("switch argument \"" + WideToUtf8String(args) + "\" ignored");
        return;
    }
    state = args == u"on";
    if (AnswersSwitches())
        Send(std::u16string(answerTag) + Num(state ? 1 : 0));
}

void PodiumSession::Finish() {
    picture_->Halt();
    endTimer_.stop();
    if (onFinished)
        onFinished();
    deleteLater();
}

}  // namespace orvane::sim
