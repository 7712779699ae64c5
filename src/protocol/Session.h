// CSession: the pad remote's session with the podium PC's teacher program, from the first login
// connection to the end of the program. It logs in at the login server, connects to the podium PC
// directly (once falling back to the relay server when that does not come up), answers the
// connection password request, keeps the connection alive, dispatches the podium PC's messages and
// ends the program on every failure, with the loading texts and messages the user sees.
//
// Ownership: owned by the main window (the SessionHost), which starts it after the login dialog and
// destroys it when its loop has ended. The session owns its three sockets, its timers and the
// remote-host record. Everything received on its sockets comes from the network and is untrusted.
//
// Thread: the main thread, except PostPacket (any thread). Its sockets never block that thread on
// a read: packets are assembled as bytes arrive (CTCPSocket). In relay mode every screen frame
// arrives here, in its envelope, on the relay socket: it is read in budgeted pieces into the
// socket's kept buffer, unwrapped once and moved to HandOverFrame, so the window never waits for a
// frame and pays three copies of it (the read, the envelope's inner packet, the frame's data): about
// 0.2 ms for 1 MiB, 9 ms for the largest (16 MiB), measured by bench_protocol_codec.
// A peer that stalls mid-packet loses the connection at the packet deadline, never the thread.
//
// How the window drives it: make the session as a member (after the login dialog's OK, or at
// construction) with the window as its host; Start() it with the dialog's teacher ID and login
// server; call OnDisplayChanged() from the display-change handler after the relayout (then restart
// screen up and send the screen settings); hand the direct socket to remote control with
// DetachDirectSocket() and take it back with AttachDirectSocket(). The window stays hidden until the
// session calls SetShown(true). When the session calls EndProgram() (or the window closes), end the
// window's loop; destroy the session after the loop has returned and the other threads have ended.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "protocol/MessageCatalogue.h"
#include "protocol/Packet.h"
#include "protocol/PacketMailbox.h"
#include "protocol/RHInfo.h"
#include "protocol/RemoteHostStatus.h"
#include "protocol/ScreenUpFlow.h"
#include "protocol/SessionHost.h"
#include "protocol/TCPSocket.h"

namespace orvane {

// Every period and wait of the session, and its clock. The defaults are the product's; tests
// shorten them (all in milliseconds).
struct SessionTimings {
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    int loginWaitMs = 3000;     // loading text up before the first login or relay connect
    int podiumWaitMs = 2000;    // loading text up before the podium PC connect
    int loginTimeoutMs = 3000;  // no greeting from the login server
    // Greeted, but no podium PC address that leads on (ends like the login time-out), or no relay
    // session numbers (ends like an unreachable podium PC).
    int loginAnswerTimeoutMs = 30000;
    int connectTimeoutMs = 3000;                    // no acceptance from the podium PC, or no relay greeting
    int keepAliveMs = 10000;                        // keep-alive and silence check
    int passwordTimeoutMs = 30000;                  // no answer to the password prompt
    int promptDelayMs = 1;                          // the password prompt and the showing after it
    std::chrono::milliseconds silenceLimit{40000};  // nothing heard from the podium PC
    int packetDeadlineMs = CTCPSocket::kDefaultPacketDeadlineMs;  // one packet read or written
    Clock clock;  // wall clock of "last heard"; null = the system clock
};

class CSession : public QObject, private SocketEvents, private RemoteHostStatus::Subscriber {
  public:
    enum Mode { kModeNone = -1, kModeDirect = 1, kModeRelay = 3 };
    enum Method { kMethodDirect = 0, kMethodStoreOnly = 1, kMethodRelay = 2 };

    explicit CSession(SessionHost& host, SessionTimings timings = {}, QObject* parent = nullptr);
    ~CSession() override;

    // Starts the login-server connection for the login dialog's result (connection method 0).
    void Start(const LoginTarget& login);

    // Ends the session: closes the connection of the current mode, shows string 229 and ends the
    // program. `reason` is for the developer only ("forced", "pswd_timeout", "disconnect",
    // "CloseConn", "CloseConn_FR").
    void Disconnect(std::u16string_view reason);

    // Sends over the session's transport: in mode 1 on the direct socket, in mode 3 wrapped on the
    // relay socket; in any other mode, or with that socket closed, the packet is dropped. Never
    // waits: the packet goes to the socket's writer (see CTCPSocket::Send), and a peer that stops
    // reading ends the session at the packet deadline like any lost connection.
    bool SendOverTransport(CPacket packet, int mode);
    bool SendText(std::u16string text) { return SendOverTransport(CPacket(std::move(text)), mode_); }
    // The packet hand-off from other threads: sent on the main thread in the mode current then. The
    // other threads stop posting before the session is destroyed.
    void PostPacket(std::unique_ptr<CPacket> packet);

    // The session part of a display change: the pad's new screen size to the podium PC. The window
    // restarts screen up and sends the screen settings itself.
    void OnDisplayChanged();

    // Remote control in direct mode takes the direct connection to the control thread and gives it
    // back when it ends. `pending`: the start of a packet read but not yet whole (see CTCPSocket).
    int DetachDirectSocket(std::vector<std::uint8_t>* pending = nullptr);
    bool AttachDirectSocket(int descriptor, const std::vector<std::uint8_t>& pending = {});

    int mode() const { return mode_; }
    bool DirectSocketOpen() const { return direct_.IsOpen(); }
    bool ended() const { return ended_; }
    CRHInfo& rhInfo() { return rh_; }
    const CRHInfo& rhInfo() const { return rh_; }
    const LoginTarget& login() const { return login_; }

    // Screen-up flow control: fed the podium PC's "[RH00002]" acknowledgements here; the screen-up
    // sender admits its frames through it. Same thread as the session.
    ScreenUpFlow& screenUpFlow() { return screenUpFlow_; }

  private:
    enum class Source { kDirect = kModeDirect, kRelay = kModeRelay };

    // SocketEvents
    void OnSocketConnected(CTCPSocket& socket, int error) override;
    void OnSocketData(CTCPSocket& socket) override;
    void OnSocketClosed(CTCPSocket& socket) override;

    // Connecting
    void ConnectLoginServer();
    void ConnectPodiumPc(std::function<void()> then);
    void ConnectRelay();
    void FirstAttempt(std::function<void()> connect);
    bool Open(CTCPSocket& socket, const std::u16string& host, const std::u16string& port);
    void After(int ms, std::function<void()> step);

    // Login phase
    void LoginPhase(CPacket& packet);
    void OnLoginGreeting(std::u16string_view args);
    void OnPodiumAddress(std::u16string_view args);
    void OnRelayAddress(std::u16string_view args);
    void OnRelayGreeting(std::u16string_view args);
    void OnRelaySession(std::u16string_view args);
    void OnRelayRefusal(std::u16string_view args);
    void InvalidAnswer();
    // The login connection broke (closed, stalled past the packet deadline, or sent bytes that are
    // not a packet) while the login phase still waited on it.
    void OnLoginConnectionLost();

    // Main dispatch
    void Dispatch(Source source, CPacket& packet);
    void OnAcceptance(Source source);
    // RemoteHostStatus::Subscriber (main thread): the session's answers to the status texts.
    void DesktopSizeReported(bool taken) override;
    void SwitchReported(int id, bool on) override;
    void MonitorLayoutReported(int selected, bool buttonShown) override;
    void OnPasswordState(Source source, std::u16string_view args);
    void OnTeacherEnd(std::u16string_view args);

    // Timers
    void OnKeepAlive();
    void OnConnectTimeout();
    void OnLoginTimeout();
    void OnPasswordPrompt();
    void OnShowAfterPassword();

    // Every way the session ends: Halt, loading box hidden, `text` shown (when not empty), then the
    // program ends.
    void End(const QString& text);
    // Nothing of the session runs any more: timers stopped, sockets closed.
    void Halt();
    // The main-visible flag and the window with it.
    void Show(bool shown);
    std::chrono::system_clock::time_point Now() const;
    void Heard() override { rh_.SetLastHeard(Now()); }
    bool RelayKnown() const;
    QString PodiumUnreachableText() const;

    SessionHost& host_;
    SessionTimings timings_;
    CRHInfo rh_;
    RemoteHostStatus status_{rh_, RemoteHostStatus::Rule::kSession, *this};

    CTCPSocket direct_;
    CTCPSocket loginSocket_;
    CTCPSocket relay_;

    int mode_ = kModeNone;
    bool loggedIn_ = false;
    int method_ = kMethodDirect;
    bool firstAttempt_ = false;
    // The login phase waits on the login connection: from its connect until the podium PC's
    // address has sent the session on to the podium PC or the relay.
    bool awaitingLogin_ = false;
    // The relay greeted; its session numbers are due.
    bool awaitingRelaySession_ = false;
    bool wrongPassword_ = false;
    bool promptOpen_ = false;
    bool mainVisible_ = false;
    bool ended_ = false;

    LoginTarget login_;
    std::u16string localAddress_;
    std::u16string localPort_;
    int clientFlag_ = 1;
    std::u16string reserved1_ = u"Reserved";
    std::u16string reserved2_ = u"Reserved";
    msg::PodiumAddress podium_;
    std::u16string relayHost_;
    std::u16string relayPort_;
    std::u16string relayVersion_;
    int relayFirst_ = -1;
    int relaySecond_ = -1;

    QTimer keepAliveTimer_;
    QTimer connectTimeoutTimer_;
    QTimer loginTimeoutTimer_;
    QTimer promptTimer_;
    QTimer showTimer_;
    QTimer passwordTimer_;
    QTimer loginAnswerTimer_;  // greeting to the podium PC's address

    ScreenUpFlow screenUpFlow_;
    PacketMailbox mailbox_;
};

}  // namespace orvane
