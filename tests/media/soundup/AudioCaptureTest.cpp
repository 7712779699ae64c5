// The PulseAudio capturer against a private daemon: it records what plays on the default sink in the
// sink's format, follows a change of the default sink, and fails cleanly without a server or when the
// server goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

#include "platform/AudioCapture.h"
#include "support/Eventually.h"
#include "support/PulseDaemon.h"

namespace orvane {
namespace {

using testing_support::NullSink;
using testing_support::PulseDaemon;
using testing_support::TonePlayer;

// The first channel of everything read within `seconds`, on the float scale (±1.0).
struct Recording {
    std::vector<double> left;
    AudioFormat format;
    std::string device;
    bool failed = false;
};

// The first frames may take a while: an idle null sink renders in blocks of up to 2 s until a player
// asks it for less, so the clock starts with the first frame (waiting up to 10 s for it).
Recording Record(AudioCapture& capture, double seconds) {
    Recording r;
    AudioBlock block;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool first = true;
    while (std::chrono::steady_clock::now() < end) {
        const auto result = capture.Read(block, 20);
        if (result == AudioCapture::Result::kFailed) {
            r.failed = true;
            break;
        }
        if (result != AudioCapture::Result::kData)
            continue;
        if (first) {
            first = false;
            end = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        }
        r.format = block.format;
        r.device = capture.DeviceName();
        for (std::size_t f = 0; f < block.frames; ++f) {
            const std::uint8_t* p = block.data + f * block.format.BytesPerFrame();
            if (block.format.type == SampleType::kInt16) {
                std::int16_t v;
                std::memcpy(&v, p, 2);
                r.left.push_back(v / 32768.0);
            } else {
                float v;
                std::memcpy(&v, p, 4);
                r.left.push_back(v);
            }
        }
    }
    return r;
}

// Power of `hz` relative to the whole signal's (1.0 for a pure tone at that frequency), the median
// over 100 ms pieces (a player starved for a moment on a busy machine breaks the tone's phase).
double ShareAt(const std::vector<double>& x, double hz, int rate) {
    const std::size_t piece = static_cast<std::size_t>(rate) / 10;
    std::vector<double> shares;
    for (std::size_t at = 0; at + piece <= x.size(); at += piece) {
        double re = 0, im = 0, energy = 0;
        for (std::size_t i = at; i < at + piece; ++i) {
            re += x[i] * std::cos(2 * std::numbers::pi * hz * i / rate);
            im += x[i] * std::sin(2 * std::numbers::pi * hz * i / rate);
            energy += x[i] * x[i];
        }
        shares.push_back(energy == 0 ? 0 : 2 * (re * re + im * im) / (energy * piece));
    }
    if (shares.empty())
        return 0;
    std::sort(shares.begin(), shares.end());
    return shares[shares.size() / 2];
}

AudioCaptureOptions On(const PulseDaemon& daemon, int rate = 0) {
    AudioCaptureOptions o;
    o.server = daemon.server();
    o.rate = rate;
    return o;
}

TEST(PulseAudioCapture, RecordsTheDefaultSinkInItsOwnFormat) {
    struct Case {
        NullSink sink;
        int askedRate;
        AudioFormat expected;
    };
    const Case cases[] = {
        {{"speakers", "s16le", 48000, 2}, 0, {SampleType::kInt16, 48000, 2}},
        {{"speakers", "float32le", 48000, 2}, 0, {SampleType::kFloat32, 48000, 2}},
        // 32-bit integer mixes come as floats; six channels stay six.
        {{"speakers", "s32le", 48000, 6}, 0, {SampleType::kFloat32, 48000, 6}},
        // A 44.1 kHz sink recorded at the rate asked for (the server converts).
        {{"speakers", "s16le", 44100, 2}, 48000, {SampleType::kInt16, 48000, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sink.ModuleArgs());
        PulseDaemon daemon(c.sink);
        ASSERT_TRUE(daemon.ready()) << daemon.Log();
        std::string error;
        auto capture = MakeAudioCapture(On(daemon, c.askedRate), &error);
        ASSERT_NE(capture, nullptr) << error;
        EXPECT_EQ(capture->Format(), c.expected);
        EXPECT_EQ(capture->DeviceName(), "speakers");
        TonePlayer tone(daemon.server(), 1000, 0.5, {}, c.sink.channels);
        const Recording r = Record(*capture, 0.8);
        EXPECT_FALSE(r.failed);
        EXPECT_EQ(r.format, c.expected);
        EXPECT_GT(ShareAt(r.left, 1000, c.expected.rate), 0.5)
            << "no 1 kHz tone in " << r.left.size() << " frames";
    }
}

TEST(PulseAudioCapture, FollowsTheDefaultSink) {
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.ready()) << daemon.Log();
    std::string error;
    auto capture = MakeAudioCapture(On(daemon), &error);
    ASSERT_NE(capture, nullptr) << error;
    ASSERT_EQ(capture->DeviceName(), "orvane_speakers");

    // Headphones come: a new sink, made the default; the tone plays there only.
    const int headphones = daemon.AddSink({"headphones", "float32le", 48000, 2});
    ASSERT_GE(headphones, 0);
    ASSERT_TRUE(daemon.SetDefaultSink("headphones"));
    TonePlayer tone(daemon.server(), 700, 0.5, "headphones");
    Recording r;
    for (int i = 0; i < 50 && capture->DeviceName() != "headphones"; ++i)
        r = Record(*capture, 0.1);
    ASSERT_EQ(capture->DeviceName(), "headphones");
    EXPECT_EQ(capture->Format().type, SampleType::kFloat32);
    r = Record(*capture, 0.6);
    EXPECT_FALSE(r.failed);
    EXPECT_GT(ShareAt(r.left, 700, 48000), 0.5);

    tone.Stop();

    // Unplugged: the sink goes away and recording goes on at the one left.
    ASSERT_TRUE(daemon.RemoveModule(headphones));
    TonePlayer again(daemon.server(), 1200, 0.5);
    for (int i = 0; i < 50 && capture->DeviceName() != "orvane_speakers"; ++i)
        r = Record(*capture, 0.1);
    ASSERT_EQ(capture->DeviceName(), "orvane_speakers");
    r = Record(*capture, 0.6);
    EXPECT_FALSE(r.failed);
    EXPECT_GT(ShareAt(r.left, 1200, 48000), 0.5);
}

TEST(PulseAudioCapture, FailsWithoutAServerAndWhenItGoesAway) {
    {
        testing_support::TempFolder nowhere;
        AudioCaptureOptions o;
        o.server = "unix:" + (nowhere / "no-such-socket");
        std::string error;
        EXPECT_EQ(MakeAudioCapture(o, &error), nullptr);
        EXPECT_NE(error.find("no sound server"), std::string::npos) << error;
    }
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.ready()) << daemon.Log();
    std::string error;
    auto capture = MakeAudioCapture(On(daemon), &error);
    ASSERT_NE(capture, nullptr) << error;
    AudioBlock block;
    EXPECT_NE(capture->Read(block, 200), AudioCapture::Result::kFailed);
    daemon.Kill();
    AudioCapture::Result result = AudioCapture::Result::kNothing;
    for (int i = 0; i < 100 && result != AudioCapture::Result::kFailed; ++i)
        result = capture->Read(block, 20, &error);
    EXPECT_EQ(result, AudioCapture::Result::kFailed);
    EXPECT_FALSE(error.empty());
    // And it stays failed.
    EXPECT_EQ(capture->Read(block, 0), AudioCapture::Result::kFailed);
}

// Another thread's Wake() ends a wait at once: a reader that would wait ten minutes on a device
// that delivers nothing (suspended) comes back, whether the Wake() came before its Read() or during it.
TEST(PulseAudioCapture, WakeFromAnotherThreadEndsTheWait) {
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.ready()) << daemon.Log();
    std::string error;
    auto capture = MakeAudioCapture(On(daemon), &error);
    ASSERT_NE(capture, nullptr) << error;
    ASSERT_TRUE(daemon.Pactl({"suspend-sink", "orvane_speakers", "1"}));
    AudioBlock block;
    // Until the suspension has reached the stream: nothing more comes.
    ASSERT_TRUE(testsupport::Eventually(
        [&] { return capture->Read(block, 100) == AudioCapture::Result::kIdle; }, std::chrono::seconds(30)));
    std::atomic<bool> returned{false};
    AudioCapture::Result result = AudioCapture::Result::kData;
    std::thread reader([&] {
        result = capture->Read(block, 600000);
        returned = true;
    });
    capture->Wake();
    EXPECT_TRUE(testsupport::Eventually([&] { return returned.load(); }, std::chrono::seconds(30)));
    if (!returned)
        daemon.Kill();  // the wait then ends as a failure, so the test can end
    reader.join();
    EXPECT_EQ(result, AudioCapture::Result::kIdle);
}

}  // namespace
}  // namespace orvane
