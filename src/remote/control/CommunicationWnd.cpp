#include "remote/control/CommunicationWnd.h"

#include <unistd.h>

#include <QThread>
#include <chrono>

#include "protocol/MessageCatalogue.h"
#include "protocol/TileFrameBlock.h"
#include "remote/control/CommunicationRules.h"
#include "remote/core/FrameSink.h"
#include "util/Checks.h"
#include "util/DebugLog.h"

namespace orvane {

CCommunicationWnd::CCommunicationWnd(CommunicationSetup setup)
    : setup_(std::move(setup)),
      rh_(*setup_.rh),
      mode_(setup_.mode),
      status_(rh_, RemoteHostStatus::Rule::kRemoteControl, *this),
      inputWake_([this] { Flush(); }, this) {
    ORVANE_CHECK(setup_.rh != nullptr && setup_.sink != nullptr);
    socket_.SetNotify(this);
    socket_.SetPacketDeadline(setup_.timings.packetDeadlineMs);
    connect(&keepAliveTimer_, &QTimer::timeout, this, [this] { SendCommand(msg::KeepAlive()); });
    frameMailbox_ = std::make_unique<PacketMailbox>(
        [this](std::unique_ptr<CPacket> frame) { Received(std::move(frame)); }, this);
}

CCommunicationWnd::~CCommunicationWnd() {
    ORVANE_CHECK_THREAD(this);
    {
        std::lock_guard lock(receiveLock_);
        running_ = false;
    }
    receiveWake_.notify_all();
    if (receiveThread_.joinable())
        receiveThread_.join();
}

void CCommunicationWnd::Start(int descriptor, std::vector<std::uint8_t> pending) {
    ORVANE_CHECK_THREAD(this);
    ORVANE_CHECK(!started_);
    started_ = true;
    if (mode_ == 1 && descriptor >= 0)
        socket_.Attach(descriptor, pending);
    {
        std::lock_guard lock(receiveLock_);
        running_ = true;
    }
    receiveThread_ = std::thread([this] { ReceiveLoop(); });
    SendCommand(msg::RemoteControlStart());
    keepAliveTimer_.start(setup_.timings.keepAliveMs);
    // Input queued by the view before the start goes out now.
    Flush();
}

// ---- Input (GUI thread) ----

void CCommunicationWnd::AddMouseEvent(const MouseEventRecord& record) {
    if (closeBegun_)
        return;
    bool wake;
    {
        std::lock_guard lock(inputLock_);
        mouse_.push_back(record);
        wake = !flushRequested_;
        flushRequested_ = true;
    }
    if (wake)
        inputWake_.Wake();
}

void CCommunicationWnd::AddKeyEvent(const KeyEventRecord& record) {
    if (closeBegun_)
        return;
    bool wake;
    {
        std::lock_guard lock(inputLock_);
        keys_.push_back(record);
        wake = !flushRequested_;
        flushRequested_ = true;
    }
    if (wake)
        inputWake_.Wake();
}

void CCommunicationWnd::SendCharacter(int code) {
    if (!closeBegun_)
        SendFromAnyThread(msg::TypedCharacter(code));
}

void CCommunicationWnd::ToggleInputMethod() {
    if (!closeBegun_)
        SendFromAnyThread(msg::InputLanguageToggle());
}

void CCommunicationWnd::RequestMonitor(int wParam, int lParam) {
    if (closeBegun_)
        return;
    QMetaObject::invokeMethod(
        this, [this, wParam, lParam] { MonitorRequest(wParam, lParam); }, Qt::QueuedConnection);
}

void CCommunicationWnd::PostText(std::u16string text) {
    QMetaObject::invokeMethod(
        this, [this, text = std::move(text)] { SendCommand(text); }, Qt::QueuedConnection);
}

void CCommunicationWnd::PostFrame(std::unique_ptr<CPacket> frame) {
    frameMailbox_->Post(std::move(frame));
}

void CCommunicationWnd::PostDisplayChange(QSize padScreen) {
    QMetaObject::invokeMethod(
        this, [this, padScreen] { DisplayChanged(padScreen); }, Qt::QueuedConnection);
}

void CCommunicationWnd::PostClose() {
    if (closeBegun_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this, [this] { Close(); }, Qt::QueuedConnection);
}

// ---- Control thread ----

// Builds the key packet, then the mouse packet, of everything the view queued, and sends them at
// once. A send never waits and nothing stays here: in direct mode the socket's writer owns what the
// connection did not take yet and writes it when the connection takes bytes again; in relay mode
// the session's hand-off owns the packet.
void CCommunicationWnd::Flush() {
    ORVANE_CHECK_THREAD(this);
    if (!started_ || ended_)
        return;
    std::vector<KeyEventRecord> keys;
    std::vector<MouseEventRecord> mouse;
    {
        std::lock_guard lock(inputLock_);
        flushRequested_ = false;
        keys.swap(keys_);
        mouse.swap(mouse_);
    }
    if (closing_)
        return;
    if (!keys.empty()) {
        ++inputPacketsSent_;
        SendPacket(std::make_unique<CPacket>(std::move(keys)));
    }
    if (!mouse.empty()) {
        ++inputPacketsSent_;
        SendPacket(std::make_unique<CPacket>(std::move(mouse)));
    }
}

void CCommunicationWnd::SendPacket(std::unique_ptr<CPacket> packet) {
    if (mode_ == 1) {
        // Never waits: what the connection does not take now stays queued in the socket, in order,
        // behind what was sent before (a full queue drops the packet; the deadline then ends a
        // connection whose peer stopped reading).
        if (socket_.IsOpen())
            socket_.Send(*packet);
    } else if (setup_.relaySend) {
        setup_.relaySend(std::move(packet));
    }
}

void CCommunicationWnd::SendCommand(std::u16string text) {
    ORVANE_CHECK_THREAD(this);
    if (ended_)
        return;
    SendPacket(std::make_unique<CPacket>(std::move(text)));
}

void CCommunicationWnd::SendFromAnyThread(std::u16string text) {
    if (mode_ != 1) {
        // The session's hand-off takes packets from any thread, in the order they come.
        if (setup_.relaySend)
            setup_.relaySend(std::make_unique<CPacket>(std::move(text)));
        return;
    }
    if (QThread::currentThread() == thread()) {
        SendCommand(std::move(text));
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, text = std::move(text)] { SendCommand(text); }, Qt::QueuedConnection);
}

void CCommunicationWnd::Report(std::function<void()> call) {
    if (setup_.events == nullptr || setup_.eventsContext == nullptr)
        return;
    QMetaObject::invokeMethod(setup_.eventsContext, std::move(call), Qt::QueuedConnection);
}

void CCommunicationWnd::OnSocketData(CTCPSocket& socket) {
    auto packet = std::make_unique<CPacket>();
    if (!socket.Transfer(*packet, TransferDirection::kReceive))
        return;
    Received(std::move(packet));
}

void CCommunicationWnd::Received(std::unique_ptr<CPacket> packet) {
    ORVANE_CHECK_THREAD(this);
    if (closing_ || ended_)
        return;  // the shutdown follows the close wait
    const bool frame = packet->kind == PacketKind::kCompressedFrame;
    // Only frames and status texts are read by the receive thread. A status text is a few dozen
    // characters; a longer one (up to a packet's 16 MiB) would let the queue hold gigabytes.
    if (!frame && (packet->kind != PacketKind::kText || packet->text.size() > kMaxStatusText ||
                   packet->digest.size() > kMaxStatusText)) {
        DebugLog("remote control: packet of kind %d (%zu characters) dropped", static_cast<int>(packet->kind),
                 packet->text.size());
        return;
    }
    {
        std::lock_guard lock(receiveLock_);
        if (frame ? queuedFrames_ >= kMaxQueuedFrames
                  : receiveQueue_.size() - queuedFrames_ >= kMaxQueuedTexts) {
            if (frame)
                ++framesOverflowed_;
            DebugLog("remote control: receive queue full, packet of kind %d dropped",
                     static_cast<int>(packet->kind));
            return;
        }
        queuedFrames_ += frame ? 1 : 0;
        receiveQueue_.push_back(std::move(packet));
    }
    receiveWake_.notify_one();
}

void CCommunicationWnd::OnSocketClosed(CTCPSocket&) {
    ORVANE_CHECK_THREAD(this);
    if (ended_)
        return;
    DebugLog("remote control: connection to the podium PC lost");
    rh_.mode = 0;
    Report([events = setup_.events] { events->ConnectionLost(); });
}

void CCommunicationWnd::MonitorRequest(int wParam, int lParam) {
    const auto target = MonitorRequestTarget(wParam, lParam, rh_.selectedMonitor, rh_.monitorCount);
    if (target)
        SendCommand(msg::SelectMonitor(*target));
}

void CCommunicationWnd::DisplayChanged(QSize pad) {
    ORVANE_CHECK_THREAD(this);
    SendCommand(msg::PadScreenSize(pad.width(), pad.height()));
    lastFrame_ = 0;
    if (msg::VersionAtLeast(rh_.TeacherVersion(), kMonitorVersion))
        return;
    // The receive thread writes the record's geometry (it reads the podium PC's reports of it).
    {
        std::lock_guard lock(receiveLock_);
        padScreen_ = pad;
    }
    receiveWake_.notify_one();
}

void CCommunicationWnd::Close() {
    ORVANE_CHECK_THREAD(this);
    if (ended_)
        return;
    // Input the view queued before the close (the release of keys still held) goes out first.
    Flush();
    SendCommand(msg::RemoteControlEnd());
    // The podium PC's last packets are still taken in (and frames acknowledged) for the close wait;
    // without a connection there is nothing to wait for.
    const int wait = mode_ == 1 && !socket_.IsOpen() ? 0 : setup_.timings.closeWaitMs;
    QTimer::singleShot(wait, this, [this] {
        closing_ = true;
        Shutdown();
    });
}

void CCommunicationWnd::Shutdown() {
    ORVANE_CHECK_THREAD(this);
    if (ended_)
        return;
    ended_ = true;
    {
        std::lock_guard lock(receiveLock_);
        running_ = false;
        receiveQueue_.clear();
        queuedFrames_ = 0;
    }
    receiveWake_.notify_all();
    if (receiveThread_.joinable())
        receiveThread_.join();
    keepAliveTimer_.stop();
    inputWake_.Stop();
    if (mode_ == 1 && socket_.IsOpen()) {
        std::vector<std::uint8_t> pending;
        const int descriptor = socket_.Detach(&pending);
        CommunicationEvents* events = setup_.events;
        if (events != nullptr && setup_.eventsContext != nullptr) {
            auto giveBack = [events, descriptor, pending = std::move(pending)]() mutable {
                events->TakeSocketBack(descriptor, std::move(pending));
            };
            if (setup_.eventsContext->thread() == QThread::currentThread())
                giveBack();
            else
                QMetaObject::invokeMethod(setup_.eventsContext, std::move(giveBack),
                                          Qt::BlockingQueuedConnection);
        } else {
            ::close(descriptor);
        }
    }
    if (onEnded_)
        onEnded_();
}

// ---- Receive thread ----

void CCommunicationWnd::ReceiveLoop() {
    while (true) {
        std::unique_ptr<CPacket> packet;
        std::optional<QSize> padScreen;
        {
            std::unique_lock lock(receiveLock_);
            receiveWake_.wait(lock, [&] { return !running_ || !receiveQueue_.empty() || padScreen_; });
            if (!running_)
                return;
            padScreen = std::exchange(padScreen_, std::nullopt);
            if (!receiveQueue_.empty()) {
                packet = std::move(receiveQueue_.front());
                receiveQueue_.pop_front();
                if (packet->kind == PacketKind::kCompressedFrame)
                    --queuedFrames_;
            }
        }
        if (padScreen)
            FollowPadScreen(*padScreen);
        if (!packet)
            continue;
        if (packet->kind == PacketKind::kText)
            HandleText(packet->text);
        else if (packet->kind == PacketKind::kCompressedFrame)
            HandleFrame(*packet);
    }
}

// Older teacher programs cut their screen by the pad's tile rule at the pad's size.
void CCommunicationWnd::FollowPadScreen(QSize pad) {
    rh_.SetTileSize(TileSideFor(pad.width()), TileSideFor(pad.height()));
    if (rh_.FrameSize() != pad && rh_.SetFrameSize(pad.width(), pad.height()))
        setup_.sink->FollowFrameSize();
}

void CCommunicationWnd::HandleFrame(const CPacket& frame) {
    lastFrame_ = frame.tagValue;
    if (setup_.sink->Apply(frame) == CFrameSink::Result::kDropped) {
        ++framesRejected_;
        return;
    }
    if (view_ != nullptr)
        view_->FrameChanged();
    rh_.SetLastHeard(std::chrono::system_clock::now());
    ++framesApplied_;
    SendFromAnyThread(msg::FrameAck(frame.tagValue));
}

void CCommunicationWnd::HandleText(const std::u16string& text) {
    status_.Handle(msg::Recognize(text));  // "[RH00005]" and everything else: nothing
}

void CCommunicationWnd::Heard() {
    rh_.SetLastHeard(std::chrono::system_clock::now());
}

void CCommunicationWnd::DesktopSizeReported(bool taken) {
    if (taken)
        lastFrame_ = 0;
    if (view_ != nullptr)
        view_->DesktopSizeReported();
}

void CCommunicationWnd::SwitchReported(int id, bool on) {
    Report([events = setup_.events, id, on] { events->SwitchReported(kRemoteMagic, id, on); });
}

void CCommunicationWnd::MonitorLayoutReported(int selected, bool buttonShown) {
    Report(
        [events = setup_.events, buttonShown] { events->MonitorButtonReported(kRemoteMagic, buttonShown); });
    if (view_ != nullptr)
        view_->MonitorSelected(selected);
}

void CCommunicationWnd::FrameSizeChanged() {
    setup_.sink->FollowFrameSize();
}

void CCommunicationWnd::KeyboardRequested() {
    Report([events = setup_.events] { events->KeyboardRequested(); });
}

}  // namespace orvane
