// Remote control's costs on the pad, on a 1920 x 1080 desktop of the podium PC (gradients, windows
// with text-like strokes, a photo-like area), in tiles of 120 x 135 (the grid of 16 x 8), JPEG
// quality 70 with 4:2:0 chroma as the podium PC sends them:
//  - the table row "Receive, full 1080p frame": a full-change frame through the frame sink (inflate,
//    block, JPEG rows into the picture) over a bare TurboJPEG decode of the same strip with the
//    sink's flags (BGRA, fast DCT, fast upsampling) into a kept buffer, in the same run; beside it a
//    frame with 5 % of the tiles changed, its ratio to the full frame, and page faults per frame;
//  - how far fast and smooth upsampling are from the desktop that was encoded;
//  - painting the picture onto the pad's screen (a QImage of the pad's size), whole or one tile.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <sys/resource.h>
#include <time.h>
#include <turbojpeg.h>

#include <QPainter>
#include <QRegion>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include "protocol/TileCodec.h"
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

constexpr TileGrid kGrid{kTileW, kTileH, kPerRow, kTiles / kPerRow};

// The listed tiles side by side, JPEG q70 4:2:0 (as the podium PC sends them), in a frame packet.
Frame MakeFrame(const std::vector<std::uint8_t>& desktop, const std::vector<std::int32_t>& indices) {
    Frame f;
    f.stripWidth = static_cast<int>(indices.size()) * kTileW;
    const std::size_t pitch = std::size_t(f.stripWidth) * 4;
    std::vector<std::uint8_t> strip(pitch * kTileH);
    GatherTiles(kGrid, indices, desktop.data(), std::size_t(kW) * 4, strip.data());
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

// The bare library step: TurboJPEG decodes the strip into a kept BGRA buffer, with the flags the
// frame sink decodes with (or with smooth upsampling, for the comparison of the two).
struct BareDecoder {
    explicit BareDecoder(int flags = TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) : flags(flags) {}
    tjhandle handle = tjInitDecompress();
    int flags;
    std::vector<std::uint8_t> out;
    ~BareDecoder() { tjDestroy(handle); }
    void Decode(const Frame& f) {
        out.resize(std::size_t(f.stripWidth) * kTileH * 4);
        tjDecompress2(handle, f.jpeg.data(), static_cast<unsigned long>(f.jpeg.size()), out.data(),
                      f.stripWidth, f.stripWidth * 4, kTileH, TJPF_BGRA, flags);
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

// The table row, the 5 % frame and the page faults, measured side by side in one run.
void BM_ReceiveFullFrame(benchmark::State& state) {
    CRHInfo rh;
    Configure(rh);
    CFrameSink sink(rh);
    BareDecoder bare;
    TileInflater inflater;  // the sink's own inflate step, alone
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {  // warm: buffers at their steady sizes
            sink.Apply(FullFrame().packet);
            sink.Apply(PartialFrame().packet);
            bare.Decode(FullFrame());
        }
        // Interleaved rounds, the best of each: other work on the machine only ever adds time.
        double bareMs = 1e9, fullMs = 1e9, partialMs = 1e9, inflateMs = 1e9;
        for (int round = 0; round < 8; ++round) {
            bareMs = std::min(bareMs, MillisecondsPer(6, [&] { bare.Decode(FullFrame()); }));
            inflateMs =
                std::min(inflateMs, MillisecondsPer(6, [&] { inflater.Inflate(FullFrame().packet); }));
            fullMs = std::min(fullMs, MillisecondsPer(6, [&] { sink.Apply(FullFrame().packet); }));
            partialMs = std::min(partialMs, MillisecondsPer(30, [&] { sink.Apply(PartialFrame().packet); }));
        }
        const long before = PageFaults();
        for (int i = 0; i < 100; ++i)
            sink.Apply(i % 2 ? PartialFrame().packet : FullFrame().packet);
        const long faults = PageFaults() - before;
        state.SetLabel(
            "Receive, full 1080p frame|bare TurboJPEG decode of the same strip (BGRA, fast DCT, fast "
            "upsampling)");
        state.counters["table_value"] = fullMs / bareMs;
        state.counters["table_goal"] = 1.15;
        state.counters["bare_decode_ms"] = bareMs;
        state.counters["full_apply_ms"] = fullMs;
        // The frame's inflate (libdeflate, zlib format, as the wire has it) is part of the row; what
        // the sink adds to the two bare steps is the rest.
        state.counters["inflate_ms"] = inflateMs;
        state.counters["apply_to_bare_decode_plus_inflate"] = fullMs / (bareMs + inflateMs);
        state.counters["five_percent_ms"] = partialMs;
        state.counters["five_percent_to_full_ratio"] = partialMs / fullMs;
        state.counters["page_faults_per_frame"] = faults / 100.0;
    }
}
BENCHMARK(BM_ReceiveFullFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// Fast against smooth upsampling: the time of each bare decode and how far each lands from the
// desktop that was encoded (mean and largest per-channel difference over the whole frame).
void BM_UpsamplingFastAgainstSmooth(benchmark::State& state) {
    const std::vector<std::uint8_t> desktop = MakeDesktop(3);
    BareDecoder fast, smooth(TJFLAG_FASTDCT);
    std::vector<std::uint8_t> picture(desktop.size());
    auto error = [&](const BareDecoder& d, double& mean, int& worst) {
        std::vector<std::int32_t> all(kTiles);
        for (int i = 0; i < kTiles; ++i)
            all[i] = i;
        ScatterTiles(kGrid, all, d.out.data(), picture.data(), std::size_t(kW) * 4, kW, kH);
        long long sum = 0;
        worst = 0;
        for (std::size_t i = 0; i < desktop.size(); ++i) {
            if (i % 4 == 3)
                continue;
            const int diff = std::abs(int(picture[i]) - int(desktop[i]));
            sum += diff;
            worst = std::max(worst, diff);
        }
        mean = static_cast<double>(sum) / (double(kW) * kH * 3);
    };
    for (auto _ : state) {
        double fastMs = 1e9, smoothMs = 1e9;
        for (int round = 0; round < 6; ++round) {
            fastMs = std::min(fastMs, MillisecondsPer(6, [&] { fast.Decode(FullFrame()); }));
            smoothMs = std::min(smoothMs, MillisecondsPer(6, [&] { smooth.Decode(FullFrame()); }));
        }
        double fastMean = 0, smoothMean = 0;
        int fastWorst = 0, smoothWorst = 0;
        error(fast, fastMean, fastWorst);
        error(smooth, smoothMean, smoothWorst);
        state.counters["fast_ms"] = fastMs;
        state.counters["smooth_ms"] = smoothMs;
        state.counters["fast_to_smooth_time"] = fastMs / smoothMs;
        state.counters["fast_mean_error"] = fastMean;
        state.counters["smooth_mean_error"] = smoothMean;
        state.counters["fast_worst_error"] = fastWorst;
        state.counters["smooth_worst_error"] = smoothWorst;
    }
}
BENCHMARK(BM_UpsamplingFastAgainstSmooth)->Iterations(1)->Unit(benchmark::kMillisecond);

// Picture size to pad screen size: 1:1, a smaller monitor stretched up, a pad smaller than the
// desktop; the whole picture (a full frame's repaint) or one tile's window area (a click's).
void BM_Paint(benchmark::State& state) {
    const int pw = static_cast<int>(state.range(0)), ph = static_cast<int>(state.range(1));
    const int cw = static_cast<int>(state.range(2)), ch = static_cast<int>(state.range(3));
    const bool oneTile = state.range(4) != 0;
    CRHInfo rh;
    Configure(rh);
    CFrameSink sink(rh);
    sink.Apply(FullFrame().packet);
    if (pw != kW || ph != kH) {
        rh.SetFrameSize(pw, ph);
        sink.FollowFrameSize();
    }
    QImage canvas(cw, ch, QImage::Format_RGB32);
    const QRegion region = oneTile ? QRegion(cw / 3, ch / 3, kTileW * cw / pw + 4, kTileH * ch / ph + 4)
                                   : QRegion(canvas.rect());
    for (auto _ : state) {
        QPainter painter(&canvas);
        sink.Paint(painter, canvas.rect(), region);
    }
}
BENCHMARK(BM_Paint)
    ->Args({1920, 1080, 1920, 1080, 0})
    ->Args({1366, 768, 1920, 1080, 0})
    ->Args({1920, 1080, 1280, 800, 0})
    ->Args({1920, 1080, 1920, 1080, 1})
    ->Args({1920, 1080, 1280, 800, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane
