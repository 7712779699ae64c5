// CTCPSocket over real loopback TCP against a Qt server in the same thread: connect outcomes,
// whole packets in both directions, closure by the peer, the packet deadline on a stalled reader
// and writer, bad bytes, and the hand-over of a connection between socket objects.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>

#include <atomic>

#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "EventLoopWait.h"
#include "protocol/SendQueue.h"
#include "protocol/TCPSocket.h"
#include "support/Eventually.h"
#include "util/Text.h"

namespace orvane {
namespace {

using testing::DrainPostedEvents;
using testing::RunEventsUntil;

struct Recorder : SocketEvents {
    std::vector<std::string> events;
    std::vector<std::u16string> texts;
    // Reads one packet per data report, as the session does.
    bool readOnData = true;
    bool lastTransferOk = true;
    PacketKind lastKind = PacketKind::kEmpty;

    void OnSocketConnected(CTCPSocket&, int error) override {
        events.push_back("connected:" + std::to_string(error));
    }
    void OnSocketData(CTCPSocket& socket) override {
        events.push_back("data");
        if (!readOnData)
            return;
        CPacket packet;
        lastTransferOk = socket.Transfer(packet, TransferDirection::kReceive);
        lastKind = packet.kind;
        if (packet.kind == PacketKind::kText)
            texts.push_back(packet.text);
    }
    void OnSocketClosed(CTCPSocket&) override { events.push_back("closed"); }
    long Count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
};

QByteArray Wire(const CPacket& packet) {
    const std::vector<std::uint8_t> bytes = packet.Serialize(0x5A);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

int GetIntOption(int fd, int level, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    ::getsockopt(fd, level, name, &value, &length);
    return value;
}

class SocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.listen(QHostAddress::LocalHost));
        socket_.SetNotify(&recorder_);
    }

    // Connects `socket_` to the server and takes the server's end of the connection.
    void ConnectPair() {
        ASSERT_TRUE(socket_.CreateSocket());
        ASSERT_TRUE(socket_.Connect(u"127.0.0.1", W(std::to_string(server_.serverPort()))));
        ASSERT_TRUE(RunEventsUntil(
            [&] { return recorder_.Count("connected:0") == 1 && server_.hasPendingConnections(); }));
        peer_ = server_.nextPendingConnection();
        QObject::connect(peer_, &QTcpSocket::disconnected, [this] { peerDisconnected_ = true; });
    }

    Recorder recorder_;
    CTCPSocket socket_;
    QTcpServer server_;
    QTcpSocket* peer_ = nullptr;
    bool peerDisconnected_ = false;
};

TEST_F(SocketTest, CarriesWholePacketsBothWaysWithKeepAliveOn) {
    ConnectPair();
    EXPECT_EQ(socket_.LocalAddress(), "127.0.0.1");
    EXPECT_GT(socket_.LocalPort(), 0);

    // Two packets in one write: each data report reads exactly one, in order.
    peer_->write(Wire(CPacket(u"[UR00001]0,OK")) + Wire(CPacket(u"[UR00004]NONE,0")));
    ASSERT_TRUE(RunEventsUntil([&] { return recorder_.texts.size() == 2; }));
    EXPECT_EQ(recorder_.texts, (std::vector<std::u16string>{u"[UR00001]0,OK", u"[UR00004]NONE,0"}));

    CPacket out(u"[RC00003]");
    ASSERT_TRUE(socket_.Transfer(out, TransferDirection::kSend));
    QByteArray received;
    ASSERT_TRUE(RunEventsUntil([&] {
        received += peer_->readAll();
        return received.size() >= 8 && received.size() >= 4 + static_cast<unsigned char>(received[4]);
    }));
    CPacket parsed;
    ASSERT_TRUE(CPacket::ParseBody(reinterpret_cast<const std::uint8_t*>(received.constData()) + 8,
                                   static_cast<std::size_t>(received.size() - 8), parsed));
    EXPECT_EQ(parsed.text, u"[RC00003]");

    const int fd = socket_.Detach();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(GetIntOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(GetIntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 10);
    EXPECT_EQ(GetIntOption(fd, IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_TRUE(socket_.Attach(fd));
    EXPECT_EQ(recorder_.Count("closed"), 0);
}

TEST_F(SocketTest, RefusedConnectIsReportedWithItsError) {
    const quint16 port = server_.serverPort();
    server_.close();
    ASSERT_TRUE(socket_.CreateSocket());
    ASSERT_TRUE(socket_.Connect(u"127.0.0.1", W(std::to_string(port))));
    ASSERT_TRUE(RunEventsUntil([&] { return !recorder_.events.empty(); }));
    EXPECT_EQ(recorder_.events, std::vector<std::string>{"connected:" + std::to_string(ECONNREFUSED)});
    EXPECT_FALSE(socket_.IsOpen());
}

TEST_F(SocketTest, UnusableAddressReportsNothing) {
    ASSERT_TRUE(socket_.CreateSocket());
    EXPECT_FALSE(socket_.Connect(u"", u"48081"));
    EXPECT_FALSE(socket_.Connect(u"127.0.0.1", u""));
    EXPECT_FALSE(socket_.Connect(u"127.0.0.1", u"70000"));
    DrainPostedEvents();
    EXPECT_TRUE(recorder_.events.empty());
}

TEST_F(SocketTest, PeerCloseIsReportedOnceAndClosesTheSocket) {
    ConnectPair();
    peer_->disconnectFromHost();
    ASSERT_TRUE(RunEventsUntil([&] { return recorder_.Count("closed") == 1; }));
    EXPECT_FALSE(socket_.IsOpen());
    DrainPostedEvents();
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"connected:0", "closed"}));
}

// A peer that sends half a packet and stalls costs the connection one deadline, never more, and
// never the thread: nothing is reported as data, the socket closes at the deadline and the closure
// is reported like the peer's own. Meanwhile the thread's event loop keeps its pace: an event posted
// to it is handled within 100 ms (the window's paints and the X server's pings ride on this).
TEST_F(SocketTest, HalfPacketThenSilenceLeavesTheThreadFreeAndEndsAtTheDeadline) {
    socket_.SetPacketDeadline(1500);
    ConnectPair();
    peer_->write(Wire(CPacket(u"[MV00007]")).left(20));
    ASSERT_TRUE(RunEventsUntil([&] { return socket_.ReceivingPacket(); }));
    const auto stalledSince = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        const auto posted = std::chrono::steady_clock::now();
        bool handled = false;
        std::chrono::steady_clock::duration latency{};
        QMetaObject::invokeMethod(
            &socket_,
            [&] {
                handled = true;
                latency = std::chrono::steady_clock::now() - posted;
            },
            Qt::QueuedConnection);
        ASSERT_TRUE(RunEventsUntil([&] { return handled; }));
        EXPECT_LT(latency, std::chrono::milliseconds(100)) << "event " << i;
        EXPECT_EQ(recorder_.Count("closed"), 0);
    }
    ASSERT_TRUE(RunEventsUntil([&] { return recorder_.Count("closed") == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - stalledSince, std::chrono::milliseconds(1000));
    EXPECT_EQ(socket_.LastCloseReason(), CTCPSocket::CloseReason::kDeadline);
    EXPECT_EQ(recorder_.Count("data"), 0);
    EXPECT_FALSE(socket_.IsOpen());
    EXPECT_TRUE(RunEventsUntil([&] { return peerDisconnected_; }));
}

// A packet that trickles in, a few bytes per event, is reported once, whole, and only then.
TEST_F(SocketTest, PacketArrivingInPiecesIsReportedOnceWhole) {
    ConnectPair();
    const QByteArray wire = Wire(CPacket(u"[RH00007]64,64")) + Wire(CPacket(u"[RH10002]"));
    for (qsizetype at = 0; at < wire.size(); at += 7) {
        peer_->write(wire.mid(at, 7));
        peer_->flush();
        RunEventsUntil([&] { return false; }, std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(RunEventsUntil([&] { return recorder_.texts.size() == 2; }));
    EXPECT_EQ(recorder_.texts, (std::vector<std::u16string>{u"[RH00007]64,64", u"[RH10002]"}));
    EXPECT_EQ(recorder_.Count("data"), 2);
    CPacket none;
    EXPECT_FALSE(socket_.Transfer(none, TransferDirection::kReceive));  // nothing announced
    EXPECT_EQ(none.kind, PacketKind::kEmpty);
}

TEST_F(SocketTest, BadBytesCloseAndAreReported) {
    ConnectPair();
    peer_->write(QByteArray("\x01\x02\x03\x04\x05\x00\x00\x00\x01", 9));
    ASSERT_TRUE(RunEventsUntil([&] { return recorder_.Count("closed") == 1; }));
    EXPECT_EQ(socket_.LastCloseReason(), CTCPSocket::CloseReason::kBadPacket);
    EXPECT_EQ(recorder_.Count("data"), 0);
    EXPECT_TRUE(recorder_.texts.empty());
}

// A peer that stops reading cannot hold the writer either.
TEST_F(SocketTest, StalledReaderEndsTheWriteAtTheDeadline) {
    socket_.SetPacketDeadline(300);
    ConnectPair();
    const std::vector<std::uint8_t> block(15u * 1024 * 1024, 0x55);
    CPacket big(7, block.data(), block.size());
    EXPECT_FALSE(socket_.Transfer(big, TransferDirection::kSend));
    EXPECT_FALSE(socket_.IsOpen());
    EXPECT_TRUE(RunEventsUntil([&] { return recorder_.Count("closed") == 1; }));
}

// Send never waits for a peer that stops reading: every call returns at once (the packets queue
// behind what the system holds, and the queue refuses once full), the event loop keeps running while
// they wait, and the connection ends at the writer's deadline, reported like any closure.
TEST_F(SocketTest, SendToAStalledReaderNeverWaitsAndEndsAtTheDeadline) {
    socket_.SetPacketDeadline(1500);
    ConnectPair();
    peer_->setReadBufferSize(1024);  // the peer's Qt socket stops reading once it holds this much
    const std::vector<std::uint8_t> block(1u << 20, 0x55);
    const CPacket big(7, block.data(), block.size());
    // Until the system holds no more and packets wait in the queue.
    for (int i = 0; i < 64 && socket_.QueuedBytes() == 0; ++i)
        ASSERT_TRUE(socket_.Send(big)) << i;
    ASSERT_TRUE(socket_.IsOpen());
    EXPECT_GT(socket_.QueuedBytes(), 0u);
    // The loop answers while the packets wait: ticks of a timer come before the closure.
    int ticksBeforeClosure = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (recorder_.Count("closed") == 0)
            ++ticksBeforeClosure;
    });
    tick.start();
    ASSERT_TRUE(RunEventsUntil([&] { return recorder_.Count("closed") == 1; }));
    EXPECT_GE(ticksBeforeClosure, 3);
    EXPECT_EQ(socket_.LastCloseReason(), CTCPSocket::CloseReason::kDeadline);
    EXPECT_FALSE(socket_.IsOpen());
    EXPECT_EQ(socket_.QueuedBytes(), 0u);
    EXPECT_FALSE(socket_.Send(CPacket(u"[RC00003]")));
}

// Packets queued while the peer is slow reach it whole and in the order sent, also when a blocking
// transfer (the control thread's form) and a hand-over follow them.
TEST_F(SocketTest, QueuedPacketsKeepTheirOrderThroughTransferAndHandOver) {
    ConnectPair();
    std::vector<std::uint8_t> expected;
    auto sent = [&](const CPacket& packet) {
        const std::vector<std::uint8_t> bytes = packet.Serialize(0);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    };
    for (int i = 0; i < 40; ++i) {
        const std::vector<std::uint8_t> block(256u * 1024 + static_cast<std::size_t>(i),
                                              static_cast<std::uint8_t>(i));
        const CPacket packet(7, block.data(), block.size());
        ASSERT_TRUE(socket_.Send(packet)) << i;
        sent(packet);
    }
    EXPECT_GT(socket_.QueuedBytes(), 0u);  // more than the system holds for an idle reader
    // The peer reads on another thread while this one blocks in the transfer and the hand-over.
    QByteArray received;  // the reader's until it is joined
    std::atomic<std::size_t> receivedBytes{0};
    const int peerFd = static_cast<int>(peer_->socketDescriptor());
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buffer[65536];
        while (!done) {
            const ssize_t n = ::recv(peerFd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                received.append(buffer, n);
                receivedBytes += static_cast<std::size_t>(n);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    CPacket text(u"[RC00004]");
    EXPECT_TRUE(socket_.Transfer(text, TransferDirection::kSend));
    sent(text);
    ASSERT_TRUE(socket_.Send(CPacket(u"[RC00005]")));
    sent(CPacket(u"[RC00005]"));
    const int fd = socket_.Detach();
    ASSERT_GE(fd, 0);
    CTCPSocket taker;
    ASSERT_TRUE(taker.Attach(fd));
    ASSERT_TRUE(taker.Send(CPacket(u"[RC00006]1")));
    sent(CPacket(u"[RC00006]1"));
    testsupport::Eventually([&] { return receivedBytes >= expected.size(); }, std::chrono::seconds(30));
    done = true;
    reader.join();
    ASSERT_EQ(static_cast<std::size_t>(received.size()), expected.size());
    // Byte for byte, except each packet's check word (it carries the time of sending).
    std::size_t at = 0;
    int packets = 0;
    while (at + 8 <= expected.size()) {
        const std::size_t length = std::size_t(expected[at + 4]) | std::size_t(expected[at + 5]) << 8 |
                                   std::size_t(expected[at + 6]) << 16 | std::size_t(expected[at + 7]) << 24;
        ASSERT_LE(at + 4 + length, expected.size());
        ASSERT_TRUE(std::equal(expected.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               expected.begin() + static_cast<std::ptrdiff_t>(at + 4 + length),
                               received.begin() + static_cast<qsizetype>(at + 4),
                               [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
            << "packet " << packets;
        at += 4 + length;
        ++packets;
    }
    EXPECT_EQ(packets, 43);
    EXPECT_EQ(recorder_.Count("closed"), 0);
}

// The writer's queue: whole packets in order, a bound on packets and bytes (a packet that does not
// fit is refused and nothing queued changes), yet one packet of any size always fits an empty queue.
TEST(SendQueueTest, KeepsOrderAndItsBounds) {
    SendQueue queue;
    EXPECT_TRUE(queue.Push(std::vector<std::uint8_t>(SendQueue::kMaxBytes + 1, 1)));  // alone: fits
    EXPECT_FALSE(queue.Push(std::vector<std::uint8_t>(1, 2)));                        // over the bytes
    EXPECT_EQ(queue.Packets(), 1u);
    EXPECT_FALSE(queue.Advance(SendQueue::kMaxBytes));  // part of the packet is out
    EXPECT_TRUE(queue.FrontStarted());
    EXPECT_TRUE(queue.Advance(1));
    EXPECT_TRUE(queue.Empty());

    for (std::size_t i = 0; i < SendQueue::kMaxPackets; ++i)
        ASSERT_TRUE(queue.Push(std::vector<std::uint8_t>(2, static_cast<std::uint8_t>(i))));
    EXPECT_FALSE(queue.Push(std::vector<std::uint8_t>(2, 9)));  // over the packets
    EXPECT_EQ(queue.Bytes(), 2 * SendQueue::kMaxPackets);
    EXPECT_EQ(queue.Front()[0], 0);
    EXPECT_TRUE(queue.Advance(2));
    EXPECT_EQ(queue.Front()[0], 1);
    EXPECT_TRUE(queue.Push(std::vector<std::uint8_t>(2, 9)));
    // A written buffer is handed out again (empty, its memory kept).
    const std::vector<std::uint8_t> spare = queue.TakeSpare();
    EXPECT_TRUE(spare.empty());
    EXPECT_GE(spare.capacity(), 2u);
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Bytes(), 0u);
}

// A deadline or closure report of a connection that has since been replaced is dropped, so it
// cannot end the new one.
TEST_F(SocketTest, ClosureOfAnEarlierConnectionIsNotReportedForTheNext) {
    socket_.SetPacketDeadline(100);
    recorder_.readOnData = false;
    ConnectPair();
    peer_->write(QByteArray("\xA2\xA1\xA5", 3));
    ASSERT_TRUE(RunEventsUntil([&] { return socket_.ReceivingPacket(); }));
    ASSERT_TRUE(socket_.CreateSocket());
    EXPECT_FALSE(socket_.ReceivingPacket());
    RunEventsUntil([&] { return false; }, std::chrono::milliseconds(300));
    DrainPostedEvents();
    EXPECT_EQ(recorder_.Count("closed"), 0);
}

// A packet its handler does not take is dropped; the next one still arrives.
TEST_F(SocketTest, UntakenPacketIsDropped) {
    recorder_.readOnData = false;
    ConnectPair();
    peer_->write(Wire(CPacket(u"[RH10002]")));
    ASSERT_TRUE(RunEventsUntil([&] { return recorder_.Count("data") == 1; }));
    CPacket late;
    EXPECT_FALSE(socket_.Transfer(late, TransferDirection::kReceive));
    recorder_.readOnData = true;
    peer_->write(Wire(CPacket(u"[RH00003]1")));
    ASSERT_TRUE(RunEventsUntil([&] { return recorder_.texts.size() == 1; }));
    EXPECT_EQ(recorder_.texts[0], u"[RH00003]1");
}

// A connection handed over in the middle of a packet takes the packet's first bytes with it: the
// next owner completes the packet instead of starting mid-stream.
TEST_F(SocketTest, HandOverMidPacketCarriesTheBytesAlreadyRead) {
    ConnectPair();
    const QByteArray wire = Wire(CPacket(u"[RH00009]2,1,0,0,1920,1080"));
    peer_->write(wire.left(13));
    ASSERT_TRUE(RunEventsUntil([&] { return socket_.ReceivingPacket(); }));
    RunEventsUntil([] { return false; }, std::chrono::milliseconds(20));  // all 13 bytes in
    std::vector<std::uint8_t> pending;
    const int fd = socket_.Detach(&pending);
    EXPECT_EQ(pending.size(), 13u);
    Recorder other;
    CTCPSocket taker;
    taker.SetNotify(&other);
    ASSERT_TRUE(taker.Attach(fd, pending));
    EXPECT_TRUE(taker.ReceivingPacket());
    peer_->write(wire.mid(13));
    ASSERT_TRUE(RunEventsUntil([&] { return other.texts.size() == 1; }));
    EXPECT_EQ(other.texts[0], u"[RH00009]2,1,0,0,1920,1080");
    EXPECT_EQ(recorder_.Count("data"), 0);
}

TEST_F(SocketTest, DetachedConnectionWorksInAnotherSocketObject) {
    ConnectPair();
    Recorder other;
    CTCPSocket taker;
    taker.SetNotify(&other);
    ASSERT_TRUE(taker.Attach(socket_.Detach()));
    EXPECT_FALSE(socket_.IsOpen());
    peer_->write(Wire(CPacket(u"[RH10002]")));
    ASSERT_TRUE(RunEventsUntil([&] { return other.texts.size() == 1; }));
    EXPECT_EQ(other.texts[0], u"[RH10002]");
    EXPECT_EQ(recorder_.events, std::vector<std::string>{"connected:0"});
    EXPECT_EQ(socket_.Detach(), -1);
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// The thread checks are live in the builds the tests run in: a socket used from a thread it does not
// live in ends the process at once, naming the broken rule.
TEST(ThreadCheck, SocketUsedFromAnotherThreadEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CTCPSocket socket;
            std::thread other([&] { socket.CreateSocket(); });
            other.join();
        },
        "check failed: QThread::currentThread\\(\\) == \\(this\\)->thread\\(\\)");
}

}  // namespace
}  // namespace orvane
