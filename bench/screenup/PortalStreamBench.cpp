// A Wayland session's screen up: what the PipeWire stream costs the pad per picture and over time.
//  - a 1080p stream frame converted into the encoder's BGRA input, against a bare memcpy of the same
//    bytes in the same loop (the copy the stream's data thread would make anyway), per instruction
//    path;
//  - (PortalStillStreamBench.cpp) the CPU of screen up over a stream whose picture does not change.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/PixelConvert.h"

namespace orvane {
namespace {

constexpr int kW = 1920, kH = 1080;

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double>& values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Arg: the path (0 = the one the stream uses, then AVX2, SSSE3, SSE2). RGBx: R and B trade places.
void BM_StreamFrameToEncoderInputRgbx(benchmark::State& state) {
    const PixelPath paths[] = {PixelPath::kBest, PixelPath::kAvx2, PixelPath::kSsse3, PixelPath::kSse2};
    const PixelPath path = paths[state.range(0)];
    if (!PixelPathAvailable(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    const std::size_t bytes = std::size_t(kW) * kH * 4;
    std::vector<std::uint8_t> stream(bytes), picture(bytes), copy(bytes);
    std::uint32_t seed = 1;
    for (std::uint8_t& b : stream)
        b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    // Per-iteration times: the ratio of the medians carries a busy machine's preemptions least.
    std::vector<double> convertTimes, memcpyTimes;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ConvertToBgra(path, PixelOrder::kRgbx, stream.data(), kW * 4, picture.data(), kW * 4, kW, kH);
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), stream.data(), bytes);
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        convertTimes.push_back(Ms(t1 - t0));
        memcpyTimes.push_back(Ms(t2 - t1));
    }
    const double convertMs = Median(convertTimes), memcpyMs = Median(memcpyTimes);
    state.counters["convert_ms"] = convertMs;
    state.counters["memcpy_ms"] = memcpyMs;
    state.counters["ratio_to_memcpy"] = convertMs / memcpyMs;
    if (state.range(0) == 0) {
        state.SetLabel("Wayland, stream frame to encoder input (RGBx)|bare memcpy");
        state.counters["table_value"] = convertMs / memcpyMs;
        state.counters["table_goal"] = 1.2;
    }
}
BENCHMARK(BM_StreamFrameToEncoderInputRgbx)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace orvane
