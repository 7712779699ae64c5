// Sound up's cost and delay.
//
// StreamOneSecond: the CPU time to turn one second of captured sound (48 000 frames in blocks of
// 10 ms, as the capturer hands them over) into 8 000-sample/s packets, shown as "per_audio_second";
// divided by one second it is the share of one core while sound plays (the aim is at most 1 %).
//
// PlayToPacket: a private PulseAudio daemon, a player feeding silence, and at a random moment a burst;
// measured from the player's write of the burst to the first packet that holds it. "capture_ms" is
// the part until the capturer hands the burst over; the rest is the wait for the packet to fill
// (up to one packet, 500 ms).
//
// ProcessCpu: the whole process's CPU time (getrusage: every thread, user and system) while sound up
// runs against a private PulseAudio daemon, over the same process idle, as a share of one core. The
// daemon plays a tone itself (module-sine), or nothing (its sink suspended), so no player runs in this
// process. 60 s each (ORVANE_SOUNDUP_BENCH_SECONDS sets another length; the idle baseline is a third).
#include <benchmark/benchmark.h>
#include <pulse/simple.h>
#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <thread>

#include "media/soundup/SoundStream.h"
#include "media/soundup/SoundUp.h"
#include "support/PulseDaemon.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> ToneBytes(SampleType type, std::size_t frames) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2 * std::numbers::pi * 1000 * i / 48000.0);
        for (int c = 0; c < 2; ++c) {
            if (type == SampleType::kFloat32) {
                const float f = static_cast<float>(v);
                const auto* p = reinterpret_cast<const std::uint8_t*>(&f);
                bytes.insert(bytes.end(), p, p + 4);
            } else {
                const auto s = static_cast<std::int16_t>(v * 32767);
                const auto* p = reinterpret_cast<const std::uint8_t*>(&s);
                bytes.insert(bytes.end(), p, p + 2);
            }
        }
    }
    return bytes;
}

void StreamOneSecond(benchmark::State& state, SampleType type, bool lowPass) {
    const AudioFormat format{type, 48000, 2};
    const std::vector<std::uint8_t> second = ToneBytes(type, 48000);
    SoundStream stream({}, lowPass);
    std::vector<SoundStream::Block> out;
    const auto now = Clock::now();
    for (auto _ : state) {
        for (std::size_t at = 0; at < 48000; at += 480) {
            AudioBlock block{format, second.data() + at * format.BytesPerFrame(), 480, false};
            stream.Push(block, now, out);
        }
        benchmark::DoNotOptimize(out.data());
        out.clear();
    }
    state.counters["per_audio_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(StreamOneSecond, float_stereo, SampleType::kFloat32, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(StreamOneSecond, int16_stereo, SampleType::kInt16, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(StreamOneSecond, float_stereo_without_filter, SampleType::kFloat32, false)
    ->Unit(benchmark::kMicrosecond);

// Feeds silence into the default sink at real time and, when asked, one 20 ms burst.
class BurstPlayer {
  public:
    explicit BurstPlayer(const std::string& server) {
        thread_ = std::thread([this, server] { Play(server); });
    }
    ~BurstPlayer() {
        stop_ = true;
        thread_.join();
    }
    void Fire() { fire_ = true; }
    // When the burst's write returned; zero until then.
    Clock::time_point firedAt() const { return Clock::time_point(Clock::duration(firedAt_.load())); }

  private:
    void Play(const std::string& server) {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 2};
        const pa_buffer_attr attr{static_cast<std::uint32_t>(-1), 48000 * 8 * 20 / 1000,
                                  static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                                  static_cast<std::uint32_t>(-1)};
        int error = 0;
        pa_simple* s = pa_simple_new(server.c_str(), "bench", PA_STREAM_PLAYBACK, nullptr, "burst", &spec,
                                     nullptr, &attr, &error);
        if (s == nullptr)
            return;
        std::vector<float> chunk(240 * 2);  // 5 ms
        while (!stop_) {
            const bool burst = fire_.exchange(false);
            for (int i = 0; i < 4 && burst; ++i) {
                for (std::size_t f = 0; f < 240; ++f)
                    chunk[2 * f] = chunk[2 * f + 1] =
                        static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * f / 48));
                if (i == 0)
                    firedAt_ = Clock::now().time_since_epoch().count();
                pa_simple_write(s, chunk.data(), chunk.size() * 4, &error);
            }
            std::fill(chunk.begin(), chunk.end(), 0.0f);
            pa_simple_write(s, chunk.data(), chunk.size() * 4, &error);
        }
        pa_simple_free(s);
    }

    std::atomic<bool> stop_{false};
    std::atomic<bool> fire_{false};
    std::atomic<Clock::rep> firedAt_{0};
    std::thread thread_;
};

bool Loud(const AudioBlock& b) {
    for (std::size_t i = 0; i < b.frames * b.format.channels; ++i) {
        const std::uint8_t* p = b.data + i * b.format.BytesPerSample();
        const float v = b.format.type == SampleType::kFloat32 ? [&] { float f; std::memcpy(&f, p, 4); return f; }()
                                                              : [&] { std::int16_t s; std::memcpy(&s, p, 2); return s / 32768.0f; }();
        if (std::abs(v) > 0.1f)
            return true;
    }
    return false;
}

bool Loud(const SoundStream::Block& b) {
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        if (std::abs(static_cast<std::int16_t>(b[i] | (b[i + 1] << 8))) > 3000)
            return true;
    return false;
}

void PlayToPacket(benchmark::State& state) {
    testing_support::PulseDaemon daemon;
    if (!daemon.ready()) {
        state.SkipWithError("no private PulseAudio daemon");
        return;
    }
    AudioCaptureOptions options;
    options.server = daemon.server();
    options.rate = 48000;
    options.fragmentMs = SoundUpSettings().capture.fragmentMs;  // as sound up records
    std::string error;
    auto capture = MakeAudioCapture(options, &error);
    if (!capture) {
        state.SkipWithError(error.c_str());
        return;
    }
    BurstPlayer player(daemon.server());
    SoundStream stream;
    std::vector<SoundStream::Block> out;
    AudioBlock block;
    std::mt19937 random(42);
    // Until the sink runs at the player's pace.
    for (auto end = Clock::now() + std::chrono::seconds(3); Clock::now() < end;)
        capture->Read(block, 5);
    double captureSum = 0, worst = 0;
    for (auto _ : state) {
        // A random moment, so the burst lands anywhere in a packet.
        for (auto end = Clock::now() + std::chrono::milliseconds(random() % 500); Clock::now() < end;)
            if (capture->Read(block, 5) == AudioCapture::Result::kData)
                stream.Push(block, Clock::now(), out);
        out.clear();
        player.Fire();
        Clock::time_point captured{}, packed{};
        const auto limit = Clock::now() + std::chrono::seconds(5);
        while (packed == Clock::time_point{} && Clock::now() < limit) {
            const auto result = capture->Read(block, 5);
            if (result != AudioCapture::Result::kData)
                continue;
            if (captured == Clock::time_point{} && Loud(block))
                captured = Clock::now();
            stream.Push(block, Clock::now(), out);
            for (const auto& b : out)
                if (captured != Clock::time_point{} && Loud(b))
                    packed = Clock::now();
            out.clear();
        }
        if (packed == Clock::time_point{}) {
            state.SkipWithError("the burst never reached a packet");
            return;
        }
        const double total = std::chrono::duration<double>(packed - player.firedAt()).count();
        captureSum += std::chrono::duration<double, std::milli>(captured - player.firedAt()).count();
        worst = std::max(worst, total);
        state.SetIterationTime(total);
        // Let the burst's packet go by.
        for (auto end = Clock::now() + std::chrono::milliseconds(100); Clock::now() < end;)
            capture->Read(block, 5);
    }
    state.counters["capture_ms"] = captureSum / static_cast<double>(state.iterations());
    state.counters["worst_ms"] = worst * 1000;
}
BENCHMARK(PlayToPacket)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

// CPU seconds this process has used so far (every thread, user and system time).
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Times a thread of this process gave up the CPU to wait (its wake-ups), every thread together.
long ProcessWaits() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

struct CoreUse {
    double share = 0;        // of one core
    double wakeupsPerS = 0;  // voluntary context switches per second
};

// What this process uses while `seconds` pass (the calling thread sleeps through them).
CoreUse Measure(double seconds) {
    const double cpu = ProcessCpuSeconds();
    const long waits = ProcessWaits();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return {(ProcessCpuSeconds() - cpu) / wall, static_cast<double>(ProcessWaits() - waits) / wall};
}

double BenchSeconds() {
    const char* text = std::getenv("ORVANE_SOUNDUP_BENCH_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 60;
    return seconds >= 1 ? seconds : 60;
}

void ProcessCpu(benchmark::State& state, bool playing) {
    testing_support::PulseDaemon daemon;
    if (!daemon.ready()) {
        state.SkipWithError("no private PulseAudio daemon");
        return;
    }
    if (playing && daemon.PlaySine(1000) < 0) {
        state.SkipWithError("the daemon plays no tone");
        return;
    }
    const double seconds = BenchSeconds();
    CoreUse idle, running;
    long packets = 0;
    for (auto _ : state) {
        idle = Measure(seconds / 3);
        SoundUpSettings settings;
        settings.capture.server = daemon.server();
        CSoundUp soundUp(nullptr, nullptr, settings);
        if (!soundUp.Start()) {
            state.SkipWithError("sound up did not start");
            return;
        }
        // Past the connection and the first packets.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const long before = soundUp.packetsSent();
        running = Measure(seconds);
        packets = soundUp.packetsSent() - before;
        soundUp.Stop();
        state.SetIterationTime(seconds);
    }
    const double overIdle = std::max(0.0, running.share - idle.share) * 100;
    state.counters["idle_pct"] = idle.share * 100;
    state.counters["running_pct"] = running.share * 100;
    state.counters["wakeups_per_s"] = running.wakeupsPerS - idle.wakeupsPerS;
    state.counters["packets_per_s"] = static_cast<double>(packets) / seconds;
    state.counters["table_value"] = overIdle;
    state.counters["table_goal"] = 0.5;
    if (playing)
        state.SetLabel(
            "Sound up, whole process over idle (% of a core), a tone playing|the same process idle");
    else
        state.SetLabel(
            "Sound up, whole process over idle (% of a core), nothing playing|the same process idle");
}
BENCHMARK_CAPTURE(ProcessCpu, tone_playing, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(ProcessCpu, nothing_playing, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace orvane
