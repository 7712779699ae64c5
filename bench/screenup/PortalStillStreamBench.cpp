// A Wayland session's screen up over a picture that does not change: the pad's whole process CPU
// (the PipeWire stream's thread, the capture thread, the event loop the portal talks through) while
// the real xdg-desktop-portal frontend and PipeWire deliver the simulated desktop's 1080p stream.
// Arg 0: the compositor stops sending (what a desktop does when nothing is drawn); 1: it keeps
// sending the same picture with empty damage rectangles; 2: the same without damage rectangles.
// Nobody takes screen up's frames here: the first (whole) frame waits in the channel, as a sent
// frame would be gone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "media/screenup/ScreenUpCaptureThread.h"
#include "platform/ScreenSource.h"
#include "support/PortalSession.h"

namespace orvane {
namespace {

constexpr int kW = 1920, kH = 1080;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop for `ms` (the portal's signals arrive there).
void RunEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_UnchangedPortalStream(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_portal_still";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QCoreApplication(argc, argv);
    std::vector<std::string> args = {"--size", "1920x1080", "--fps",
                                     "30",     "--still",   state.range(0) == 0 ? "quiet" : "repeat"};
    if (state.range(0) != 2)
        args.push_back("--damage");
    testing_support::PortalSession session(args);
    if (!session.ready()) {
        state.SkipWithError(("no private desktop session: " + session.reason()).c_str());
        return;
    }
    session.ExportToThisProcess();
    ScreenSourceOptions options;
    options.portalCallTimeoutMs = 20000;
    options.firstFrameTimeoutMs = 20000;
    options.registryRoot = session.dir() + "/registry";
    options.busAddress = session.busAddress();
    for (auto _ : state) {
        auto source = MakePortalScreenSource(options);
        std::optional<ScreenSourceStatus> opened;
        source->Open([&opened](const ScreenSourceStatus& s) { opened = s; });
        QElapsedTimer clock;
        clock.start();
        while (!opened && clock.elapsed() < 30000)
            RunEvents(20);
        if (!opened || !opened->ok()) {
            state.SkipWithError("the portal stream did not open");
            return;
        }
        auto channel = std::make_shared<ScreenUpChannel>([] {});
        ScreenUpCaptureThread thread({0, 0, kW, kH, kW, kH, 70}, *source, channel, 0);
        RunEvents(3000);  // the first (whole) frame is built; a quiet stream has stopped
        const double cpuBefore = CpuSeconds();
        const long capturesBefore = thread.captures();
        const auto start = std::chrono::steady_clock::now();
        RunEvents(20000);
        const double cpu = CpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
        state.counters["captures"] = static_cast<double>(thread.captures() - capturesBefore);
        state.counters["stream_frames"] = session.Control("Frames").value(0).toDouble();
        if (state.range(0) == 0) {
            state.SetLabel("Wayland, unchanged stream|% of a core");
            state.counters["table_value"] = 100.0 * cpu / wall;
            state.counters["table_goal"] = 3;
        } else {
            state.SetLabel(
                state.range(0) == 1
                    ? "Wayland, unchanged stream, compositor repeats it with empty damage|% of a core"
                    : "Wayland, unchanged stream, compositor repeats it without damage|% of a core");
            state.counters["table_value"] = 100.0 * cpu / wall;
            state.counters["table_goal"] = 3;
        }
        thread.Stop();
    }
}
BENCHMARK(BM_UnchangedPortalStream)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace orvane
