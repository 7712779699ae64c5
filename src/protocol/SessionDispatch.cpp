// The main dispatch: what the podium PC's teacher program sends, directly or inside relay
// envelopes. Every text here comes from the network; the message catalogue checks the field
// counts, and the sizes that reach the frame image are bounded by CRHInfo.
#include "protocol/Session.h"
#include "protocol/TileFrameBlock.h"

namespace orvane {

void CSession::Dispatch(Source source, CPacket& packet) {
    if (packet.kind == PacketKind::kCompressedFrame) {
        host_.HandOverFrame(std::make_unique<CPacket>(std::move(packet)));
        return;
    }
    if (packet.kind != PacketKind::kText)
        return;
    const msg::Message message = msg::Recognize(packet.text);
    switch (message.tag) {
        case msg::Tag::kMV00094:
            rh_.SetTeacherVersion(std::u16string(message.args));
            break;
        case msg::Tag::kMV00007:
            OnAcceptance(source);
            break;
        case msg::Tag::kRH00002:
            screenUpFlow_.Acknowledge(message.args);
            break;
        case msg::Tag::kRH00011:
            OnPasswordState(source, message.args);
            break;
        case msg::Tag::kMV10000:
            OnTeacherEnd(message.args);
            break;
        default:
            status_.Handle(message);
            break;
    }
}

void CSession::OnAcceptance(Source source) {
    connectTimeoutTimer_.stop();
    host_.HideLoading();
    SendOverTransport(CPacket(msg::PadIntroduction()), static_cast<int>(source));
    SendOverTransport(CPacket(msg::Announce()), static_cast<int>(source));
    keepAliveTimer_.start(timings_.keepAliveMs);
    Heard();
    Show(true);
}

void CSession::DesktopSizeReported(bool taken) {
    if (!taken)
        return;
    const QSize pad = host_.PadScreenSize();
    if (!msg::VersionAtLeast(rh_.TeacherVersion(), kMonitorVersion)) {
        // Older teacher programs cut their screen into the tiles the pad chooses for its own size.
        rh_.SetTileSize(TileSideFor(pad.width()), TileSideFor(pad.height()));
        rh_.SetMonitor({0, 0, pad.width(), pad.height()});
        rh_.SetFrameSize(pad.width(), pad.height());
        host_.ShowMonitorButton(false);
    } else if (rh_.selectedMonitor == -1) {
        rh_.selectedMonitor = 1;
    }
    SendText(msg::PadScreenSize(pad.width(), pad.height()));
    SendText(msg::SelectMonitor(rh_.selectedMonitor));
}

void CSession::SwitchReported(int id, bool on) {
    host_.SetButtonCheck(id, on);
}

void CSession::MonitorLayoutReported(int selected, bool buttonShown) {
    host_.ShowMonitorButton(buttonShown);
    host_.MonitorSelected(selected);
}

void CSession::OnPasswordState(Source source, std::u16string_view args) {
    const auto state = msg::ParsePasswordState(args);
    if (!state)
        return;
    switch (*state) {
        case 0:  // the podium PC asks for its connection password
            wrongPassword_ = false;
            promptTimer_.start(timings_.promptDelayMs);
            break;
        case 1:  // the password was right
            wrongPassword_ = false;
            passwordTimer_.stop();
            keepAliveTimer_.start(timings_.keepAliveMs);
            Heard();
            SendOverTransport(CPacket(msg::Announce()), static_cast<int>(source));
            showTimer_.start(timings_.promptDelayMs);
            break;
        case 2:  // wrong: ask again, with the red line
            wrongPassword_ = true;
            promptTimer_.start(timings_.promptDelayMs);
            break;
        default:
            break;
    }
}

void CSession::OnTeacherEnd(std::u16string_view args) {
    host_.HideLoading();
    const auto text = msg::ParseTeacherEnd(args);
    if (!text) {
        InvalidAnswer();
        return;
    }
    direct_.Close();
    End(QString::fromStdU16String(*text));
}

}  // namespace orvane
