#include "media/soundup/SoundStream.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace orvane {
namespace {

// Taps of the low-pass: a transition band of about 5.5 × rate / taps (2.8 kHz at 48 kHz), stop band
// beyond −70 dB, delay (taps − 1) / 2 frames (under 1 ms).
constexpr int kTaps = 95;

}  // namespace

float SampleValue(const std::uint8_t* sample, SampleType type) {
    if (type == SampleType::kInt16) {
        std::int16_t v;
        std::memcpy(&v, sample, sizeof v);
        return static_cast<float>(v);
    }
    float v;
    std::memcpy(&v, sample, sizeof v);
    return v * 32767.0f;
}

std::int16_t ToSample(float value) {
    if (std::isnan(value))
        return 0;
    if (value >= 32767.0f)
        return 32767;
    if (value <= -32768.0f)
        return -32768;
    return static_cast<std::int16_t>(value);  // toward zero
}

std::vector<float> DecimationTaps(int rate) {
    (void)rate;  // the cut-off is a fixed fraction of the rate, so the taps are the same for every rate
    const double cutoff = 0.45 / kSoundDecimation;  // cycles per input frame
    std::vector<float> taps(kTaps);
    const double middle = (kTaps - 1) / 2.0;
    double sum = 0;
    std::vector<double> h(kTaps);
    for (int n = 0; n < kTaps; ++n) {
        const double x = n - middle;
        const double sinc =
            x == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
        const double w = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * n / (kTaps - 1)) +
                         0.08 * std::cos(4 * std::numbers::pi * n / (kTaps - 1));
        h[n] = sinc * w;
        sum += h[n];
    }
    for (int n = 0; n < kTaps; ++n)
        taps[n] = static_cast<float>(h[n] / sum);
    return taps;
}

SoundStream::SoundStream(SoundStreamTimings timings, bool lowPass) : timings_(timings), lowPass_(lowPass) {
    samples_.reserve(kSoundPacketBytes);
}

void SoundStream::Configure(const AudioFormat& format) {
    format_ = format;
    taps_ = lowPass_ ? DecimationTaps(format.rate) : std::vector<float>{1.0f};
    // The window starts full of silence, so the first output needs no special case.
    mono_.assign(taps_.size() - 1, 0.0f);
    next_ = 0;
}

void SoundStream::Push(const AudioBlock& block, Clock::time_point now, std::vector<Block>& out) {
    if (!started_ || !(block.format == format_))
        Configure(block.format);
    started_ = true;
    lastData_ = now;
    silenceSent_ = false;
    if (block.frames == 0 || block.format.channels < 1 || block.data == nullptr)
        return;

    const int channels = block.format.channels;
    const std::size_t sampleBytes = static_cast<std::size_t>(block.format.BytesPerSample());
    const float scale = 1.0f / static_cast<float>(channels);
    const std::size_t base = mono_.size();
    mono_.resize(base + block.frames);
    const std::uint8_t* p = block.data;
    for (std::size_t f = 0; f < block.frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c, p += sampleBytes)
            sum += SampleValue(p, block.format.type);
        mono_[base + f] = sum * scale;
    }

    const std::size_t taps = taps_.size();
    while (next_ + taps <= mono_.size()) {
        const float* window = mono_.data() + next_;
        float acc = 0;
        for (std::size_t t = 0; t < taps; ++t)
            acc += taps_[t] * window[t];
        Append(ToSample(std::round(acc)), out);
        next_ += kSoundDecimation;
    }
    // Keep the window of the next output (its start and everything after).
    const std::size_t keep = std::min(next_, mono_.size());
    mono_.erase(mono_.begin(), mono_.begin() + static_cast<std::ptrdiff_t>(keep));
    next_ -= keep;
}

void SoundStream::Append(std::int16_t sample, std::vector<Block>& out) {
    const auto u = static_cast<std::uint16_t>(sample);
    samples_.push_back(static_cast<std::uint8_t>(u & 0xFF));
    samples_.push_back(static_cast<std::uint8_t>(u >> 8));
    if (samples_.size() >= kSoundPacketBytes) {
        out.push_back(std::move(samples_));
        samples_ = Block();
        samples_.reserve(kSoundPacketBytes);
    }
}

void SoundStream::EmitSilence(std::vector<Block>& out) {
    samples_.resize(kSoundPacketBytes, 0);
    out.push_back(std::move(samples_));
    samples_ = Block();
    samples_.reserve(kSoundPacketBytes);
}

SoundStream::Clock::time_point SoundStream::NextSilence(bool deviceIdle) const {
    if (!started_)
        return Clock::time_point::min();
    if (!silenceSent_)
        return lastData_ +
               std::chrono::milliseconds(deviceIdle ? timings_.silenceAfterMs : timings_.stallAfterMs);
    return lastSilence_ + std::chrono::milliseconds(timings_.silenceRepeatMs);
}

void SoundStream::Idle(Clock::time_point now, bool deviceIdle, std::vector<Block>& out) {
    if (!started_) {
        // Silence is counted from the first call.
        started_ = true;
        lastData_ = now;
        return;
    }
    if (!silenceSent_) {
        const int after = deviceIdle ? timings_.silenceAfterMs : timings_.stallAfterMs;
        if (now - lastData_ > std::chrono::milliseconds(after)) {
            // The samples collected so far go first, then silence up to a whole block.
            EmitSilence(out);
            silenceSent_ = true;
            lastSilence_ = now;
        }
        return;
    }
    if (now - lastSilence_ >= std::chrono::milliseconds(timings_.silenceRepeatMs)) {
        EmitSilence(out);
        lastSilence_ = now;
    }
}

}  // namespace orvane
