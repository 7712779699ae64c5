// Remote control's own costs on loopback: the communication object on its control thread in direct
// mode over a real TCP connection whose other end plays the podium PC with frames of the simulated
// podium PC's desktop (1920 x 1080, 120-pixel tiles, JPEG quality 75, encoded once beforehand).
//   BM_InputToSocket: a mouse event handed in by the view until its packet is readable at the podium
//     PC (the flush wake, the flush, the send).
//   BM_FrameToAck/<tiles>: a frame written by the podium PC until its "[RC00006]" is read back (the
//     read, the receive queue, inflate, JPEG decode, tile copy, acknowledgement); frames per second
//     = 1 / that, since the podium PC keeps one frame in flight. The resident memory of the process
//     is reported after the 1080p runs.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QGuiApplication>
#include <chrono>
#include <fstream>
#include <string>

#include "protocol/Packet.h"
#include "remote/control/ControlThread.h"
#include "remote/core/FrameSink.h"
#include "sim/FrameEncoder.h"
#include "sim/TestDesktop.h"

namespace orvane {
namespace {

void EnsureApplication() {
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench-remote";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

bool ReadExact(int fd, std::uint8_t* p, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::recv(fd, p, count, 0);
        if (n <= 0)
            return false;
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// One packet off the wire: its kind byte, its body skipped.
int ReadPacketKind(int fd, std::vector<std::uint8_t>& body) {
    std::uint8_t head[8];
    if (!ReadExact(fd, head, 8))
        return -1;
    const std::uint32_t length = head[4] | (head[5] << 8) | (head[6] << 16) | (std::uint32_t(head[7]) << 24);
    body.resize(length - 4);
    if (!ReadExact(fd, body.data(), body.size()))
        return -1;
    return body[0];
}

class NoReports : public CommunicationEvents {
  public:
    void SwitchReported(int, int, bool) override {}
    void MonitorButtonReported(int, bool) override {}
    void KeyboardRequested() override {}
    void TakeSocketBack(int descriptor, std::vector<std::uint8_t>) override { ::close(descriptor); }
    void ConnectionLost() override {}
};

// The communication object in direct mode with the podium PC's end of a loopback connection.
class Rig {
  public:
    Rig() {
        EnsureApplication();
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        const int pad = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(pad, reinterpret_cast<sockaddr*>(&address), sizeof address);
        podium_ = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        int one = 1;
        ::setsockopt(podium_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

        rh_.SetTeacherVersion(u"2.0.1.1080");
        rh_.SetTileSize(120, 120);
        rh_.SetMonitor({0, 0, 1920, 1080});
        rh_.SetFrameSize(1920, 1080);
        CommunicationSetup setup{&rh_, 1, &sink_, {}, &reports_, &context_, {}};
        thread_ = std::make_unique<CControlThread>(setup, pad, std::vector<std::uint8_t>{});
        thread_->start();
        thread_->WaitReady(10000);
        thread_->Go();
        std::vector<std::uint8_t> body;
        ReadPacketKind(podium_, body);  // "[RC00004]"
    }
    ~Rig() {
        thread_->communication()->PostClose();
        while (!thread_->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        thread_->Join();
        ::close(podium_);
    }
    CCommunicationWnd& comm() { return *thread_->communication(); }
    int podium() const { return podium_; }

  private:
    CRHInfo rh_;
    CFrameSink sink_{rh_};
    NoReports reports_;
    QObject context_;
    std::unique_ptr<CControlThread> thread_;
    int podium_ = -1;
};

void BM_InputToSocket(benchmark::State& state) {
    Rig rig;
    std::vector<std::uint8_t> body;
    int x = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rig.comm().AddMouseEvent({0x200, 0, ++x % 1920, 500, 0});
        int kind;
        do
            kind = ReadPacketKind(rig.podium(), body);
        while (kind >= 0 && kind != static_cast<int>(PacketKind::kMouseEvents));
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (kind < 0) {
            state.SkipWithError("the connection broke");
            break;
        }
    }
}
BENCHMARK(BM_InputToSocket)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_FrameToAck(benchmark::State& state) {
    Rig rig;
    const sim::FrameGeometry geometry{1920, 1080, 120, 120, 0};
    sim::TestDesktop desktop(geometry);
    sim::FrameEncoder encoder(75);
    const int tiles = static_cast<int>(state.range(0));
    std::vector<std::vector<std::uint8_t>> frames;
    for (int n = 1; n <= 16; ++n) {
        desktop.ShowFrame(n);
        std::vector<std::int32_t> list;
        for (int t = 0; t < tiles; ++t)
            list.push_back((t * 7 + n) % geometry.tileCount());
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        frames.push_back(encoder.Encode(desktop.picture(), geometry, n, list).Serialize(0x11));
    }
    std::vector<std::uint8_t> body;
    std::size_t i = 0, bytes = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t>& frame = frames[i++ % frames.size()];
        const auto start = std::chrono::steady_clock::now();
        ::send(rig.podium(), frame.data(), frame.size(), MSG_NOSIGNAL);
        int kind;
        do
            kind = ReadPacketKind(rig.podium(), body);
        while (kind >= 0 && kind != static_cast<int>(PacketKind::kText));
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        bytes += frame.size();
        if (kind < 0) {
            state.SkipWithError("the connection broke");
            break;
        }
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["KB/frame"] =
        static_cast<double>(bytes) / 1024.0 / static_cast<double>(state.iterations());
    state.counters["RSS_MiB"] = static_cast<double>(ResidentKiB()) / 1024.0;
}
// 144 tiles: every tile of a 1080p frame; 8: the moving timer window; 1: a click mark.
BENCHMARK(BM_FrameToAck)
    ->Arg(144)
    ->Arg(8)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
}  // namespace orvane
