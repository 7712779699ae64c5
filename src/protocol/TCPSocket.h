// CTCPSocket: one TCP connection of the session (login server, relay server or podium PC) on a
// plain non-blocking IPv4 socket watched by Qt socket notifiers. Connect completion, whole packets
// and closure by the peer are reported to one notify target, on the thread the socket lives on.
//
// Receiving never blocks: bytes are read as the system has them and assembled into packets
// (PacketAssembler); the target hears OnSocketData only when a whole packet is in, and its
// Transfer(kReceive) then takes that packet at once. Each wake-up reads at most kReadBudget bytes
// before it returns to the event loop, so a flood or a 16 MiB frame (relay mode included: the
// session reads relay envelopes on the main thread this way) never keeps the window from painting.
//
// Deadline: each packet must be whole within the packet deadline (10 s unless set) of its first
// byte; a timer, not a wait, watches it, so a peer that sends half a packet and stalls costs the
// connection, never the thread.
//
// Sending: Send() never waits. The packet is serialised and handed to the socket's writer (a bounded
// SendQueue, the wire's order kept); what the system takes at once goes out at once, the rest when
// the socket is writable again. The writer has the same deadline: a packet not wholly written within
// it of the last packet that went out (a peer that stops reading) costs the connection, reported as
// a closure. Transfer(kSend) is the blocking form for threads that may wait (the control thread): it
// writes what is queued and its own packet before it returns, bounded by the deadline. An expired
// deadline, a bad packet and a socket error all close the socket, and the closure is then reported
// like a close by the peer (queued when it happens inside a send or transfer).
//
// TCP keep-alive is on (first probe after 10 s idle, then every 5 s, 3 probes), so a peer that
// vanished without a word is noticed by the system even when the session is silent.
//
// Thread: the thread that created the socket (the main thread for the session's sockets; the
// control thread owns the direct connection during remote control, through Detach and Attach).
#pragma once

#include <QObject>
#include <QTimer>
#include <string>
#include <vector>

#include "protocol/Packet.h"
#include "protocol/PacketAssembler.h"
#include "protocol/SendQueue.h"

class QSocketNotifier;

namespace orvane {

class CTCPSocket;

// The notify target of a socket (the session). Called synchronously on the socket's thread.
class SocketEvents {
  public:
    // error 0: connected. Otherwise the connect failed with that errno value and the socket is closed.
    virtual void OnSocketConnected(CTCPSocket& socket, int error) = 0;
    // A whole packet is in; the handler takes it with Transfer(kReceive). A packet not taken before
    // the handler returns is dropped.
    virtual void OnSocketData(CTCPSocket& socket) = 0;
    // The peer closed the connection, or a transfer failed; the socket is already closed.
    virtual void OnSocketClosed(CTCPSocket& socket) = 0;

  protected:
    ~SocketEvents() = default;
};

class CTCPSocket : public QObject {
  public:
    // Why the last reported closure happened.
    enum class CloseReason { kNone, kPeerClosed, kError, kDeadline, kBadPacket };

    static constexpr int kDefaultPacketDeadlineMs = 10000;
    // Most bytes read in one wake-up before the event loop gets its turn again.
    static constexpr std::size_t kReadBudget = 1u << 20;

    explicit CTCPSocket(QObject* parent = nullptr);
    ~CTCPSocket() override;
    CTCPSocket(const CTCPSocket&) = delete;
    CTCPSocket& operator=(const CTCPSocket&) = delete;

    // Null: events are not reported.
    void SetNotify(SocketEvents* notify) { notify_ = notify; }
    void SetPacketDeadline(int milliseconds) { deadlineMs_ = milliseconds; }
    int PacketDeadline() const { return deadlineMs_; }

    // A fresh stream socket with SO_REUSEADDR and keep-alive, bound to port 0 on any address.
    // False (LastError() says why, the socket stays closed) when the system refuses.
    bool CreateSocket();
    // Starts an asynchronous connect on a created socket; the outcome arrives as OnSocketConnected.
    // `host`: dotted IPv4 or a host name (resolved here, blocking, as the peers' addresses come from
    // the login server). `port`: decimal text. False, with nothing reported later, when the address
    // cannot be used; every failure of the connect itself is reported.
    bool Connect(const std::u16string& host, const std::u16string& port);

    // Takes over a connected socket descriptor (the direct connection coming back from remote
    // control) with all events; closes what this object held before. False for a negative handle.
    // `pending`: bytes already read from it by its previous owner (the start of a packet), taken
    // as if they had just arrived.
    bool Attach(int descriptor, const std::vector<std::uint8_t>& pending = {});
    // Gives the descriptor away (it stays open and connected); this object is closed afterwards.
    // Packets still queued by Send() are written first, waiting at most the packet deadline (the
    // next owner's packets must follow them on the wire); when they cannot be, the connection is
    // closed and its closure reported, and the result is -1. -1 when closed. The bytes of a packet still
    // being assembled go to `pending` when given (the next owner must read them first); without it they are
    // dropped, and the next owner's stream starts mid-packet.
    int Detach(std::vector<std::uint8_t>* pending = nullptr);

    // Shuts the connection down both ways and closes it. Queued packets are written first, waiting for
    // the socket at most kCloseDrainMs (so the last words, such as a feature's "stop", still reach a
    // peer that reads); what is left then is dropped. Reports nothing.
    void Close();
    static constexpr int kCloseDrainMs = 1000;
    bool IsOpen() const { return fd_ >= 0; }
    int LastError() const { return lastError_; }
    // The cause of the closure reported last (kNone before any).
    CloseReason LastCloseReason() const { return closeReason_; }
    // Port of the socket's local name, 0 when closed.
    int LocalPort() const;
    // Dotted address of the socket's local name, empty when closed or not yet connected.
    std::string LocalAddress() const;

    // kSend: the whole packet written within the packet deadline; false when it did not go out (the
    // socket is then closed and its closure reported; a packet above the length cap is refused
    // with the socket left open). kReceive: takes the packet that OnSocketData announced, without
    // waiting; false and an empty packet (kind 0) when there is none.
    bool Transfer(CPacket& packet, TransferDirection direction);
    // Hands the packet to the writer without waiting. True when it is on the wire or queued behind
    // the packets before it; false when it cannot go: socket closed or still connecting, a packet
    // above the length cap, or the writer's queue full (the peer has not read for a while; the packet
    // is dropped, the connection stays until the deadline). A packet of an invalid kind closes the
    // socket (reported, queued).
    bool Send(const CPacket& packet);
    // Bytes handed to Send() that are not on the wire yet.
    std::size_t QueuedBytes() const { return sendQueue_.Bytes(); }
    // A packet has started to arrive and is not whole yet (its deadline runs).
    bool ReceivingPacket() const { return assembler_.Partial(); }

  private:
    class Stream;

    void Watch(int descriptor);
    void Unwatch();
    void OnReadable();
    void OnWritable();
    void OnDeadline();
    void OnSendDeadline();
    // The outcome of writing queued packets.
    enum class Flush { kDone, kBlocked, kFailed };
    // Writes what the system takes now; keeps the write watch and the writer's deadline in step.
    Flush FlushQueued();
    // Writes everything queued, waiting for the socket up to `deadlineMs`.
    Flush DrainQueued(int deadlineMs);
    // Serialises `packet` into the writer's queue; false when it cannot be queued.
    bool Enqueue(const CPacket& packet);
    // Feeds bytes into the assembler and reports what completes; false when the socket was closed,
    // replaced or given away meanwhile.
    bool Consume(std::size_t count, unsigned generation);
    // Drops a packet in progress, its deadline and an untaken packet.
    void ForgetReceive();
    // Closes after a failed transfer or a peer's close and reports the closure (queued or now).
    void CloseAndReport(bool queued, CloseReason reason);
    // Close() with its wait for the queue: `drainMs` 0 writes only what the system takes at once.
    void CloseSocket(int drainMs);
    void AssertThread() const;

    int fd_ = -1;
    bool connecting_ = false;
    int lastError_ = 0;
    CloseReason closeReason_ = CloseReason::kNone;
    int deadlineMs_ = kDefaultPacketDeadlineMs;
    // Bumped whenever the descriptor changes or is closed on purpose, so a closure report queued
    // for an earlier connection is dropped.
    unsigned generation_ = 0;
    SocketEvents* notify_ = nullptr;
    QSocketNotifier* readNotifier_;
    QSocketNotifier* writeNotifier_;
    PacketAssembler assembler_;
    QTimer deadline_;      // runs while a packet is partly in
    QTimer sendDeadline_;  // runs while queued packets wait for the peer to read
    CPacket ready_;        // the packet announced by OnSocketData until Transfer takes it
    bool haveReady_ = false;
    SendQueue sendQueue_;
};

}  // namespace orvane
