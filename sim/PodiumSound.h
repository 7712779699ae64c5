// What the simulated podium PC does with sound-up packets: measures each block (level, dominant
// frequency) for the log and keeps the samples as an 8 kHz mono WAV a person can listen to. The
// samples come from the pad and are untrusted: an odd byte count or a length field that does not
// match is reported, never trusted. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace orvane::sim {

// The rate the podium PC plays sound-up samples at (one sixth of a 48 kHz mix).
inline constexpr int kSoundUpRate = 8000;

struct SoundMeasure {
    std::size_t samples = 0;
    double rms = 0;         // on the 16-bit scale
    int peak = 0;           // largest magnitude
    double dominantHz = 0;  // 0 for silence
};

// 16-bit signed little-endian samples (a trailing odd byte is ignored).
std::vector<std::int16_t> SamplesOf(std::span<const std::uint8_t> bytes);
// Level and the strongest frequency (Hann-windowed, 1 Hz steps between 20 Hz and 3 980 Hz).
SoundMeasure MeasureSound(std::span<const std::int16_t> samples, int rate = kSoundUpRate);

// A WAV file that stays valid while it grows: the header's sizes are rewritten after every append.
class WavWriter {
  public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool Open(const std::string& path, int rate, std::string& error);
    bool open() const { return file_ != nullptr; }
    void Append(std::span<const std::int16_t> samples);

  private:
    void WriteHeader();
    std::FILE* file_ = nullptr;
    int rate_ = 0;
    std::uint32_t dataBytes_ = 0;
};

}  // namespace orvane::sim
