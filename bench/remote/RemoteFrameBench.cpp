// Remote control's costs on the pad, on a 1920 x 1080 desktop of the podium PC (gradients, windows
// with text-like strokes, a photo-like area), in tiles of 120 x 135 (the grid of 16 x 8):
//  - a full-change frame through the frame sink (inflate, block, JPEG strip, tiles into the picture)
//    against a bare TurboJPEG decode of the same strip, and their ratio measured in the same run;
//  - a frame with 5 % of the tiles changed, and its ratio to the full frame;
//  - page faults per frame over 100 frames in steady state;
//  - painting the picture stretched onto the pad's screen (a QImage of the pad's size).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <sys/resource.h>
#include <time.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <QPainter>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include "protocol/TileFrameBlock.h"
#include "protocol/TileJpeg.h"
#include "remote/core/FrameSink.h"

namespace orvane {
namespace {

constexpr int kW = 1920, kH = 1080, kTileW = 120, kTileH = 135, kPerRow = 16, kTiles = 128;

// BGRA, kW x kH.
std::vector<std::uint8_t> MakeDesktop(unsigned seed) {
    std::vector<std::uint8_t> d(std::size_t(kW) * kH * 4);
    std::mt19937 random(seed);
    auto set = [&](int x, int y, int r, int g, int b) {
        std::uint8_t* p = &d[(std::size_t(y) * kW + x) * 4];
        p[0] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
        p[1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
        p[2] = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
        p[3] = 255;
    };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            set(x, y, 20 + x * 80 / kW, 50 + y * 90 / kH, 110 + (x + y) * 70 / (kW + kH));
    const int windows[][4] = {{60, 40, 1000, 700}, {820, 260, 760, 600}, {1380, 60, 500, 960}};
    for (const auto& w : windows) {
        for (int y = w[1]; y < w[1] + w[3]; ++y)
            for (int x = w[0]; x < w[0] + w[2]; ++x) {
                const bool title = y < w[1] + 28;
                set(x, y, title ? 35 : 248, title ? 60 : 248, title ? 110 : 246);
            }
        for (int line = w[1] + 44; line + 14 < w[1] + w[3]; line += 20)
            for (int x = w[0] + 16; x < w[0] + w[2] - 16;) {
                const int word = 8 + static_cast<int>(random() % 56);
                for (int y = line; y < line + 11; ++y)
                    for (int dx = 0; dx < word && x + dx < w[0] + w[2] - 16; ++dx)
                        if (random() % 3 == 0)
                            set(x + dx, y, 25, 25, 30);
                x += word + 7;
            }
    }
    for (int y = 720; y < 1050; ++y)
        for (int x = 90; x < 700; ++x)
            set(x, y, 128 + static_cast<int>(100 * std::sin(x / 37.0) * std::cos(y / 23.0)) + random() % 16,
                128 + static_cast<int>(90 * std::sin((x + y) / 51.0)) + random() % 16,
                100 + static_cast<int>(80 * std::cos(x / 19.0)) + random() % 16);
    return d;
}

struct Frame {
    std::vector<std::uint8_t> jpeg;
    int stripWidth = 0;
    CPacket packet;
};

// The listed tiles side by side, JPEG q70 4:2:0 (as the podium PC sends them), in a frame packet.
Frame MakeFrame(const std::vector<std::uint8_t>& desktop, const std::vector<std::int32_t>& indices) {
    Frame f;
    f.stripWidth = static_cast<int>(indices.size()) * kTileW;
    const std::size_t pitch = std::size_t(f.stripWidth) * 4;
    std::vector<std::uint8_t> strip(pitch * kTileH);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const int t = indices[i];
        for (int y = 0; y < kTileH; ++y)
            std::memcpy(&strip[y * pitch + i * kTileW * 4],
                        &desktop[(std::size_t((t / kPerRow) * kTileH + y) * kW + (t % kPerRow) * kTileW) * 4],
                        kTileW * 4);
    }
    TileJpegEncoder encoder(70, 420);
    const auto jpeg = encoder.Encode(strip.data(), f.stripWidth, static_cast<int>(pitch), kTileH);
    f.jpeg.assign(jpeg.begin(), jpeg.end());
    std::vector<std::uint8_t> block;
    BuildTileFrameBlock(indices, f.jpeg, block);
    f.packet = MakeFramePacket(block, 1);
    return f;
}

const Frame& FullFrame() {
    static const Frame f = [] {
        std::vector<std::int32_t> all(kTiles);
        for (int i = 0; i < kTiles; ++i)
            all[i] = i;
        return MakeFrame(MakeDesktop(3), all);
    }();
    return f;
}

// 6 of 128 tiles, spread over the screen.
const Frame& PartialFrame() {
    static const Frame f = MakeFrame(MakeDesktop(5), {3, 21, 40, 66, 90, 117});
    return f;
}

void Configure(CRHInfo& rh) {
    rh.SetFrameSize(kW, kH);
    rh.SetMonitor({0, 0, kW, kH});
    rh.SetTileSize(kTileW, kTileH);
}

// The bare library step: TurboJPEG decodes the strip into a kept BGRA buffer.
struct BareDecoder {
    tjhandle handle = tjInitDecompress();
    std::vector<std::uint8_t> out;
    ~BareDecoder() { tjDestroy(handle); }
    void Decode(const Frame& f) {
        out.resize(std::size_t(f.stripWidth) * kTileH * 4);
        tjDecompress2(handle, f.jpeg.data(), static_cast<unsigned long>(f.jpeg.size()), out.data(),
                      f.stripWidth, f.stripWidth * 4, kTileH, TJPF_BGRA, TJFLAG_FASTDCT);
    }
};

long PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// CPU time of this thread: the machine is shared, and wall time would count the others' work.
template <typename F>
double MillisecondsPer(int rounds, F&& f) {
    const double start = ThreadCpuMs();
    for (int i = 0; i < rounds; ++i)
        f();
    return (ThreadCpuMs() - start) / rounds;
}

void BM_BareTurboJpegDecode(benchmark::State& state) {
    BareDecoder bare;
    for (auto _ : state)
        bare.Decode(FullFrame());
    state.counters["jpeg_bytes"] = static_cast<double>(FullFrame().jpeg.size());
}
BENCHMARK(BM_BareTurboJpegDecode)->Unit(benchmark::kMillisecond);

void BM_BareZlibInflate(benchmark::State& state) {
    const CPacket& p = FullFrame().packet;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(p.value));
    for (auto _ : state) {
        uLongf size = out.size();
        uncompress(out.data(), &size, p.data.data(), p.data.size());
    }
}
BENCHMARK(BM_BareZlibInflate)->Unit(benchmark::kMillisecond);

void BM_BareLibdeflateInflate(benchmark::State& state) {
    const CPacket& p = FullFrame().packet;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(p.value));
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        std::size_t size = 0;
        libdeflate_zlib_decompress(d, p.data.data(), p.data.size(), out.data(), out.size(), &size);
    }
    libdeflate_free_decompressor(d);
}
BENCHMARK(BM_BareLibdeflateInflate)->Unit(benchmark::kMillisecond);

void BM_ApplyFullFrame(benchmark::State& state) {
    CRHInfo rh;
    Configure(rh);
    CFrameSink sink(rh);
    for (auto _ : state)
        benchmark::DoNotOptimize(sink.Apply(FullFrame().packet));
    state.counters["packet_bytes"] = static_cast<double>(FullFrame().packet.data.size());
}
BENCHMARK(BM_ApplyFullFrame)->Unit(benchmark::kMillisecond);

void BM_ApplyFivePercentFrame(benchmark::State& state) {
    CRHInfo rh;
    Configure(rh);
    CFrameSink sink(rh);
    for (auto _ : state)
        benchmark::DoNotOptimize(sink.Apply(PartialFrame().packet));
}
BENCHMARK(BM_ApplyFivePercentFrame)->Unit(benchmark::kMillisecond);

// The ratios and the page faults, measured side by side in one run.
void BM_RatiosAndPageFaults(benchmark::State& state) {
    CRHInfo rh;
    Configure(rh);
    CFrameSink sink(rh);
    BareDecoder bare;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {  // warm: buffers at their steady sizes
            sink.Apply(FullFrame().packet);
            sink.Apply(PartialFrame().packet);
            bare.Decode(FullFrame());
        }
        // Interleaved rounds, the best of each: other work on the machine only ever adds time.
        double bareMs = 1e9, fullMs = 1e9, partialMs = 1e9;
        for (int round = 0; round < 6; ++round) {
            bareMs = std::min(bareMs, MillisecondsPer(8, [&] { bare.Decode(FullFrame()); }));
            fullMs = std::min(fullMs, MillisecondsPer(8, [&] { sink.Apply(FullFrame().packet); }));
            partialMs = std::min(partialMs, MillisecondsPer(40, [&] { sink.Apply(PartialFrame().packet); }));
        }
        const long before = PageFaults();
        for (int i = 0; i < 100; ++i)
            sink.Apply(i % 2 ? PartialFrame().packet : FullFrame().packet);
        const long faults = PageFaults() - before;
        state.counters["bare_decode_ms"] = bareMs;
        state.counters["full_apply_ms"] = fullMs;
        state.counters["full_to_bare_ratio"] = fullMs / bareMs;
        state.counters["five_percent_ms"] = partialMs;
        state.counters["five_percent_to_full_ratio"] = partialMs / fullMs;
        state.counters["page_faults_per_frame"] = faults / 100.0;
    }
}
BENCHMARK(BM_RatiosAndPageFaults)->Iterations(1)->Unit(benchmark::kMillisecond);

// Picture size to pad screen size: 1:1, a smaller monitor stretched up, a pad smaller than the desktop.
void BM_Paint(benchmark::State& state) {
    const int pw = static_cast<int>(state.range(0)), ph = static_cast<int>(state.range(1));
    const int cw = static_cast<int>(state.range(2)), ch = static_cast<int>(state.range(3));
    CRHInfo rh;
    Configure(rh);
    CFrameSink sink(rh);
    sink.Apply(FullFrame().packet);
    if (pw != kW || ph != kH) {
        rh.SetFrameSize(pw, ph);
        sink.FollowFrameSize();
    }
    QImage canvas(cw, ch, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&canvas);
        sink.Paint(painter, canvas.rect());
    }
}
BENCHMARK(BM_Paint)
    ->Args({1920, 1080, 1920, 1080})
    ->Args({1366, 768, 1920, 1080})
    ->Args({1920, 1080, 1280, 800})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane
