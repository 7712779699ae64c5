// Screen up's costs, on a 1920 x 1080 test desktop (gradient, windows with text-like strokes, a
// photo-like area):
//  - the bare library steps the product uses: XShmGetImage (and XGetImage, once, for comparison),
//    TurboJPEG q70 of the full strip, libdeflate (zlib format) of the block at the product's level;
//  - the speed table's rows: the capture thread with its encoding workers in steady state (frames per
//    second, inverted) while every tile changes, over the sum of the bare serial steps measured in the
//    same run; and while 6 tiles change (drawn on the X screen, so X damage limits the capture and
//    the compare), over the full-change frame of the same run;
//  - the podium PC's decode time; an unchanged screen: CPU of the capture thread over 30 s.
// Capture benchmarks need an X display ($DISPLAY); without one they are skipped.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "media/screenup/ScreenUpCaptureThread.h"
#include "media/screenup/ScreenUpFrameBuilder.h"
#include "platform/ScreenSource.h"
#include "protocol/TileCodec.h"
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

const TileGrid kGrid = TileGrid::ForFrame(kW, kH);  // 16 x 8 tiles of 120 x 135

std::vector<std::int32_t> AllTiles() {
    std::vector<std::int32_t> indices(static_cast<std::size_t>(kGrid.count()));
    for (int i = 0; i < kGrid.count(); ++i)
        indices[static_cast<std::size_t>(i)] = i;
    return indices;
}

// All 128 tiles side by side, as the full frame's strip.
std::vector<std::uint8_t> FullStrip(const Desktop& d) {
    std::vector<std::uint8_t> strip(std::size_t(kW) * kH * 4);
    GatherTiles(kGrid, AllTiles(), d.pixels.data(), std::size_t(kW) * 4, strip.data());
    return strip;
}

std::vector<std::uint8_t> FullBlock(const Desktop& d) {
    const auto strip = FullStrip(d);
    TileJpegEncoder jpeg(70, 420);
    const auto encoded = jpeg.Encode(strip.data(), 128 * 120, 128 * 480, 135);
    std::vector<std::uint8_t> block;
    BuildTileFrameBlock(AllTiles(), encoded, block);
    return block;
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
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

// Arg: the libdeflate level (the product's is kFrameDeflateLevel).
void BM_DeflateFullBlock(benchmark::State& state) {
    const auto block = FullBlock(TestDesktop());
    TileDeflater deflate(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = deflate.Compress(block).size();
    state.counters["block_bytes"] = static_cast<double>(block.size());
    state.counters["deflated_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DeflateFullBlock)->Arg(6)->Arg(kFrameDeflateLevel)->Arg(12)->Unit(benchmark::kMillisecond);

// ---- The speed table: the capture thread and its workers in steady state ----

// The capture thread's source for a measurement: every Capture() is a real XShm capture of the X
// screen (its cost), but hands the loop the test desktop, alternating between two versions, so the
// tiles that change are known. For the few-tiles row it first draws the changed rectangles on the X
// screen, so the real source reports them as drawn (X damage) and captures only them; the drawing is
// timed and taken off the figure.
class BenchSource : public ScreenSource {
  public:
    // With a painter: the tiles' areas are drawn on the X screen before each capture, each as its
    // own request, or all in one request when `oneRequest` (the server then reports their bounds).
    BenchSource(ScreenSource& real, const Desktop& a, const Desktop& b, Display* painter,
                bool oneRequest = false)
        : real_(real), a_(a), b_(b), painter_(painter), oneRequest_(oneRequest) {
        if (painter_)
            gc_ = XCreateGC(painter_, DefaultRootWindow(painter_), 0, nullptr);
    }
    ~BenchSource() override {
        if (painter_)
            XFreeGC(painter_, gc_);
    }
    void Open(OpenDone done) override { done({}); }
    int Width() const override { return kW; }
    int Height() const override { return kH; }
    bool OneMonitor() const override { return false; }
    Result Capture(CapturedScreen& screen) override {
        CapturedScreen real;
        const auto t0 = std::chrono::steady_clock::now();
        const Result result = real_.Capture(real);
        captureMs_.store(captureMs_.load() + Ms(std::chrono::steady_clock::now() - t0));
        screen = (captures_++ % 2 ? a_ : b_).screen();
        screen.drawn = painter_ ? real.drawn : nullptr;
        return result;
    }
    Change WaitForChange(int timeoutMs) override {
        if (!painter_)
            return Change::kChanged;
        const auto t0 = std::chrono::steady_clock::now();
        XSetForeground(painter_, gc_, captures_ % 2 ? 0x336699 : 0x993366);
        for (int tile : kFewTiles) {
            XFillRectangle(painter_, DefaultRootWindow(painter_), gc_, (tile % 16) * 120 + 10,
                           (tile / 16) * 135 + 10, 70, 30);
            if (!oneRequest_)
                XFlush(painter_);  // otherwise Xlib joins the fills into one request
        }
        XSync(painter_, False);
        const auto t1 = std::chrono::steady_clock::now();
        drawingMs_.store(drawingMs_.load() + Ms(t1 - t0));
        const Change change = real_.WaitForChange(timeoutMs);
        waitMs_.store(waitMs_.load() + Ms(std::chrono::steady_clock::now() - t1));
        return change;
    }
    ScreenSourceStatus Failure() const override { return {}; }
    double drawingMs() const { return drawingMs_; }
    double captureMs() const { return captureMs_; }
    double waitMs() const { return waitMs_; }

    static constexpr int kFewTiles[] = {3, 21, 40, 66, 90, 117};

  private:
    ScreenSource& real_;
    const Desktop& a_;
    const Desktop& b_;
    Display* painter_;
    bool oneRequest_;
    GC gc_{};
    long captures_ = 0;
    std::atomic<double> drawingMs_{0};  // written by the capture thread only
    std::atomic<double> captureMs_{0};  // time in the real source's Capture(), likewise
    std::atomic<double> waitMs_{0};     // time in its WaitForChange(), likewise
};

struct Steady {
    double frameMs = 0;  // wall time per frame in steady state, the X drawing taken off
    double bytesPerFrame = 0;
    double captureMs = 0;  // per frame, in the real source's Capture()
    double waitMs = 0;     // per frame, in its WaitForChange() (the X damage event's way)
};

// Runs the capture thread on `source` and takes its frames as the GUI thread would (every frame
// sent), timing `frames` frames after a few warm-up ones.
Steady RunSteady(BenchSource& source, int workers, int frames) {
    std::mutex mutex;
    std::condition_variable woken;
    auto channel = std::make_shared<ScreenUpChannel>([&] {
        std::lock_guard lock(mutex);
        woken.notify_one();
    });
    ScreenUpPacing pacing;
    pacing.encodeWorkers = workers;
    ScreenUpCaptureThread thread({0, 0, kW, kH, kW, kH, 70}, source, channel, 0, pacing);
    constexpr int kWarm = 4;
    std::chrono::steady_clock::time_point start;
    double drawingAtStart = 0, captureAtStart = 0, waitAtStart = 0;
    double bytes = 0;
    for (int taken = 0; taken < kWarm + frames;) {
        std::optional<ScreenUpFrame> frame = channel->Take();
        if (!frame) {
            std::unique_lock lock(mutex);
            woken.wait_for(lock, std::chrono::milliseconds(5));
            continue;
        }
        channel->GiveVerdict(frame->number, true);
        if (++taken == kWarm) {
            start = std::chrono::steady_clock::now();
            drawingAtStart = source.drawingMs();
            captureAtStart = source.captureMs();
            waitAtStart = source.waitMs();
        }
        if (taken > kWarm)
            bytes += static_cast<double>(frame->packet->data.size());
    }
    // The drawing on the X screen stands in for the application that draws: not screen up's time.
    const double wall = Ms(std::chrono::steady_clock::now() - start) - (source.drawingMs() - drawingAtStart);
    const double capture = source.captureMs() - captureAtStart, wait = source.waitMs() - waitAtStart;
    thread.Stop();
    return {wall / frames, bytes / frames, capture / frames, wait / frames};
}

// The bare serial steps of a full-change frame, each alone, averaged: XShm capture, TurboJPEG q70 of
// the full strip, libdeflate at the product's level of the full block.
struct BareSteps {
    double captureMs = 0, jpegMs = 0, deflateMs = 0;
    double sum() const { return captureMs + jpegMs + deflateMs; }
};

BareSteps MeasureBareSteps(ScreenSource& capture, int rounds) {
    const auto strip = FullStrip(TestDesktop());
    const auto block = FullBlock(TestDesktop());
    TileJpegEncoder jpeg(70, 420);
    TileDeflater deflate(kFrameDeflateLevel);
    CapturedScreen screen;
    BareSteps steps;
    capture.Capture(screen);
    jpeg.Encode(strip.data(), 128 * 120, 128 * 480, 135);
    deflate.Compress(block);
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        capture.Capture(screen);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(jpeg.Encode(strip.data(), 128 * 120, 128 * 480, 135).size());
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(deflate.Compress(block).size());
        const auto t3 = std::chrono::steady_clock::now();
        steps.captureMs += Ms(t1 - t0);
        steps.jpegMs += Ms(t2 - t1);
        steps.deflateMs += Ms(t3 - t2);
    }
    steps.captureMs /= rounds;
    steps.jpegMs /= rounds;
    steps.deflateMs /= rounds;
    return steps;
}

// Row: a full-change 1080p frame over the sum of its bare serial steps. Arg: encoding workers
// (0 = the serial path, for comparison; the product uses ScreenUpPacing's default).
void BM_ScreenUpFullChange(benchmark::State& state) {
    auto full = Capturer(state);  // never watched for changes: every capture is the whole screen
    if (!full)
        return;
    const int workers = static_cast<int>(state.range(0));
    static const Desktop shifted = Shifted(TestDesktop());
    BenchSource source(*full, TestDesktop(), shifted, nullptr);
    for (auto _ : state) {
        // Steady state and the bare steps alternate, so both see the same load.
        Steady steady;
        BareSteps bare;
        for (int round = 0; round < 3; ++round) {
            const Steady s = RunSteady(source, workers, 30);
            const BareSteps b = MeasureBareSteps(*full, 10);
            steady.frameMs += s.frameMs / 3;
            steady.bytesPerFrame = s.bytesPerFrame;
            bare.captureMs += b.captureMs / 3;
            bare.jpegMs += b.jpegMs / 3;
            bare.deflateMs += b.deflateMs / 3;
        }
        state.counters["frame_ms"] = steady.frameMs;
        state.counters["bare_capture_ms"] = bare.captureMs;
        state.counters["bare_jpeg_ms"] = bare.jpegMs;
        state.counters["bare_deflate_ms"] = bare.deflateMs;
        state.counters["bytes_per_frame"] = steady.bytesPerFrame;
        state.counters["table_value"] = steady.frameMs / bare.sum();
    }
    if (workers == ScreenUpPacing{}.encodeWorkers) {
        state.SetLabel(
            "Screen up, full-change 1080p frame|the bare steps, serial (XShm capture + TurboJPEG q70 strip + "
            "libdeflate level 9)");
        state.counters["table_goal"] = 0.65;
    }
}
BENCHMARK(BM_ScreenUpFullChange)
    ->Arg(ScreenUpPacing{}.encodeWorkers)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Row: 6 of 128 tiles drawn on the X screen each frame, each as its own drawing (as separate changes
// of a desktop come), over the full-change frame of the same run. Beside it, the same 6 areas drawn
// in one request: the X server reports such a request's damage as its bounding box, here about half
// the screen, which is fetched and compared whole.
void BM_ScreenUpSixTiles(benchmark::State& state) {
    auto full = Capturer(state);
    auto watched = Capturer(state);  // watched for changes: captures what X damage reports
    auto watchedToo = Capturer(state);
    if (!full || !watched || !watchedToo)
        return;
    // Closed after the sources below, which free their drawing context on it.
    const std::unique_ptr<Display, int (*)(Display*)> painter(XOpenDisplay(nullptr), XCloseDisplay);
    if (!painter) {
        state.SkipWithError("no X display to draw on");
        return;
    }
    static const Desktop shifted = Shifted(TestDesktop());
    static const Desktop fewChanged = FewTilesChanged(TestDesktop());
    BenchSource fullSource(*full, TestDesktop(), shifted, nullptr);
    BenchSource fewSource(*watched, TestDesktop(), fewChanged, painter.get());
    BenchSource boundsSource(*watchedToo, TestDesktop(), fewChanged, painter.get(), true);
    for (auto _ : state) {
        double fullMs = 0, fewMs = 0, fewBytes = 0, fewCaptureMs = 0, fewWaitMs = 0, boundsMs = 0;
        for (int round = 0; round < 3; ++round) {
            fullMs += RunSteady(fullSource, ScreenUpPacing{}.encodeWorkers, 30).frameMs / 3;
            const Steady few = RunSteady(fewSource, ScreenUpPacing{}.encodeWorkers, 200);
            fewMs += few.frameMs / 3;
            fewCaptureMs += few.captureMs / 3;
            fewWaitMs += few.waitMs / 3;
            fewBytes = few.bytesPerFrame;
            boundsMs += RunSteady(boundsSource, ScreenUpPacing{}.encodeWorkers, 200).frameMs / 3;
        }
        state.counters["full_frame_ms"] = fullMs;
        state.counters["few_frame_ms"] = fewMs;
        state.counters["few_bytes_per_frame"] = fewBytes;
        state.counters["few_capture_ms"] = fewCaptureMs;
        state.counters["few_wait_ms"] = fewWaitMs;
        // Every 30th frame carries all tiles: that frame's share of each frame, at the full frame's cost.
        state.counters["forced_share_ms"] = fullMs / 30;
        state.counters["one_request_frame_ms"] = boundsMs;
        state.counters["one_request_to_full_ratio"] = boundsMs / fullMs;
        state.counters["table_value"] = fewMs / fullMs;
    }
    state.SetLabel("Screen up, 6 tiles changed|the full-change frame");
    state.counters["table_goal"] = 0.06;
}
BENCHMARK(BM_ScreenUpSixTiles)->Iterations(1)->Unit(benchmark::kMillisecond);

// The steps of a 6-tile frame without X: the compare and strip of the drawn tiles (the capture
// thread's part) and the JPEG, block and deflate (a worker's part).
void BM_SixTilesSteps(benchmark::State& state) {
    static const Desktop fewChanged = FewTilesChanged(TestDesktop());
    ScreenUpFrameBuilder builder({0, 0, kW, kH, kW, kH, 70});
    ScreenUpFrameEncoder encoder(70);
    ScreenUpJob job;
    ScreenUpFrame frame;
    std::uint32_t counter = 0;
    std::vector<ScreenRect> drawn;
    for (int tile : BenchSource::kFewTiles)
        drawn.push_back({(tile % 16) * 120 + 10, (tile / 16) * 135 + 10, 70, 30});
    builder.Prepare(TestDesktop().screen(), counter, job);
    double prepareMs = 0, encodeMs = 0, forcedMs = 0;
    long frames = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        builder.Prepare((frames % 2 ? TestDesktop() : fewChanged).screen(), counter, job, &drawn);
        const auto t1 = std::chrono::steady_clock::now();
        encoder.Encode(job, frame);
        const auto t2 = std::chrono::steady_clock::now();
        prepareMs += Ms(t1 - t0);
        encodeMs += Ms(t2 - t1);
        if (job.forced)
            forcedMs += Ms(t2 - t0);
        ++frames;
    }
    state.counters["prepare_ms"] = prepareMs / frames;
    state.counters["encode_ms"] = encodeMs / frames;
    state.counters["tiles"] = static_cast<double>(job.listed.size());
    // Every 30th capture is a forced frame of all 128 tiles: its share of the mean above.
    state.counters["forced_share_ms"] = forcedMs / frames;
}
BENCHMARK(BM_SixTilesSteps)->Unit(benchmark::kMillisecond);

// ---- The podium PC's side: inflate, read the block, decode the strip ----

void BM_PodiumDecodeFullFrame(benchmark::State& state) {
    const auto block = FullBlock(TestDesktop());
    const CPacket packet = MakeFramePacket(block, 0);
    TileJpegDecoder decoder;
    TileInflater inflater;
    TileFrameView view;
    std::vector<std::uint8_t> strip(std::size_t(kW) * kH * 4);
    for (auto _ : state) {
        inflater.Inflate(packet);
        ParseTileFrameBlock(inflater.block(), 128, view);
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
