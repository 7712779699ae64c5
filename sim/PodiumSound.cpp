#include "sim/PodiumSound.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace orvane::sim {
namespace {

// Power of one frequency in a windowed block (Goertzel).
double PowerAt(const std::vector<double>& x, double hz, int rate) {
    const double w = 2 * std::numbers::pi * hz / rate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

void PutLe(std::uint8_t* p, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<std::int16_t> SamplesOf(std::span<const std::uint8_t> bytes) {
    std::vector<std::int16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return out;
}

SoundMeasure MeasureSound(std::span<const std::int16_t> samples, int rate) {
    SoundMeasure m;
    m.samples = samples.size();
    if (samples.empty())
        return m;
    double sum = 0;
    for (std::int16_t s : samples) {
        sum += double(s) * s;
        m.peak = std::max(m.peak, std::abs(int(s)));
    }
    m.rms = std::sqrt(sum / samples.size());
    if (m.peak == 0)
        return m;
    // Coarse search every 20 Hz, then 1 Hz steps around the best.
    std::vector<double> x(samples.size());
    const double n = static_cast<double>(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        x[i] = samples[i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n));
    double best = 20, bestPower = -1;
    for (double hz = 20; hz < rate / 2.0 - 10; hz += 20) {
        const double p = PowerAt(x, hz, rate);
        if (p > bestPower) {
            bestPower = p;
            best = hz;
        }
    }
    const double around = best;
    for (double hz = around - 19; hz <= around + 19; hz += 1) {
        if (hz <= 0)
            continue;
        const double p = PowerAt(x, hz, rate);
        if (p > bestPower) {
            bestPower = p;
            best = hz;
        }
    }
    m.dominantHz = best;
    return m;
}

WavWriter::~WavWriter() {
    if (file_ != nullptr)
        std::fclose(file_);
}

bool WavWriter::Open(const std::string& path, int rate, std::string& error) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    rate_ = rate;
    WriteHeader();
    return true;
}

void WavWriter::WriteHeader() {
    std::uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    PutLe(h + 4, 36 + dataBytes_, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe(h + 16, 16, 4);                                     // format block size
    PutLe(h + 20, 1, 2);                                      // PCM
    PutLe(h + 22, 1, 2);                                      // mono
    PutLe(h + 24, static_cast<std::uint32_t>(rate_), 4);      // frames per second
    PutLe(h + 28, static_cast<std::uint32_t>(rate_) * 2, 4);  // bytes per second
    PutLe(h + 32, 2, 2);                                      // bytes per frame
    PutLe(h + 34, 16, 2);                                     // bits per sample
    std::memcpy(h + 36, "data", 4);
    PutLe(h + 40, dataBytes_, 4);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file_);
    std::fseek(file_, 0, SEEK_END);
}

void WavWriter::Append(std::span<const std::int16_t> samples) {
    if (file_ == nullptr || samples.empty())
        return;
    // Stop short of the format's 4 GiB limit.
    if (dataBytes_ > 0x7FFFFFFFu - samples.size() * 2)
        return;
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        PutLe(bytes.data() + 2 * i, static_cast<std::uint16_t>(samples[i]), 2);
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    dataBytes_ += static_cast<std::uint32_t>(bytes.size());
    WriteHeader();
    std::fflush(file_);
}

}  // namespace orvane::sim
