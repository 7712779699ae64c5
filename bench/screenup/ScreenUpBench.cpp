// Screen up's costs, on a 1920 x 1080 test desktop (gradient, windows with text-like strokes, a
// photo-like area):
//  - the bare library steps: XShmGetImage (and XGetImage, once, for comparison), TurboJPEG q70 of
//    the full strip, zlib level 9 and libdeflate of the block;
//  - the whole frame (capture, tile compare, strip, JPEG, deflate, packet) with every tile changed
//    and with 5 % of the tiles changed, and the ratios to the bare steps measured in the same run;
//  - page faults per frame in steady state, bytes per full frame, the podium PC's decode time;
//  - an unchanged screen: CPU of the capture thread over 30 s (getrusage).
// Capture benchmarks need an X display ($DISPLAY); without one they are skipped.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "media/screenup/ScreenUpCaptureThread.h"
#include "media/screenup/ScreenUpDeflate.h"
#include "media/screenup/ScreenUpFrameBuilder.h"
#include "platform/ScreenSource.h"
#include "protocol/TileFrameBlock.h"
#include "protocol/TileJpeg.h"

namespace orvane {
namespace {

constexpr int kW = 1920, kH = 1080;

struct Desktop {
    std::vector<std::uint8_t> pixels;
    CapturedScreen screen() const { return {pixels.data(), kW, kH, kW * 4}; }
};

Desktop MakeDesktop(unsigned seed) {
    Desktop d;
    d.pixels.resize(std::size_t(kW) * kH * 4);
    std::mt19937 random(seed);
    auto set = [&](int x, int y, int r, int g, int b) {
        std::uint8_t* p = &d.pixels[(std::size_t(y) * kW + x) * 4];
        p[0] = static_cast<std::uint8_t>(b);
        p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(r);
        p[3] = 255;
    };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            set(x, y, 30 + x * 60 / kW, 60 + y * 80 / kH, 120 + (x + y) * 60 / (kW + kH));
    // Windows with text-like strokes.
    const int windows[][4] = {{80, 60, 900, 620}, {700, 300, 800, 560}, {1300, 80, 560, 900}};
    for (const auto& w : windows) {
        for (int y = w[1]; y < w[1] + w[3]; ++y)
            for (int x = w[0]; x < w[0] + w[2]; ++x)
                set(x, y, y < w[1] + 30 ? 40 : 250, y < w[1] + 30 ? 50 : 250, y < w[1] + 30 ? 70 : 250);
        for (int line = w[1] + 50; line + 14 < w[1] + w[3]; line += 22)
            for (int x = w[0] + 20; x < w[0] + w[2] - 20;) {
                const int word = 10 + static_cast<int>(random() % 60);
                for (int y = line; y < line + 12; ++y)
                    for (int dx = 0; dx < word && x + dx < w[0] + w[2] - 20; ++dx)
                        if ((random() % 3) == 0)
                            set(x + dx, y, 20, 20, 20);
                x += word + 8;
            }
    }
    // A photo-like area: smooth colour with noise.
    for (int y = 700; y < 1040; ++y)
        for (int x = 100; x < 620; ++x)
            set(x, y, 128 + 100 * std::sin(x / 37.0) * std::cos(y / 23.0) + random() % 16,
                128 + 90 * std::sin((x + y) / 51.0) + random() % 16,
                100 + 80 * std::cos(x / 19.0) + random() % 16);
    return d;
}

// The same desktop with every pixel a little different: a full change of the same complexity.
Desktop Shifted(const Desktop& d) {
    Desktop out = d;
    for (std::size_t i = 0; i < out.pixels.size(); i += 4)
        out.pixels[i + 1] ^= 0x08;
    return out;
}

// The desktop with 5 % of its tiles (6 of 128, spread out) changed.
Desktop FewTilesChanged(const Desktop& d) {
    Desktop out = d;
    for (int tile : {3, 21, 40, 66, 90, 117}) {
        const int x0 = (tile % 16) * 120, y0 = (tile / 16) * 135;
        for (int y = y0 + 10; y < y0 + 40; ++y)
            for (int x = x0 + 10; x < x0 + 80; ++x)
                out.pixels[(std::size_t(y) * kW + x) * 4] ^= 0x40;
    }
    return out;
}

const Desktop& TestDesktop() {
    static const Desktop d = MakeDesktop(3);
    return d;
}

std::unique_ptr<ScreenSource> Capturer(benchmark::State& state, bool shared = true) {
    std::string error;
    ScreenSourceOptions options;
    options.sharedMemory = shared;
    auto capture = OpenX11ScreenSource(options, &error);
    if (!capture)
        state.SkipWithError(error.c_str());
    return capture;
}

// All 128 tiles side by side, as the full frame's strip.
std::vector<std::uint8_t> FullStrip(const Desktop& d) {
    std::vector<std::uint8_t> strip(std::size_t(kW) * kH * 4);
    const std::size_t pitch = std::size_t(128) * 120 * 4;
    for (int t = 0; t < 128; ++t)
        for (int y = 0; y < 135; ++y)
            std::memcpy(&strip[y * pitch + t * 480],
                        &d.pixels[(std::size_t((t / 16) * 135 + y) * kW + (t % 16) * 120) * 4], 480);
    return strip;
}

std::vector<std::uint8_t> FullBlock(const Desktop& d) {
    const auto strip = FullStrip(d);
    TileJpegEncoder jpeg(70, 420);
    const auto encoded = jpeg.Encode(strip.data(), 128 * 120, 128 * 480, 135);
    std::vector<std::int32_t> indices(128);
    for (int i = 0; i < 128; ++i)
        indices[i] = i;
    std::vector<std::uint8_t> block;
    BuildTileFrameBlock(indices, encoded, block);
    return block;
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// ---- Bare steps ----

void BM_XShmGetImage(benchmark::State& state) {
    auto capture = Capturer(state);
    if (!capture)
        return;
    CapturedScreen screen;
    for (auto _ : state)
        benchmark::DoNotOptimize(capture->Capture(screen));
}
BENCHMARK(BM_XShmGetImage)->Unit(benchmark::kMillisecond);

void BM_XGetImage(benchmark::State& state) {
    auto capture = Capturer(state, false);
    if (!capture)
        return;
    CapturedScreen screen;
    for (auto _ : state)
        benchmark::DoNotOptimize(capture->Capture(screen));
}
BENCHMARK(BM_XGetImage)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_JpegFullStrip(benchmark::State& state) {
    const auto strip = FullStrip(TestDesktop());
    TileJpegEncoder jpeg(70, 420);
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = jpeg.Encode(strip.data(), 128 * 120, 128 * 480, 135).size();
    state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_JpegFullStrip)->Unit(benchmark::kMillisecond);

// Arg: 0 = zlib level 9, else libdeflate at that level.
void BM_DeflateFullBlock(benchmark::State& state) {
    const auto block = FullBlock(TestDesktop());
    const int level = static_cast<int>(state.range(0));
    ScreenUpDeflate deflate(
        level == 0 ? ScreenUpDeflate::Engine::kZlib : ScreenUpDeflate::Engine::kLibdeflate,
        level == 0 ? 9 : level);
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = deflate.Compress(block).size();
    state.counters["block_bytes"] = static_cast<double>(block.size());
    state.counters["deflated_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DeflateFullBlock)->Arg(0)->Arg(6)->Arg(9)->Arg(12)->Unit(benchmark::kMillisecond);

// ---- Whole frames, with the bare steps timed in the same loop ----

// Arg: 0 = every tile changes each frame, 1 = 5 % of the tiles.
void BM_Frame(benchmark::State& state) {
    auto capture = Capturer(state);
    if (!capture)
        return;
    const bool few = state.range(0) == 1;
    const Desktop& a = TestDesktop();
    static const Desktop shifted = Shifted(TestDesktop());
    static const Desktop fewChanged = FewTilesChanged(TestDesktop());
    const Desktop& b = few ? fewChanged : shifted;
    ScreenUpFrameBuilder builder({0, 0, kW, kH, kW, kH, 70});
    std::uint32_t counter = 0;
    ScreenUpFrame frame;
    CapturedScreen screen;
    builder.Build(a.screen(), counter, frame);  // the first frame (all tiles) is not measured
    for (int warm = 0; warm < 4; ++warm)
        builder.Build((warm % 2 ? a : b).screen(), counter, frame);

    // Bare steps on the same picture.
    const auto strip = FullStrip(a);
    const auto block = FullBlock(a);
    TileJpegEncoder jpeg(70, 420);
    std::vector<std::uint8_t> zOut(compressBound(block.size()));
    double captureMs = 0, jpegMs = 0, zlibMs = 0, frameMs = 0;
    std::size_t frameBytes = 0;
    long frames = 0;
    const long faultsBefore = MinorFaults();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        capture->Capture(screen);
        auto t1 = std::chrono::steady_clock::now();
        builder.Build((frames % 2 ? a : b).screen(), counter, frame);
        auto t2 = std::chrono::steady_clock::now();
        captureMs += Ms(t1 - t0);
        frameMs += Ms(t2 - t0);
        frameBytes += frame.packet ? frame.packet->data.size() : 0;
        frame.packet.reset();
        ++frames;
        state.PauseTiming();
        // The bare library steps, once per frame, outside the measured time.
        auto j0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(jpeg.Encode(strip.data(), 128 * 120, 128 * 480, 135).size());
        auto j1 = std::chrono::steady_clock::now();
        uLongf size = zOut.size();
        compress2(zOut.data(), &size, block.data(), block.size(), 9);
        auto j2 = std::chrono::steady_clock::now();
        jpegMs += Ms(j1 - j0);
        zlibMs += Ms(j2 - j1);
        state.ResumeTiming();
    }
    const long faults = MinorFaults() - faultsBefore;
    const double n = static_cast<double>(frames);
    state.counters["frame_ms"] = frameMs / n;
    state.counters["capture_ms"] = captureMs / n;
    state.counters["bare_jpeg_ms"] = jpegMs / n;
    state.counters["bare_zlib9_ms"] = zlibMs / n;
    state.counters["ratio_to_bare_sum"] = frameMs / (captureMs + jpegMs + zlibMs);
    state.counters["bytes_per_frame"] = static_cast<double>(frameBytes) / n;
    // Faults of the whole loop, bare steps included (their buffers are made before it).
    state.counters["faults_per_frame"] = static_cast<double>(faults) / n;
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 5 % of the tiles drawn on the X screen itself: the capture fetches the drawn areas only (X damage)
// and the compare looks at the drawn tiles only, as in the capture thread. The drawing is not timed.
void BM_FrameFewDrawn(benchmark::State& state) {
    auto capture = Capturer(state);
    if (!capture)
        return;
    Display* painter = XOpenDisplay(nullptr);
    const Window root = DefaultRootWindow(painter);
    GC gc = XCreateGC(painter, root, 0, nullptr);
    const Desktop& a = TestDesktop();
    static const Desktop fewChanged = FewTilesChanged(TestDesktop());
    ScreenUpFrameBuilder builder({0, 0, kW, kH, kW, kH, 70});
    std::uint32_t counter = 0;
    ScreenUpFrame frame;
    CapturedScreen screen;
    std::size_t drawnRects = 0;
    capture->WaitForChange(0);  // watching starts; the first capture is whole
    capture->Capture(screen);
    builder.Build(a.screen(), counter, frame);
    const int tiles[] = {3, 21, 40, 66, 90, 117};
    double frameMs = 0, captureMs = 0;
    long frames = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        XSetForeground(painter, gc, frames % 2 ? 0x336699 : 0x993366);
        for (int tile : tiles)
            XFillRectangle(painter, root, gc, (tile % 16) * 120 + 10, (tile / 16) * 135 + 10, 70, 30);
        XSync(painter, False);
        capture->WaitForChange(50);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        capture->Capture(screen);
        drawnRects = screen.drawn ? screen.drawn->size() : 0;
        auto t1 = std::chrono::steady_clock::now();
        builder.Build((frames % 2 ? a : fewChanged).screen(), counter, frame, screen.drawn);
        auto t2 = std::chrono::steady_clock::now();
        captureMs += Ms(t1 - t0);
        frameMs += Ms(t2 - t0);
        bytes += frame.packet ? frame.packet->data.size() : 0;
        frame.packet.reset();
        ++frames;
    }
    const double n = static_cast<double>(frames);
    state.counters["frame_ms"] = frameMs / n;
    state.counters["capture_ms"] = captureMs / n;
    state.counters["drawn_rects"] = static_cast<double>(drawnRects);
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / n;
    XFreeGC(painter, gc);
    XCloseDisplay(painter);
}
BENCHMARK(BM_FrameFewDrawn)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- The podium PC's side: inflate, read the block, decode the strip ----

void BM_PodiumDecodeFullFrame(benchmark::State& state) {
    const auto block = FullBlock(TestDesktop());
    const CPacket packet = MakeFramePacket(block, 0);
    TileJpegDecoder decoder;
    std::vector<std::uint8_t> inflated, strip(std::size_t(kW) * kH * 4);
    for (auto _ : state) {
        InflateFramePacket(packet, inflated);
        TileFrameView view;
        ParseTileFrameBlock(inflated, 128, view);
        benchmark::DoNotOptimize(decoder.Decode(view.jpeg, 128 * 120, 135, strip.data(), 128 * 480));
    }
}
BENCHMARK(BM_PodiumDecodeFullFrame)->Unit(benchmark::kMillisecond);

// ---- An unchanged screen: the capture thread's CPU over 30 s ----

void BM_IdleScreenCpu(benchmark::State& state) {
    auto source = OpenX11ScreenSource();
    if (!source) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) {
        auto channel = std::make_shared<ScreenUpChannel>([] {});
        // Nobody takes frames here: the first frame waits in the channel, as a sent frame would be gone.
        ScreenUpCaptureThread thread({0, 0, kW, kH, kW, kH, 70}, *source, channel, 0);
        std::this_thread::sleep_for(std::chrono::seconds(2));  // the first (full) frame is built
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const long capturesBefore = thread.captures();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(30));
        getrusage(RUSAGE_SELF, &after);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                           seconds(before.ru_stime);
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
        state.counters["captures"] = static_cast<double>(thread.captures() - capturesBefore);
        thread.Stop();
    }
}
BENCHMARK(BM_IdleScreenCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace orvane
