// SoundStream: turns what the capturer records into the sound packets' samples. Every frame is mixed
// down to one channel, low-passed and decimated by 6 (48 000 frames/s become 8 000 samples/s), and
// the 16-bit signed little-endian samples are cut into blocks of kSoundPacketBytes. When nothing has
// been recorded for a while (nothing plays, or the sound server stalls), blocks of silence keep the
// podium PC's player going, one block per block's worth of time.
//
// The low-pass is what keeps everything above the new Nyquist frequency (4 kHz at 8 000 samples/s)
// from folding back into the audible band as noise; without it a 6 kHz tone would come out as 2 kHz.
//
// No threads, no clock of its own (the caller passes the time), no allocation in steady state beyond
// the blocks it hands out. Thread: the capture thread (any one thread at a time).
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/AudioCapture.h"

namespace orvane {

// Bytes of samples in one sound packet (4 000 samples: half a second at 8 000 samples/s).
inline constexpr std::size_t kSoundPacketBytes = 8000;
// Input frames per output sample.
inline constexpr int kSoundDecimation = 6;
// The sound one packet holds, in milliseconds (at 48 000 frames/s before decimation).
inline constexpr int kSoundPacketMs = 500;

// One sample of a frame on the 16-bit scale: 16-bit samples as they are, float samples times 32767.
float SampleValue(const std::uint8_t* sample, SampleType type);
// A value on the 16-bit scale as a 16-bit sample: truncated toward zero, clipped to the 16-bit range
// (a float sample of 1.0 is 32767, of −1.0 is −32767); not-a-number is 0.
std::int16_t ToSample(float value);

struct SoundStreamTimings {
    // The device idle (nothing plays) for longer than this: the samples collected so far go out,
    // filled up with silence to a whole block.
    int silenceAfterMs = 50;
    // The same when the device is running but nothing has come for this long (a stalled sound server;
    // shorter gaps are only its delivery jitter, and their samples still come).
    int stallAfterMs = 1000;
    // While nothing is recorded, one block of silence per this period (a block plays 500 ms).
    int silenceRepeatMs = 500;
};

class SoundStream {
  public:
    using Clock = std::chrono::steady_clock;
    using Block = std::vector<std::uint8_t>;

    // `lowPass` false takes every sixth frame as it is (only for measuring what the filter does).
    explicit SoundStream(SoundStreamTimings timings = {}, bool lowPass = true);

    // A block recorded at `now`; finished sample blocks are appended to `out`. A block whose format
    // differs from the previous one starts the filter afresh (the samples collected so far stay).
    void Push(const AudioBlock& block, Clock::time_point now, std::vector<Block>& out);
    // Nothing was recorded up to `now`: the silence rule, appending to `out`. `deviceIdle`: the
    // device reports that nothing plays (rather than being late).
    void Idle(Clock::time_point now, bool deviceIdle, std::vector<Block>& out);

    // When Idle() hands out silence next if nothing is recorded until then (min() before the first
    // call: at once). `deviceIdle` as Idle() would be told.
    Clock::time_point NextSilence(bool deviceIdle) const;

    // The filter's taps for the current format (one tap of 1.0 without the low-pass).
    const std::vector<float>& Taps() const { return taps_; }
    // Samples collected toward the next block.
    std::size_t Pending() const { return samples_.size() / 2; }

  private:
    void Configure(const AudioFormat& format);
    void Append(std::int16_t sample, std::vector<Block>& out);
    void EmitSilence(std::vector<Block>& out);

    SoundStreamTimings timings_;
    bool lowPass_;
    AudioFormat format_;
    std::vector<float> taps_;
    std::vector<float> mono_;  // the filter's window: the last taps − 1 mixed frames, then the new ones
    std::size_t next_ = 0;     // where in `mono_` the next output's window starts
    Block samples_;            // 16-bit little-endian samples toward the next block
    bool started_ = false;
    Clock::time_point lastData_{};
    bool silenceSent_ = false;
    Clock::time_point lastSilence_{};
};

// The low-pass taps for decimating `rate` by kSoundDecimation: a Blackman-windowed sinc with its
// cut-off at 0.45 of the output rate (3.6 kHz at 48 000 frames/s), unity gain at 0 Hz.
std::vector<float> DecimationTaps(int rate);

}  // namespace orvane
