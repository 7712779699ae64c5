// The communication object on a real control thread, in direct mode over a real loopback TCP
// connection whose other end the test plays (the podium PC), with the real frame sink. What the
// object sends is read off the wire; what it reports arrives on this thread, queued, as it would on
// the GUI thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <optional>

#include "protocol/EventLoopWait.h"
#include "protocol/MessageCatalogue.h"
#include "protocol/Packet.h"
#include "remote/control/CommunicationRules.h"
#include "remote/control/ControlThread.h"
#include "remote/core/FrameSink.h"
#include "sim/ClassroomHarness.h"
#include "sim/FrameEncoder.h"
#include "sim/TestDesktop.h"
#include "util/Text.h"

namespace orvane::testing {
namespace {

// The podium PC's end of the connection: blocking reads with a time-out.
class PodiumEnd : public sim_test::PadConnection {
  public:
    // Makes a connected pair on loopback; `padSide` gets the pad's descriptor.
    explicit PodiumEnd(int* padSide) {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        *padSide = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(*padSide, reinterpret_cast<sockaddr*>(&address), sizeof address);
        descriptor_ = ::accept(listener, nullptr, nullptr);
        Adopt(descriptor_);
        ::close(listener);
    }
    // Small socket buffers on both ends, so that a long packet fills the connection.
    void ShrinkBuffers(int padSide) {
        const int small = 4096;
        ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ::setsockopt(padSide, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    }

    std::optional<CPacket> Receive() {
        auto received = sim_test::PadConnection::Receive();
        if (!received)
            return std::nullopt;
        return std::move(received->packet);
    }
    // The next text packet's text, skipping keep-alives.
    std::string ReceiveText() {
        while (auto packet = Receive()) {
            if (packet->kind == PacketKind::kText && packet->text != u"[RC00003]")
                return WideToUtf8String(packet->text);
            if (packet->kind != PacketKind::kText)
                return "(kind " + std::to_string(int(packet->kind)) + ")";
        }
        return "(nothing)";
    }

  private:
    int descriptor_ = -1;
};

// The GUI side: what the object reported, in order, on this thread.
class Reports : public CommunicationEvents {
  public:
    std::vector<std::string> calls;
    int socketsBack = 0;
    int descriptor = -1;
    std::vector<std::uint8_t> pending;
    ~Reports() {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    bool Saw(const std::string& call) const {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    void SwitchReported(int wParam, int id, bool on) override {
        calls.push_back("switch:" + std::to_string(wParam) + "," + std::to_string(id) + "=" +
                        (on ? "1" : "0"));
    }
    void MonitorButtonReported(int wParam, bool shown) override {
        calls.push_back("monitor-button:" + std::to_string(wParam) + "=" + (shown ? "1" : "0"));
    }
    void KeyboardRequested() override { calls.push_back("keyboard"); }
    void TakeSocketBack(int fd, std::vector<std::uint8_t> bytes) override {
        ++socketsBack;
        descriptor = fd;
        pending = std::move(bytes);
    }
    void ConnectionLost() override { calls.push_back("lost"); }
};

// The view's side: called from the control and receive threads.
class ViewEvents : public RemoteViewEvents {
  public:
    std::atomic<int> frames{0}, desktopReports{0}, monitor{-100};
    void FrameChanged() override { ++frames; }
    void DesktopSizeReported() override { ++desktopReports; }
    void MonitorSelected(int selected) override { monitor = selected; }
};

class CommunicationTest : public ::testing::Test {
  protected:
    void Start(std::vector<std::uint8_t> pending = {}) {
        CommunicationSetup setup;
        setup.rh = &rh_;
        setup.mode = 1;
        setup.sink = &sink_;
        setup.events = &reports_;
        setup.eventsContext = &context_;
        setup.timings.closeWaitMs = 100;
        thread_ = std::make_unique<CControlThread>(setup, padFd_, std::move(pending));
        thread_->start();
        ASSERT_TRUE(thread_->WaitReady(10000));
        comm()->SetView(&view_);
        thread_->Go();
        ASSERT_EQ(podium_.ReceiveText(), "[RC00004]");
    }
    CCommunicationWnd* comm() const { return thread_->communication(); }
    void Stop() {
        comm()->PostClose();
        ASSERT_TRUE(RunEventsUntil([&] { return thread_->isFinished(); }));
        thread_->Join();
    }
    void TearDown() override {
        if (thread_ && !thread_->isFinished())
            Stop();
    }
    // A frame of the test desktop (sim/TestDesktop) as it looks in frame `number`.
    CPacket Frame(int number, std::vector<std::int32_t> tiles) {
        desktop_.ShowFrame(number);
        return encoder_.Encode(desktop_.picture(), geometry_, number, tiles);
    }
    void ReportGeometry() {
        podium_.SendText(u"[RH00007]80,80");
        podium_.SendText(u"[RH00009]2,1,0,0,320,160");
        ASSERT_TRUE(RunEventsUntil([&] { return view_.monitor == 1 && rh_.FrameSize() == QSize(320, 160); }));
    }

    int padFd_ = -1;
    PodiumEnd podium_{&padFd_};
    CRHInfo rh_;
    CFrameSink sink_{rh_};
    Reports reports_;
    QObject context_;
    ViewEvents view_;
    std::unique_ptr<CControlThread> thread_;
    sim::FrameGeometry geometry_{320, 160, 80, 80, 0};
    sim::FrameEncoder encoder_{80};
    sim::TestDesktop desktop_{geometry_};
};

TEST_F(CommunicationTest, FlushSendsTheKeyPacketBeforeTheMousePacketAndNothingWithoutInput) {
    rh_.SetTeacherVersion(u"2.0.1.1080");
    Start();
    // Mouse first, then keys, queued between two flushes: the key packet still goes first. The
    // control thread is held busy by a queued call while the view queues, so one flush takes all.
    std::atomic<bool> inside{false}, release{false};
    QMetaObject::invokeMethod(
        comm(),
        [&] {
            inside = true;
            while (!release)
                std::this_thread::yield();
        },
        Qt::QueuedConnection);
    while (!inside)
        std::this_thread::yield();
    comm()->AddMouseEvent({0x201, 1, 10, 20, 0});
    comm()->AddMouseEvent({0x202, 0, 10, 20, 0});
    comm()->AddKeyEvent({0x100, 0x41, 1, 0x1E});
    release = true;
    auto first = podium_.Receive();
    auto second = podium_.Receive();
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->kind, PacketKind::kKeyEvents);
    EXPECT_EQ(first->keyEvents, (std::vector<KeyEventRecord>{{0x100, 0x41, 1, 0x1E}}));
    ASSERT_EQ(second->kind, PacketKind::kMouseEvents);
    EXPECT_EQ(second->mouseEvents,
              (std::vector<MouseEventRecord>{{0x201, 1, 10, 20, 0}, {0x202, 0, 10, 20, 0}}));
    // No input: the next thing on the wire is the text sent after it, no empty packet before it.
    comm()->SendCharacter(0xAC00);
    EXPECT_EQ(podium_.ReceiveText(), "[RC00014]44032");
    EXPECT_EQ(comm()->inputPacketsSent(), 2);
}

// Nothing waits for a timer to catch what a send left behind: input queued behind a packet the
// connection could not take (the podium PC not reading) goes out once the podium PC reads again.
TEST_F(CommunicationTest, InputLeftBehindByAFullConnectionGoesOutWhenThePodiumReads) {
    rh_.SetTeacherVersion(u"2.0.1.1080");
    podium_.ShrinkBuffers(padFd_);
    Start();
    // Far more than the connection holds (a text is at most 64 KiB on the wire).
    const std::u16string longText = u"[RC00012]" + std::u16string(10000, u'x');
    constexpr int kTexts = 12;
    for (int i = 0; i < kTexts; ++i)
        comm()->PostText(longText);
    // A queued call after the texts: once it ran, every text was handed to the socket (a text and
    // an input event have no order between them otherwise).
    std::atomic<bool> textsHandedOver{false};
    QMetaObject::invokeMethod(
        comm(), [&] { textsHandedOver = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(RunEventsUntil([&] { return textsHandedOver.load(); }));
    comm()->AddKeyEvent({0x100, 0x41, 1, 0x1E});
    // The key packet was handed to the socket while the texts still filled the connection.
    ASSERT_TRUE(RunEventsUntil([&] { return comm()->inputPacketsSent() == 1; }));
    for (int i = 0; i < kTexts; ++i) {
        auto text = podium_.Receive();
        ASSERT_TRUE(text && text->kind == PacketKind::kText) << "text " << i;
        EXPECT_TRUE(text->text == longText) << "text " << i;
    }
    auto keys = podium_.Receive();
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->kind, PacketKind::kKeyEvents);
    EXPECT_EQ(keys->keyEvents, (std::vector<KeyEventRecord>{{0x100, 0x41, 1, 0x1E}}));
}

TEST_F(CommunicationTest, StatusMessagesReachTheRecordTheViewAndTheMainWindow) {
    rh_.SetTeacherVersion(u"2.0.1.1080");
    Start();
    // A status text far longer than any real one is dropped unread (the queue would hold gigabytes).
    podium_.SendText(u"[RH00003]0" + std::u16string(CCommunicationWnd::kMaxStatusText, u','));
    podium_.SendText(u"[RH00003]1");
    podium_.SendText(u"[RH00004]0");
    podium_.SendText(u"[RH00010]2,-1920,0,3840,1080");
    podium_.SendText(u"[RH00009]2,2,1280,0,2560,720");
    podium_.SendText(u"[RC00007]");
    // Three tokens: no field changes, the view still hears of it.
    podium_.SendText(u"[RH00001]1,2,3");
    ASSERT_TRUE(RunEventsUntil([&] { return reports_.Saw("keyboard") && view_.desktopReports == 1; }));
    const std::string magic = std::to_string(kRemoteMagic);
    EXPECT_EQ(reports_.calls,
              (std::vector<std::string>{"switch:" + magic + ",1006=1", "switch:" + magic + ",1008=0",
                                        "monitor-button:" + magic + "=1", "keyboard"}));
    EXPECT_EQ(rh_.Snapshot().originX, -1920);
    EXPECT_EQ(rh_.selectedMonitor, 2);
    EXPECT_EQ(rh_.Monitor(), (MonitorRect{1280, 0, 2560, 720}));
    EXPECT_EQ(rh_.FrameSize(), QSize(1280, 720));
    EXPECT_EQ(view_.monitor, 2);
    EXPECT_EQ(rh_.remoteWidth, 0);
    podium_.SendText(u"[RH00001]3840,1080");
    ASSERT_TRUE(RunEventsUntil([&] { return view_.desktopReports == 2; }));
    EXPECT_EQ(rh_.remoteWidth, 3840);
    // One monitor: the button hides and monitor 1 is selected.
    podium_.SendText(u"[RH00009]1,2,0,0,1280,720");
    ASSERT_TRUE(RunEventsUntil([&] { return reports_.Saw("monitor-button:" + magic + "=0"); }));
    EXPECT_EQ(rh_.selectedMonitor, 1);
}

TEST_F(CommunicationTest, AppliedFramesAreAcknowledgedAndBrokenOnesAreNot) {
    rh_.SetTeacherVersion(u"2.0.1.1080");
    Start();
    ReportGeometry();
    podium_.Send(Frame(1, sim::AllTiles(geometry_)));
    const QImage first = desktop_.picture().copy();
    EXPECT_EQ(podium_.ReceiveText(), "[RC00006]1");
    EXPECT_EQ(view_.frames, 1);
    // A tile index outside the 4 x 2 grid: dropped, no acknowledgement.
    podium_.Send(Frame(2, {8}));
    // Then a good one: its acknowledgement is the next thing on the wire.
    podium_.Send(Frame(3, {0, 5}));
    EXPECT_EQ(podium_.ReceiveText(), "[RC00006]3");
    EXPECT_EQ(comm()->framesApplied(), 2);
    EXPECT_EQ(comm()->framesRejected(), 1);
    // The picture is the test desktop of frame 1 with tiles 0 and 5 of frame 3, within the JPEG bound.
    const QImage picture = sink_.Snapshot().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(320, 160));
    // Mean absolute error per channel of each tile.
    for (int tile = 0; tile < geometry_.tileCount(); ++tile) {
        const QImage& want = tile == 0 || tile == 5 ? desktop_.picture() : first;
        const int left = tile % 4 * 80, top = tile / 4 * 80;
        long long error = 0;
        for (int y = top; y < top + 80; ++y)
            for (int x = left; x < left + 80; ++x) {
                const QColor a = picture.pixelColor(x, y), b = want.pixelColor(x, y);
                error += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                         std::abs(a.blue() - b.blue());
            }
        EXPECT_LT(error / (80 * 80 * 3), 8) << "tile " << tile;
    }
}

TEST_F(CommunicationTest, MonitorRequestsAndDisplayChangeGoOutAsTexts) {
    rh_.SetTeacherVersion(u"2.0.1.1000");
    Start();
    rh_.monitorCount = 3;
    rh_.selectedMonitor = 3;
    comm()->RequestMonitor(kRemoteMagic, 3);
    EXPECT_EQ(podium_.ReceiveText(), "[RC00023]1");
    comm()->RequestMonitor(kRemoteMagicExact, 2);
    EXPECT_EQ(podium_.ReceiveText(), "[RC00023]2");
    // A teacher program older than 2.0.1.1068 cuts by the pad's rule: 1920 x 1200 gives 120 x 150.
    comm()->PostDisplayChange(QSize(1920, 1200));
    EXPECT_EQ(podium_.ReceiveText(), "[RC00010]1920,1200");
    // (The text goes out first; the rest follows on the control thread.)
    ASSERT_TRUE(RunEventsUntil([&] { return sink_.Size() == QSize(1920, 1200); }));
    EXPECT_EQ(rh_.Snapshot().tileWidth, 120);
    EXPECT_EQ(rh_.Snapshot().tileHeight, 150);
    EXPECT_EQ(rh_.FrameSize(), QSize(1920, 1200));
    comm()->PostDisplayChange(QSize(1366, 768));
    EXPECT_EQ(podium_.ReceiveText(), "[RC00010]1366,768");
    ASSERT_TRUE(RunEventsUntil([&] { return sink_.Size() == QSize(1366, 768); }));
    EXPECT_EQ(rh_.Snapshot().tileWidth, 683);
    EXPECT_EQ(rh_.Snapshot().tileHeight, 192);
    // From 2.0.1.1068 on the podium PC chooses its tiles; the frame keeps its size.
    rh_.SetTeacherVersion(u"2.0.1.1068");
    comm()->PostDisplayChange(QSize(1920, 1200));
    EXPECT_EQ(podium_.ReceiveText(), "[RC00010]1920,1200");
    comm()->RequestMonitor(0, 0);  // a round trip on the control thread: the change is done
    EXPECT_EQ(podium_.ReceiveText(), "[RC00023]3");
    EXPECT_EQ(rh_.Snapshot().tileWidth, 683);
    EXPECT_EQ(rh_.FrameSize(), QSize(1366, 768));
}

TEST_F(CommunicationTest, CloseSaysGoodbyeAndGivesTheConnectionBackOnceWithItsPendingBytes) {
    // The session had read the first 3 bytes of a packet before the hand-over; the podium PC sends
    // 3 more before the close comes.
    const std::vector<std::uint8_t> bytes = CPacket(std::u16string(u"[RH10002]")).Serialize(0x33);
    Start({bytes.begin(), bytes.begin() + 3});
    podium_.SendRaw({bytes.begin() + 3, bytes.begin() + 6});
    ASSERT_TRUE(RunEventsUntil([] { return true; }, std::chrono::milliseconds(100)));
    comm()->PostClose();
    comm()->PostClose();  // a second close changes nothing
    EXPECT_EQ(podium_.ReceiveText(), "[RC00005]");
    ASSERT_TRUE(RunEventsUntil([&] { return thread_->isFinished(); }));
    thread_->Join();
    EXPECT_EQ(reports_.socketsBack, 1);
    EXPECT_EQ(reports_.pending, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 6))
        << "the bytes the session had, then the ones read since";
    // The descriptor is the same connection, still open.
    ASSERT_GE(reports_.descriptor, 0);
    const std::uint8_t probe = 7;
    ASSERT_EQ(::send(reports_.descriptor, &probe, 1, MSG_NOSIGNAL), 1);
    EXPECT_FALSE(reports_.Saw("lost"));
}

TEST_F(CommunicationTest, APodiumThatClosesIsReportedAsLostAndNothingComesBack) {
    Start();
    rh_.mode = 1;
    podium_.Close();
    ASSERT_TRUE(RunEventsUntil([&] { return reports_.Saw("lost"); }));
    EXPECT_EQ(rh_.mode, 0);
    Stop();
    EXPECT_EQ(reports_.socketsBack, 0);
}

TEST(ControlThreadTest, AnAbandonedStartEndsWithoutTouchingTheConnection) {
    int padFd = -1;
    PodiumEnd podium(&padFd);
    CRHInfo rh;
    CFrameSink sink(rh);
    Reports reports;
    QObject context;
    CommunicationSetup setup{&rh, 1, &sink, {}, &reports, &context, {}};
    std::atomic<bool> late{true};
    CControlThread thread(setup, padFd, {});
    thread.SetBeforeReady([&] {
        while (late)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    thread.start();
    EXPECT_FALSE(thread.WaitReady(50));
    EXPECT_TRUE(thread.Abandon());
    late = false;
    thread.Join();
    // Nothing was sent on the connection, and it is still the caller's: it works.
    const std::uint8_t probe = 7;
    EXPECT_EQ(::send(padFd, &probe, 1, MSG_NOSIGNAL), 1);
    ::close(padFd);
}

}  // namespace
}  // namespace orvane::testing
