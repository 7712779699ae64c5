// The sound stream without a sound server: sample conversions, mix-down, decimation across block
// boundaries, the packet boundary, the low-pass filter's effect and the silence rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "media/soundup/SoundStream.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Blocks = std::vector<SoundStream::Block>;

// Interleaved frames of one format, fed to the stream in blocks of any size.
struct Frames {
    AudioFormat format;
    std::vector<std::uint8_t> bytes;

    std::size_t count() const { return bytes.size() / format.BytesPerFrame(); }
    AudioBlock Block(std::size_t first, std::size_t frames) const {
        AudioBlock b;
        b.format = format;
        b.data = bytes.data() + first * format.BytesPerFrame();
        b.frames = frames;
        return b;
    }
};

Frames Int16Frames(int channels, std::size_t frames,
                   const std::function<std::int16_t(std::size_t, int)>& value) {
    Frames f{{SampleType::kInt16, 48000, channels}, {}};
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const std::int16_t v = value(i, c);
            const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
            f.bytes.insert(f.bytes.end(), p, p + 2);
        }
    return f;
}

Frames FloatTone(double hz, double amplitude, double seconds, int channels = 2) {
    Frames f{{SampleType::kFloat32, 48000, channels}, {}};
    const auto frames = static_cast<std::size_t>(seconds * 48000);
    for (std::size_t i = 0; i < frames; ++i) {
        const float v = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / 48000.0));
        for (int c = 0; c < channels; ++c) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
            f.bytes.insert(f.bytes.end(), p, p + 4);
        }
    }
    return f;
}

std::vector<std::int16_t> SamplesOf(const Blocks& blocks) {
    std::vector<std::int16_t> out;
    for (const auto& b : blocks)
        for (std::size_t i = 0; i + 1 < b.size(); i += 2)
            out.push_back(static_cast<std::int16_t>(b[i] | (b[i + 1] << 8)));
    return out;
}

// Everything of `frames`, fed in blocks of the given sizes (repeating the list).
Blocks Feed(SoundStream& stream, const Frames& frames, const std::vector<std::size_t>& sizes) {
    Blocks out;
    const auto now = SoundStream::Clock::now();
    std::size_t at = 0;
    for (std::size_t i = 0; at < frames.count(); ++i) {
        const std::size_t n = std::min(sizes[i % sizes.size()], frames.count() - at);
        stream.Push(frames.Block(at, n), now, out);
        at += n;
    }
    return out;
}

double Rms(const std::vector<std::int16_t>& s, std::size_t skip) {
    double sum = 0;
    for (std::size_t i = skip; i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(s.size() - skip));
}

TEST(SoundSamples, ConversionTable) {
    struct Case {
        SampleType type;
        double in;
        std::int16_t out;
        const char* what;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {SampleType::kInt16, 0, 0, "16-bit zero"},
        {SampleType::kInt16, 1234, 1234, "16-bit taken as it is"},
        {SampleType::kInt16, 32767, 32767, "16-bit top"},
        {SampleType::kInt16, -32768, -32768, "16-bit bottom"},
        {SampleType::kFloat32, 1.0, 32767, "float full scale"},
        {SampleType::kFloat32, -1.0, -32767, "float negative full scale"},
        {SampleType::kFloat32, 0.5, 16383, "truncated toward zero (16383.5)"},
        {SampleType::kFloat32, -0.5, -16383, "truncated toward zero (-16383.5)"},
        {SampleType::kFloat32, 1.5, 32767, "clipped, not wrapped"},
        {SampleType::kFloat32, -1.5, -32768, "clipped below"},
        {SampleType::kFloat32, inf, 32767, "infinity clipped"},
        {SampleType::kFloat32, -inf, -32768, "minus infinity clipped"},
        {SampleType::kFloat32, nan, 0, "not a number is silence"},
    };
    for (const Case& c : cases) {
        std::uint8_t bytes[4];
        if (c.type == SampleType::kInt16) {
            const auto v = static_cast<std::int16_t>(c.in);
            std::memcpy(bytes, &v, 2);
        } else {
            const auto v = static_cast<float>(c.in);
            std::memcpy(bytes, &v, 4);
        }
        EXPECT_EQ(ToSample(SampleValue(bytes, c.type)), c.out) << c.what;
    }
}

TEST(SoundStream, MixesChannelsDownAndTakesEverySixthFrameWithoutTheFilter) {
    // Left 1000 + frame, right 3000 - frame: the mono mix is 2000 whatever the frame.
    const Frames stereo = Int16Frames(2, 60, [](std::size_t i, int c) {
        return static_cast<std::int16_t>(c == 0 ? 1000 + int(i) : 3000 - int(i));
    });
    SoundStream flat({}, false);
    EXPECT_EQ(SamplesOf(Feed(flat, stereo, {60})).size(), 0u);
    EXPECT_EQ(flat.Pending(), 10u);  // frames 0, 6, ... 54

    // One channel: frames 0, 6, 12 ... as they are.
    const Frames ramp =
        Int16Frames(1, 24000, [](std::size_t i, int) { return static_cast<std::int16_t>(i); });
    SoundStream design({}, false);
    const std::vector<std::int16_t> out = SamplesOf(Feed(design, ramp, {480}));
    ASSERT_EQ(out.size(), 4000u);
    for (std::size_t k = 0; k < out.size(); k += 997)
        EXPECT_EQ(out[k], static_cast<std::int16_t>(6 * k));
}

TEST(SoundStream, BlockSizesDoNotChangeTheOutput) {
    const Frames tone = FloatTone(440, 0.5, 1.0);
    SoundStream reference;
    const auto expected = SamplesOf(Feed(reference, tone, {48000}));
    // 48 000 frames: 8 000 samples, two whole packets.
    ASSERT_EQ(expected.size(), 8000u);
    const std::vector<std::vector<std::size_t>> splits = {{480}, {1}, {7}, {1000, 3, 5}, {441}};
    for (const auto& sizes : splits) {
        SoundStream stream;
        EXPECT_EQ(SamplesOf(Feed(stream, tone, sizes)), expected) << "first block size " << sizes[0];
    }
}

TEST(SoundStream, PacketBoundary) {
    // Fifty buffers of 480 frames make 4 000 samples: exactly one 8 000-byte packet.
    const Frames silence = Int16Frames(2, 24000, [](std::size_t, int) { return std::int16_t{0}; });
    SoundStream stream;
    Blocks out;
    const auto now = SoundStream::Clock::now();
    for (std::size_t at = 0; at < 24000 - 480; at += 480)
        stream.Push(silence.Block(at, 480), now, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(stream.Pending(), 3920u);
    // The 4 000th sample is in the last frames: the packet goes out then, and nothing is left over.
    stream.Push(silence.Block(24000 - 480, 474), now, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(stream.Pending(), 3999u);
    stream.Push(silence.Block(24000 - 6, 6), now, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), kSoundPacketBytes);
    EXPECT_EQ(stream.Pending(), 0u);
}

TEST(SoundStream, LowPassKeepsSpeechBandAndStopsWhatWouldFoldBack) {
    const double amplitude = 0.5;
    auto level = [&](double hz, bool lowPass) {
        SoundStream stream({}, lowPass);
        // Skip the filter's start (its window begins with silence).
        return Rms(SamplesOf(Feed(stream, FloatTone(hz, amplitude, 1.0), {480})), 100);
    };
    const double input = amplitude * 32767 / std::sqrt(2.0);
    const double pass = 20 * std::log10(level(1000, true) / input);
    EXPECT_LT(std::abs(pass), 1.0) << "1 kHz changed by " << pass << " dB";
    // Without the filter a 6 kHz tone comes out whole, folded to 2 kHz.
    const double folded = level(6000, false);
    EXPECT_NEAR(folded, input, input * 0.02);
    const double stopped = 20 * std::log10(level(6000, true) / folded);
    EXPECT_LT(stopped, -30.0) << "6 kHz only " << stopped << " dB down";
}

TEST(SoundStream, SilenceRuleFlushesCollectedSamplesThenKeepsTime) {
    SoundStreamTimings timings;  // 50 ms idle (1 s late), then one block per 500 ms
    SoundStream stream(timings);
    const auto t0 = SoundStream::Clock::now();
    Blocks out;
    const Frames loud = Int16Frames(1, 600, [](std::size_t, int) { return std::int16_t{1000}; });
    stream.Push(loud.Block(0, 600), t0, out);
    ASSERT_TRUE(out.empty());
    const std::size_t collected = stream.Pending();
    ASSERT_EQ(collected, 100u);

    stream.Idle(t0 + 50ms, true, out);
    EXPECT_TRUE(out.empty()) << "50 ms without sound is not silence yet";
    stream.Idle(t0 + 51ms, true, out);
    ASSERT_EQ(out.size(), 1u);
    const auto samples = SamplesOf(out);
    ASSERT_EQ(samples.size(), kSoundPacketBytes / 2);
    // The collected samples are kept (the filter ramps up over its first few), then silence.
    EXPECT_EQ(samples[collected - 1], 1000);
    EXPECT_EQ(samples[collected], 0);
    EXPECT_EQ(samples.back(), 0);
    EXPECT_EQ(stream.Pending(), 0u);

    out.clear();
    stream.Idle(t0 + 300ms, true, out);
    EXPECT_TRUE(out.empty()) << "one block of silence plays 500 ms";
    stream.Idle(t0 + 551ms, true, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(SamplesOf(out), std::vector<std::int16_t>(4000, 0));

    // Sound again: the rule starts over.
    out.clear();
    stream.Push(loud.Block(0, 6), t0 + 600ms, out);
    stream.Idle(t0 + 640ms, true, out);
    EXPECT_TRUE(out.empty());
    stream.Idle(t0 + 651ms, true, out);
    EXPECT_EQ(out.size(), 1u);
}

TEST(SoundStream, ALateServerIsNotSilenceUntilItStalls) {
    SoundStream stream;
    const auto t0 = SoundStream::Clock::now();
    Blocks out;
    const Frames loud = Int16Frames(1, 60, [](std::size_t, int) { return std::int16_t{1000}; });
    stream.Push(loud.Block(0, 60), t0, out);
    // Delivery jitter: the samples are late, not missing; nothing is made up.
    stream.Idle(t0 + 150ms, false, out);
    stream.Idle(t0 + 1000ms, false, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(stream.Pending(), 10u);
    stream.Idle(t0 + 1001ms, false, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), kSoundPacketBytes);
}

TEST(SoundStream, FormatChangeRestartsTheFilterAndKeepsCollectedSamples) {
    SoundStream stream;
    Blocks out;
    const auto now = SoundStream::Clock::now();
    const Frames stereo = Int16Frames(2, 600, [](std::size_t, int) { return std::int16_t{500}; });
    const Frames mono = Int16Frames(1, 600, [](std::size_t, int) { return std::int16_t{500}; });
    stream.Push(stereo.Block(0, 600), now, out);
    const std::size_t before = stream.Pending();
    stream.Push(mono.Block(0, 600), now, out);
    EXPECT_EQ(stream.Pending(), before + 100);
}

}  // namespace
}  // namespace orvane
