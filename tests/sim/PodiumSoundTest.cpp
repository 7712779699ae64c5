// The simulated podium PC's view of sound-up packets: the samples, their level and dominant
// frequency (what the end-to-end tests check against), and the WAV it keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/PodiumSound.h"
#include "support/TempFolder.h"

namespace orvane::sim {
namespace {

std::vector<std::int16_t> Tone(double hz, double amplitude, std::size_t n = 4000) {
    std::vector<std::int16_t> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<std::int16_t>(amplitude * std::sin(2 * std::numbers::pi * hz * i / kSoundUpRate));
    return s;
}

TEST(PodiumSound, MeasuresLevelAndDominantFrequency) {
    struct Case {
        double hz;
        double amplitude;
    };
    for (const Case c : {Case{440, 10000}, Case{1000, 16000}, Case{2000, 300}, Case{3333, 30000}}) {
        const SoundMeasure m = MeasureSound(Tone(c.hz, c.amplitude));
        EXPECT_NEAR(m.dominantHz, c.hz, 1.0) << c.hz;
        EXPECT_NEAR(m.rms, c.amplitude / std::sqrt(2.0), c.amplitude * 0.01) << c.hz;
        EXPECT_NEAR(m.peak, c.amplitude, c.amplitude * 0.01 + 1) << c.hz;
    }
    const SoundMeasure silence = MeasureSound(std::vector<std::int16_t>(4000, 0));
    EXPECT_EQ(silence.dominantHz, 0);
    EXPECT_EQ(silence.rms, 0);
    EXPECT_EQ(MeasureSound({}).samples, 0u);
}

TEST(PodiumSound, SamplesAreLittleEndianAndAnOddByteIsLeftOut) {
    const std::vector<std::uint8_t> bytes = {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0x7F};
    EXPECT_EQ(SamplesOf(bytes), (std::vector<std::int16_t>{1, -1, -32768}));
}

TEST(PodiumSound, WavStaysValidWhileItGrows) {
    testing_support::TempFolder folder;
    WavWriter wav;
    std::string error;
    ASSERT_TRUE(wav.Open(folder / "a.wav", kSoundUpRate, error)) << error;
    const std::vector<std::int16_t> samples = {1, -2, 3};
    for (int round = 1; round <= 2; ++round) {
        wav.Append(samples);
        const std::string file = testing_support::ReadFileBytes(folder / "a.wav");
        ASSERT_EQ(file.size(), 44u + 6 * round);
        auto u32 = [&](std::size_t at) {
            return std::uint32_t(std::uint8_t(file[at])) | std::uint32_t(std::uint8_t(file[at + 1])) << 8 |
                   std::uint32_t(std::uint8_t(file[at + 2])) << 16 |
                   std::uint32_t(std::uint8_t(file[at + 3])) << 24;
        };
        EXPECT_EQ(file.substr(0, 4), "RIFF");
        EXPECT_EQ(u32(4), 36u + 6 * round);
        EXPECT_EQ(file.substr(36, 4), "data");
        EXPECT_EQ(u32(40), 6u * round);
        EXPECT_EQ(u32(28), 16000u);               // bytes per second
        EXPECT_EQ(std::uint8_t(file[46]), 0xFE);  // -2, little-endian
        EXPECT_EQ(std::uint8_t(file[47]), 0xFF);
    }
    WavWriter unwritable;
    EXPECT_FALSE(unwritable.Open(folder / "no/such/folder.wav", kSoundUpRate, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace orvane::sim
