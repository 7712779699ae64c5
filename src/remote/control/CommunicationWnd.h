// CCommunicationWnd: remote control's communication object. It lives on the control thread for the
// whole of one remote-control run and carries everything between the pad and the podium PC while
// the view is up: the view's input events (queued here, flushed into key and mouse packets and sent
// at once, key packet first), the status texts, the keep-alive, and the podium PC's frames and
// status messages, which a receive thread of its own applies to the frame sink and the remote-host
// record.
//
// Transport: in direct mode (1) it owns the connection to the podium PC, taken over from the
// session at Start and given back exactly once when it shuts down (with the bytes of a packet
// that had only partly arrived, both ways). In relay mode (3) every send goes to the session's
// packet hand-off, and frames come from the session (HandOverFrame) through PostFrame.
//
// Threads:
// - control thread: construction, Start, the socket, the keep-alive timer (10 s), the flush (woken
//   by the view's first queued event), every send in direct mode, the close and the shutdown,
//   destruction;
// - receive thread (a plain thread started by Start): takes packets from the receive queue; texts
//   by their tag, frames through CFrameSink::Apply, each applied frame acknowledged with
//   "[RC00006]%d" (dropped frames are not);
// - GUI thread: RemoteInput (the view), PostText, PostFrame, PostDisplayChange, PostClose. These
//   only append under a lock or queue a call to the control thread; none waits for a send.
// The status reports go to the GUI thread as queued calls of CommunicationEvents on its context
// object; the socket goes back with a blocking call there, so the GUI thread must keep its event
// loop running until the object has ended (CRemoteControl::Stop does).
//
// Trust: everything received comes from the network. Packet lengths are capped by the socket, frame
// sizes by CRHInfo and CFrameSink; the receive queue holds at most kMaxQueuedFrames frames and
// kMaxQueuedTexts other packets, and drops what arrives beyond them (a dropped frame is not
// acknowledged, which is how the podium PC learns to slow down).
#pragma once

#include <QObject>
#include <QSize>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/WakeSignal.h"
#include "protocol/InputEvents.h"
#include "protocol/Packet.h"
#include "protocol/PacketMailbox.h"
#include "protocol/RHInfo.h"
#include "protocol/RemoteHostStatus.h"
#include "protocol/TCPSocket.h"
#include "remote/RemoteSeams.h"

namespace orvane {

class CFrameSink;

// Every period of remote control; tests shorten them (milliseconds).
struct RemoteControlTimings {
    int keepAliveMs = 10000;  // "[RC00003]"
    int closeWaitMs = 500;    // after "[RC00005]", before the shutdown
    int startLimitMs = 3000;  // the starter's wait for the control thread
    int packetDeadlineMs = CTCPSocket::kDefaultPacketDeadlineMs;
};

// What the communication object reports. Every call arrives on the thread of the context object
// given with it (the GUI thread), queued, except TakeSocketBack, which the control thread waits for.
class CommunicationEvents {
  public:
    // "[RH00003]" (id 1006) and "[RH00004]" (id 1008); wParam is checked by the receiver.
    virtual void SwitchReported(int wParam, int id, bool on) = 0;
    // "[RH00009]": the monitor button shown or hidden.
    virtual void MonitorButtonReported(int wParam, bool shown) = 0;
    // "[RC00007]": the podium PC asks for the on-screen keyboard.
    virtual void KeyboardRequested() = 0;
    // Direct mode, at shutdown: the connection and the start of a packet read from it.
    virtual void TakeSocketBack(int descriptor, std::vector<std::uint8_t> pending) = 0;
    // Direct mode: the podium PC closed the connection (or it broke).
    virtual void ConnectionLost() = 0;

  protected:
    ~CommunicationEvents() = default;
};

struct CommunicationSetup {
    CRHInfo* rh = nullptr;
    int mode = 0;  // 1 direct, 3 relay
    CFrameSink* sink = nullptr;
    // Relay mode: the session's packet hand-off (callable from any thread).
    std::function<void(std::unique_ptr<CPacket>)> relaySend;
    CommunicationEvents* events = nullptr;
    QObject* eventsContext = nullptr;
    RemoteControlTimings timings;
};

class CCommunicationWnd : public QObject,
                          public RemoteInput,
                          private SocketEvents,
                          private RemoteHostStatus::Subscriber {
  public:
    static constexpr std::size_t kMaxQueuedFrames = 4;
    static constexpr std::size_t kMaxQueuedTexts = 256;
    // Longest status text taken (in UTF-16 units); longer texts and packets of other kinds are dropped.
    static constexpr std::size_t kMaxStatusText = 4096;

    // Control thread.
    explicit CCommunicationWnd(CommunicationSetup setup);
    ~CCommunicationWnd() override;
    CCommunicationWnd(const CCommunicationWnd&) = delete;
    CCommunicationWnd& operator=(const CCommunicationWnd&) = delete;

    // Control thread, before Start: the view told of frames and reports (null: none). Called on
    // `ended` (control thread) once the shutdown is complete.
    void SetView(RemoteViewEvents* view) { view_ = view; }
    void SetOnEnded(std::function<void()> ended) { onEnded_ = std::move(ended); }
    // Control thread: takes the connection over (direct mode; -1 otherwise), starts the receive
    // thread and the timers and sends "[RC00004]".
    void Start(int descriptor, std::vector<std::uint8_t> pending);

    // RemoteInput: GUI thread.
    void AddMouseEvent(const MouseEventRecord& record) override;
    void AddKeyEvent(const KeyEventRecord& record) override;
    void SendCharacter(int code) override;
    void ToggleInputMethod() override;
    void RequestMonitor(int wParam, int lParam) override;

    // Any thread: a text for the podium PC, sent on the control thread (the switches during
    // remote control).
    void PostText(std::u16string text);
    // Any thread (relay mode): a frame read by the session, for the receive queue.
    void PostFrame(std::unique_ptr<CPacket> frame);
    // Any thread: the pad's primary screen has a new size.
    void PostDisplayChange(QSize padScreen);
    // Any thread: begin the close ("[RC00005]", the close wait, the shutdown). Only the first call
    // counts; input arriving afterwards is dropped.
    void PostClose();

    // Any thread: figures for tests and diagnostics.
    long framesApplied() const { return framesApplied_; }
    long framesRejected() const { return framesRejected_; }
    long framesOverflowed() const { return framesOverflowed_; }
    long inputPacketsSent() const { return inputPacketsSent_; }
    int lastFrameNumber() const { return lastFrame_; }

  private:
    // SocketEvents (control thread, direct mode)
    void OnSocketConnected(CTCPSocket&, int) override {}
    void OnSocketData(CTCPSocket& socket) override;
    void OnSocketClosed(CTCPSocket& socket) override;

    // Control thread
    void Received(std::unique_ptr<CPacket> packet);
    void Flush();
    void SendCommand(std::u16string text);
    void SendPacket(std::unique_ptr<CPacket> packet);
    void Close();
    void Shutdown();
    void DisplayChanged(QSize padScreen);
    void MonitorRequest(int wParam, int lParam);

    // Any thread: SendCommand on the control thread (at once when already there, or in relay mode).
    void SendFromAnyThread(std::u16string text);
    // Runs `call` on the GUI side, queued.
    void Report(std::function<void()> call);

    // RemoteHostStatus::Subscriber (receive thread): the status texts' effects beyond the record.
    void Heard() override;
    void DesktopSizeReported(bool taken) override;
    void SwitchReported(int id, bool on) override;
    void MonitorLayoutReported(int selected, bool buttonShown) override;
    void FrameSizeChanged() override;
    void KeyboardRequested() override;

    // Receive thread
    void ReceiveLoop();
    void HandleText(const std::u16string& text);
    void HandleFrame(const CPacket& frame);
    void FollowPadScreen(QSize pad);

    CommunicationSetup setup_;
    CRHInfo& rh_;
    const int mode_;
    RemoteHostStatus status_;  // fed by the receive thread
    RemoteViewEvents* view_ = nullptr;
    std::function<void()> onEnded_;

    // Control thread
    CTCPSocket socket_;
    QTimer keepAliveTimer_;
    std::unique_ptr<PacketMailbox> frameMailbox_;
    WakeSignal inputWake_;  // "input is waiting to be flushed"
    bool started_ = false;
    bool closing_ = false;  // the close wait is over: received packets are dropped
    bool ended_ = false;

    std::atomic<bool> closeBegun_{false};

    // Input lock: the view's events until the next flush.
    std::mutex inputLock_;
    std::vector<KeyEventRecord> keys_;
    std::vector<MouseEventRecord> mouse_;
    bool flushRequested_ = false;

    // Receive lock: the receive queue and the receive thread's running flag.
    std::mutex receiveLock_;
    std::condition_variable receiveWake_;
    std::deque<std::unique_ptr<CPacket>> receiveQueue_;
    std::size_t queuedFrames_ = 0;
    bool running_ = false;
    std::optional<QSize> padScreen_;  // the pad's new screen, for an old teacher program's tiles
    std::thread receiveThread_;

    std::atomic<int> lastFrame_{0};
    std::atomic<long> framesApplied_{0};
    std::atomic<long> framesRejected_{0};
    std::atomic<long> framesOverflowed_{0};
    std::atomic<long> inputPacketsSent_{0};
};

}  // namespace orvane
