// Sound up end to end: a private PulseAudio daemon plays a tone (the server's own sine, so the only
// sound client in this process is sound up's capture thread), the real session talks to the real
// simulated classroom, and the podium PC's log shows what arrived (start and stop messages, kind-11
// packets, their size, rate, level and dominant frequency). Also the failure path (no sound server,
// the server going away) and the feature button behind command 1005.
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <map>

#include "features/Features.h"
#include "media/soundup/SoundUp.h"
#include "session/SessionFixture.h"
#include "support/PulseDaemon.h"

namespace orvane::testing {
namespace {

using testing_support::PulseDaemon;

struct SoundRecord {
    long long t = 0;
    int bytes = 0;
    int value = 0;
    bool ok = false;
    double rms = 0;
    int peak = 0;
    double hz = 0;
};

class SoundUpTest : public SessionTest {
  protected:
    void Connect(std::vector<std::string> options = {}) {
        options.push_back("-q");
        ASSERT_NO_FATAL_FAILURE(StartClassroom(options));
        StartSession(Timings());
        ASSERT_TRUE(WaitForReceived("podium", "[RC00023]1"));
    }

    std::vector<SoundRecord> Sounds() const {
        std::vector<SoundRecord> out;
        for (const QJsonObject& r : sim_->Log())
            if (r["event"].toString() == "sound")
                out.push_back({static_cast<long long>(r["t"].toDouble()), r["bytes"].toInt(),
                               r["value"].toInt(), r["ok"].toBool(), r["rms"].toDouble(), r["peak"].toInt(),
                               r["dominant_hz"].toDouble()});
        return out;
    }
    bool WaitForSounds(std::size_t count) {
        return RunEventsUntil([&] { return Sounds().size() >= count; });
    }

    SoundUpSettings On(const PulseDaemon& daemon) {
        SoundUpSettings s;
        s.capture.server = daemon.server();
        return s;
    }

    std::vector<QString> failures_;
    CSoundUp::FailureHandler Recorder() {
        return [this](const QString& text) { failures_.push_back(text); };
    }
};

TEST_F(SoundUpTest, ToneReachesThePodiumPcAsEightKilohertzPackets) {
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.ready()) << daemon.Log();
    testing_support::TempFolder out;
    ASSERT_NO_FATAL_FAILURE(Connect({"--sound-wav", out / "podium.wav"}));
    ASSERT_GE(daemon.PlaySine(1000), 0);
    CSoundUp soundUp(session_.get(), Recorder(), On(daemon));
    ASSERT_TRUE(soundUp.Start());
    EXPECT_TRUE(WaitForReceived("podium", "[RC00011]start"));
    // A 1 kHz tone at half of full scale (RMS 0.5/√2), which the filter passes unchanged.
    const double level = 0.5 * 32767 / std::sqrt(2.0);
    auto isTone = [&](const SoundRecord& s) {
        return std::abs(s.hz - 1000) <= 3 && std::abs(s.rms - level) <= level * 0.12;
    };
    // The first packets may hold the silence from before the tone reached the monitor.
    std::size_t first = 0;
    ASSERT_TRUE(RunEventsUntil([&] {
        const auto sounds = Sounds();
        const auto at = std::find_if(sounds.begin(), sounds.end(), isTone);
        first = static_cast<std::size_t>(at - sounds.begin());
        return at != sounds.end();
    }));
    ASSERT_TRUE(WaitForSounds(first + 7));
    soundUp.Stop();
    EXPECT_TRUE(WaitForReceived("podium", "[RC00011]stop"));
    EXPECT_FALSE(soundUp.running());

    const auto sounds = Sounds();
    for (const SoundRecord& s : sounds) {
        EXPECT_EQ(s.bytes, 8000);
        EXPECT_TRUE(s.ok) << "length field " << s.value << " for " << s.bytes << " bytes";
    }
    // The frequency in every packet; the level in most (a player starved for a moment on a busy machine
    // leaves a gap of silence in the sink itself).
    std::vector<double> levels;
    for (std::size_t i = first; i < first + 7; ++i) {
        EXPECT_NEAR(sounds[i].hz, 1000, 3) << "packet " << i;
        levels.push_back(sounds[i].rms);
    }
    std::sort(levels.begin(), levels.end());
    EXPECT_NEAR(levels[3], level, level * 0.12);
    // ≈ 16 000 bytes per second: six packets of half a second each between the first and the last.
    const double seconds = (sounds[first + 6].t - sounds[first].t) / 1000.0;
    EXPECT_NEAR(6 * 8000 / seconds, 16000, 16000 * 0.25) << "six packets in " << seconds << " s";
    EXPECT_TRUE(failures_.empty());
    EXPECT_TRUE(FailedChecks().empty());

    // The podium PC kept every sample as an 8 kHz mono 16-bit WAV.
    ASSERT_EQ(sim_->Terminate(), 0);
    const std::string wav = testing_support::ReadFileBytes(out / "podium.wav");
    ASSERT_GE(wav.size(), 44u);
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(wav[at])) | std::uint32_t(std::uint8_t(wav[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(wav[at + 2])) << 16 |
               std::uint32_t(std::uint8_t(wav[at + 3])) << 24;
    };
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(24), 8000u);        // frames per second
    EXPECT_EQ(u32(32) & 0xFFFF, 2u);  // bytes per frame: mono, 16 bits
    EXPECT_EQ(u32(40), 8000u * sounds.size());
    EXPECT_EQ(wav.size(), 44 + 8000u * sounds.size());
}

TEST_F(SoundUpTest, SixKilohertzIsStoppedAndSilenceStillSendsPackets) {
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.ready()) << daemon.Log();
    ASSERT_NO_FATAL_FAILURE(Connect());
    CSoundUp soundUp(session_.get(), Recorder(), On(daemon));
    ASSERT_TRUE(soundUp.Start());
    // Nothing plays: packets of silence.
    ASSERT_TRUE(WaitForSounds(2));
    for (const SoundRecord& s : Sounds())
        EXPECT_EQ(s.peak, 0);

    const std::size_t before = Sounds().size();
    const int tone = daemon.PlaySine(6000);
    ASSERT_GE(tone, 0);
    ASSERT_TRUE(WaitForSounds(before + 4));
    EXPECT_TRUE(daemon.RemoveModule(tone));
    soundUp.Stop();
    const auto sounds = Sounds();
    // Without the filter the tone would come out whole, folded to 2 kHz (RMS 0.5/√2 of full scale).
    const double unfiltered = 0.5 * 32767 / std::sqrt(2.0);
    double loudest = 0;
    for (std::size_t i = before; i < sounds.size(); ++i)
        loudest = std::max(loudest, sounds[i].rms);
    EXPECT_LT(20 * std::log10(std::max(loudest, 1e-9) / unfiltered), -30.0)
        << "loudest packet RMS " << loudest;
    EXPECT_TRUE(WaitForReceived("podium", "[RC00011]stop"));
}

TEST_F(SoundUpTest, SuspendedDeviceSendsSilenceInRealTime) {
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.ready()) << daemon.Log();
    ASSERT_NO_FATAL_FAILURE(Connect());
    CSoundUp soundUp(session_.get(), Recorder(), On(daemon));
    ASSERT_TRUE(soundUp.Start());
    ASSERT_TRUE(WaitForSounds(1));
    // Nothing plays and the server suspends the device: no samples come at all, yet the podium PC
    // keeps getting silence, one half-second block per half second.
    ASSERT_TRUE(daemon.Pactl({"suspend-sink", "orvane_speakers", "1"}));
    const std::size_t before = Sounds().size() + 1;  // the block in progress may hold earlier samples
    ASSERT_TRUE(WaitForSounds(before + 5));
    soundUp.Stop();
    const auto sounds = Sounds();
    for (std::size_t i = before; i < sounds.size(); ++i)
        EXPECT_EQ(sounds[i].peak, 0) << "packet " << i;
    const double seconds = (sounds[before + 4].t - sounds[before].t) / 1000.0;
    EXPECT_NEAR(seconds, 2.0, 0.5) << "four blocks of silence after " << seconds << " s";
    EXPECT_TRUE(failures_.empty());
}

TEST_F(SoundUpTest, NoSoundServerStopsOnceAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    testing_support::TempFolder nowhere;
    SoundUpSettings settings;
    settings.capture.server = "unix:" + (nowhere / "no-such-socket");
    CSoundUp soundUp(session_.get(), Recorder(), settings);
    ASSERT_TRUE(soundUp.Start());
    ASSERT_TRUE(RunEventsUntil([&] { return !failures_.empty(); }));
    EXPECT_FALSE(soundUp.running());
    EXPECT_TRUE(WaitForReceived("podium", "[RC00011]stop"));
    DrainPostedEvents();
    EXPECT_EQ(failures_, std::vector<QString>{Str(2750)});
    EXPECT_EQ(CountReceived("podium", "[RC00011]start"), 1);
    EXPECT_EQ(CountReceived("podium", "[RC00011]stop"), 1);
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(SoundUpTest, ServerGoingAwayStopsOnceAndSaysSo) {
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.ready()) << daemon.Log();
    ASSERT_NO_FATAL_FAILURE(Connect());
    CSoundUp soundUp(session_.get(), Recorder(), On(daemon));
    ASSERT_TRUE(soundUp.Start());
    ASSERT_TRUE(RunEventsUntil([&] { return soundUp.packetsSent() > 0; }));
    daemon.Kill();
    ASSERT_TRUE(RunEventsUntil([&] { return !failures_.empty(); }));
    EXPECT_TRUE(WaitForReceived("podium", "[RC00011]stop"));
    DrainPostedEvents();
    EXPECT_EQ(failures_, std::vector<QString>{Str(2751)});
    EXPECT_FALSE(soundUp.running());
    // Started again without a server: a new attempt, a new message.
    ASSERT_TRUE(soundUp.Start());
    ASSERT_TRUE(RunEventsUntil([&] { return failures_.size() == 2; }));
    EXPECT_EQ(failures_[1], Str(2750));
    EXPECT_TRUE(WaitForReceived("podium", "[RC00011]stop", 2));
}

// A sound server that hangs mid-stream (stopped, so its socket stays open and says nothing) is taken
// as lost after a few seconds without a word: the same one message, the same stop, no more silence
// sent as if the pad were quiet.
TEST_F(SoundUpTest, FrozenServerStopsOnceAndSaysSoLikeALostOne) {
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.ready()) << daemon.Log();
    ASSERT_NO_FATAL_FAILURE(Connect());
    SoundUpSettings settings = On(daemon);
    settings.stallLimitMs = 1500;
    CSoundUp soundUp(session_.get(), Recorder(), settings);
    ASSERT_TRUE(soundUp.Start());
    ASSERT_TRUE(RunEventsUntil([&] { return soundUp.packetsSent() > 0; }));
    ASSERT_TRUE(daemon.Freeze(true));
    const bool told = RunEventsUntil([&] { return !failures_.empty(); });
    daemon.Freeze(false);
    ASSERT_TRUE(told);
    EXPECT_TRUE(WaitForReceived("podium", "[RC00011]stop"));
    DrainPostedEvents();
    EXPECT_EQ(failures_, std::vector<QString>{Str(2751)});
    EXPECT_FALSE(soundUp.running());
    EXPECT_EQ(CountReceived("podium", "[RC00011]stop"), 1);
}

// The button behind command 1005: checked while sound up runs; unchecked with one message when it fails.
class RecordingFeatureHost : public FeatureHost {
  public:
    std::vector<std::string> calls;
    void SetButtonCheck(int id, bool checked) override {
        calls.push_back("check:" + std::to_string(id) + "=" + (checked ? "1" : "0"));
        checks[id] = checked;
    }
    bool ButtonChecked(int id) const override { return checks.count(id) != 0 && checks.at(id); }
    void ShowMonitorButton(bool) override {}
    void ShowMessage(const QString& text) override { calls.push_back("message:" + text.toStdString()); }
    void LockButton(int, int) override {}
    QWidget* MainWindow() override { return nullptr; }
    std::map<int, bool> checks;
};

TEST_F(SoundUpTest, SoundUpButtonFollowsTheFeature) {
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.ready()) << daemon.Log();
    ASSERT_NO_FATAL_FAILURE(Connect());
    // The features object finds the sound server the way the program does.
    ASSERT_EQ(::setenv("PULSE_SERVER", daemon.server().c_str(), 1), 0);
    RecordingFeatureHost host;
    {
        CFeatures features(host, session_.get());
        ASSERT_TRUE(features.OnCommand(kCmdSoundUp));
        EXPECT_TRUE(host.ButtonChecked(kCmdSoundUp));
        ASSERT_TRUE(RunEventsUntil([&] { return !Sounds().empty(); }));
        features.OnCommand(kCmdSoundUp);
        EXPECT_FALSE(host.ButtonChecked(kCmdSoundUp));
        EXPECT_TRUE(WaitForReceived("podium", "[RC00011]stop"));

        // The sound server goes away while sound up runs: unchecked, told once.
        features.OnCommand(kCmdSoundUp);
        EXPECT_TRUE(host.ButtonChecked(kCmdSoundUp));
        ASSERT_TRUE(WaitForReceived("podium", "[RC00011]start", 2));
        daemon.Kill();
        ASSERT_TRUE(RunEventsUntil([&] { return !host.ButtonChecked(kCmdSoundUp); }));
        DrainPostedEvents();
        EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "message:" + S(2751)) +
                      std::count(host.calls.begin(), host.calls.end(), "message:" + S(2750)),
                  1);
        EXPECT_TRUE(WaitForReceived("podium", "[RC00011]stop", 2));

        // Running again at the program's exit: the thread ends, no stop message is sent.
        features.OnCommand(kCmdSoundUp);
        features.Shutdown();
    }
    ::unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace orvane::testing
