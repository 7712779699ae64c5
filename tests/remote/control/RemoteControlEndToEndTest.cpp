// Remote control end to end: the real session against the simulated classroom, the features object's
// commands, the control thread with its communication object, the view on the X display, and real X
// input (xdotool) on the view. What the podium PC received is read from the classroom's JSON log;
// what the teacher saw from the feature host and the session host. Needs the X server of the test
// command and runs alone (the view covers the whole screen).
#include <QGuiApplication>
#include <QJsonArray>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "features/Features.h"
#include "media/screenup/ScreenUp.h"
#include "remote/RemoteFeatureHosts.h"
#include "remote/control/RemoteControl.h"
#include "remote/core/FrameSink.h"
#include "remote/view/RemoteView.h"
#include "session/SessionFixture.h"

namespace orvane::testing {
namespace {

struct Records {
    std::vector<QJsonObject> mouse, keys;
};

class RemoteControlEndToEnd : public SessionTest {
  protected:
    void TearDown() override {
        features_.reset();
        SessionTest::TearDown();
    }

    // Connects (directly, or through the relay) and makes the features object.
    void Connect(std::vector<std::string> args = {}, bool relay = false) {
        StartClassroom(args);
        SessionTimings timings = relay ? RelayTimings() : Timings();
        timings.keepAliveMs = 300;
        session_ = std::make_unique<CSession>(window_, timings);
        session_->Start({u"teacher01", u"127.0.0.1", W(std::to_string(sim_->login()))});
        ASSERT_TRUE(WaitForReceived("podium", "[RC00010]1920,1080"));
        ASSERT_EQ(session_->mode(), relay ? CSession::kModeRelay : CSession::kModeDirect);
        RemoteControlTimings remote;
        remote.closeWaitMs = 200;
        features_ = std::make_unique<CFeatures>(buttons_, session_.get(), remote);
        window_.features = features_.get();
    }
    CRemoteControl& remote() { return *features_->remoteControl(); }
    long Applied() { return remote().communication() ? remote().communication()->framesApplied() : 0; }

    void StartRemote() {
        features_->OnCommand(kCmdRemoteControl);
        ASSERT_TRUE(remote().running());
        EXPECT_TRUE(buttons_.checked[kCmdRemoteControl]);
        ASSERT_TRUE(WaitForReceived("podium", "[RC00004]"));
        ASSERT_TRUE(RunEventsUntil([&] { return Applied() >= 3 || window_.finished(); }));
        ASSERT_TRUE(WaitForReceived("podium", "[RC00006]3"));
    }
    void StopRemote() {
        features_->OnCommand(kCmdRemoteControl);
        EXPECT_FALSE(remote().running());
        EXPECT_FALSE(buttons_.checked[kCmdRemoteControl]);
        ASSERT_TRUE(WaitForReceived("podium", "[RC00005]"));
    }
    // The session works on its own again: a keep-alive after now, and its answer.
    void ExpectKeepAliveRoundTrip() {
        const long sent = CountReceived("podium", "[RC00003]");
        const long answered = CountSent("[RH10002]");
        ASSERT_TRUE(RunEventsUntil([&] {
            return (CountReceived("podium", "[RC00003]") > sent && CountSent("[RH10002]") > answered) ||
                   window_.finished();
        }));
        EXPECT_FALSE(window_.finished());
    }
    long CountSent(const std::string& text) const {
        const auto texts = LoggedTexts(sim_->Log(), "podium", "send");
        return std::count(texts.begin(), texts.end(), text);
    }
    // Input event records the podium PC received (directly or in relay envelopes).
    Records InputRecords() const {
        Records records;
        for (const QJsonObject& r : sim_->Log()) {
            if (r["peer"].toString() != "podium" || r["dir"].toString() != "recv" || r.contains("side"))
                continue;
            QJsonObject packet = r["packet"].toObject();
            if (packet["kind"].toInt() == 13)
                packet = packet["inner"].toObject();
            for (const auto& v : packet["mouse"].toArray())
                records.mouse.push_back(v.toObject());
            for (const auto& v : packet["keys"].toArray())
                records.keys.push_back(v.toObject());
        }
        return records;
    }
    // The podium PC's desktop changes of one kind ("click", "text", "scroll").
    std::vector<QJsonObject> DesktopChanges(const QString& what) const {
        std::vector<QJsonObject> changes;
        for (const QJsonObject& r : sim_->Log())
            if (r["event"].toString() == "desktop" && r["what"].toString() == what)
                changes.push_back(r["change"].toObject());
        return changes;
    }
    static void Xdotool(const std::string& args) {
        ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
    }

    WindowHost window_;
    Buttons buttons_;
    std::unique_ptr<CFeatures> features_;
};

// The view shows the frame sink's picture (the podium PC's desktop, checked against the desktop
// itself by the communication tests) stretched over the whole 1920 x 1080 screen: the screen and
// the picture agree at the centre of nearly every tile (the timer window moves between the two
// looks, and the clock may tick).
void ExpectScreenShowsThePicture(const CFrameSink& sink) {
    const QImage screen =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = sink.Snapshot().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), QSize(1920, 1080));
    ASSERT_EQ(picture.size(), QSize(1280, 720));
    int compared = 0, agreed = 0;
    std::set<QRgb> colours;
    for (int ry = 40; ry < 720; ry += 80)
        for (int rx = 40; rx < 1280; rx += 80) {
            const QColor want = picture.pixelColor(rx, ry);
            const QColor got = screen.pixelColor(rx * 1920 / 1280, ry * 1080 / 720);
            colours.insert(want.rgb());
            ++compared;
            agreed += std::abs(got.red() - want.red()) < 24 && std::abs(got.green() - want.green()) < 24 &&
                      std::abs(got.blue() - want.blue()) < 24;
        }
    EXPECT_GT(colours.size(), 10u) << "a picture, not a plain fill";
    EXPECT_GE(agreed, compared * 9 / 10) << agreed << " of " << compared;
}

TEST_F(RemoteControlEndToEnd, DirectRunShowsTheDesktopForwardsInputAndGivesTheConnectionBack) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(StartRemote());
    // The view is up over the screen and shows the podium PC's desktop.
    ASSERT_TRUE(RunEventsUntil([&] { return remote().view() && remote().view()->isVisible(); }));
    RunEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    ExpectScreenShowsThePicture(*remote().sink());

    // A click and two keys on the X display reach the podium PC in its coordinates.
    Xdotool("mousemove 600 450 click 1");
    Xdotool("key a b");
    ASSERT_TRUE(RunEventsUntil([&] {
        const Records r = InputRecords();
        return r.keys.size() >= 4 && r.mouse.size() >= 2;
    }));
    const Records r = InputRecords();
    bool down = false, up = false;
    for (const QJsonObject& m : r.mouse) {
        down |= m["message"].toInt() == 0x201 && m["x"].toInt() == 400 && m["y"].toInt() == 300;
        up |= m["message"].toInt() == 0x202 && m["x"].toInt() == 400 && m["y"].toInt() == 300;
    }
    EXPECT_TRUE(down && up) << "left button down and up at (400, 300)";
    std::vector<std::pair<int, int>> keys;
    for (const QJsonObject& k : r.keys)
        keys.emplace_back(k["message"].toInt(), k["vk"].toInt());
    EXPECT_EQ(keys,
              (std::vector<std::pair<int, int>>{{0x100, 0x41}, {0x101, 0x41}, {0x100, 0x42}, {0x101, 0x42}}));
    // The podium PC's desktop reacted: a mark where the click landed, the letters in its text box.
    // (One key packet may carry both letters, or each its own.)
    ASSERT_TRUE(RunEventsUntil([&] {
        const auto texts = DesktopChanges("text");
        return !texts.empty() && texts.back()["text"].toString() == "ab";
    }));
    ASSERT_FALSE(DesktopChanges("click").empty());
    EXPECT_EQ(DesktopChanges("click").front()["x"].toInt(), 400);

    // Stop: "[RC00005]", the connection back with the session exactly once, and the session carries on.
    StopRemote();
    EXPECT_EQ(remote().socketsReturned(), 1);
    EXPECT_TRUE(session_->DirectSocketOpen());
    EXPECT_EQ(session_->rhInfo().remoteControlActive, 0);
    ExpectKeepAliveRoundTrip();
    EXPECT_EQ(FailedChecks(), std::vector<std::string>{});
}

TEST_F(RemoteControlEndToEnd, RelayRunTakesFramesFromTheSessionAndSendsThroughIt) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--scenario", "relay"}, true));
    ASSERT_NO_FATAL_FAILURE(StartRemote());
    Xdotool("mousemove 300 300 click 1");
    ASSERT_TRUE(RunEventsUntil([&] { return InputRecords().mouse.size() >= 2; }));
    StopRemote();
    EXPECT_EQ(remote().socketsReturned(), 0);
    // Frames after the stop are the session's to drop.
    ExpectKeepAliveRoundTrip();
    EXPECT_EQ(FailedChecks(), std::vector<std::string>{});
}

TEST_F(RemoteControlEndToEnd, APodiumThatDropsTheConnectionEndsTheProgramWithString229) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--scenario", "podium-close", "--end-after", "2"}));
    ASSERT_NO_FATAL_FAILURE(StartRemote());
    ASSERT_TRUE(RunEventsUntil([&] { return window_.finished(); }));
    EXPECT_FALSE(remote().running());
    EXPECT_FALSE(buttons_.checked[kCmdRemoteControl]);
    EXPECT_EQ(window_.Messages(), std::vector<std::string>{S(229)});
    EXPECT_TRUE(window_.ended);
    EXPECT_EQ(remote().socketsReturned(), 0);
}

struct SwitchCase {
    const char* scenario;
    bool answered;  // newer teacher programs answer; the button follows the answer
};

class RemoteSwitches : public RemoteControlEndToEnd, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(RemoteSwitches, TouchLockAndBroadcastGoThroughTheControlThread) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--scenario", GetParam().scenario}));
    ASSERT_NO_FATAL_FAILURE(StartRemote());
    for (const int id : {kCmdTouchLock, kCmdBroadcast}) {
        const std::string tag = id == kCmdTouchLock ? "[RC00013]" : "[RC00012]";
        features_->OnCommand(id);
        // Old teacher programs: the button flips at once. New ones: not before the answer.
        if (!GetParam().answered) {
            EXPECT_TRUE(buttons_.checked[id]);
        }
        ASSERT_TRUE(WaitForReceived("podium", tag + "on"));
        if (GetParam().answered) {
            ASSERT_TRUE(RunEventsUntil([&] { return buttons_.checked[id]; }));
        }
        features_->OnCommand(id);
        ASSERT_TRUE(WaitForReceived("podium", tag + "off"));
        ASSERT_TRUE(RunEventsUntil([&] { return !buttons_.checked[id]; }));
    }
    StopRemote();
    // Without remote control the session sends.
    features_->OnCommand(kCmdTouchLock);
    ASSERT_TRUE(WaitForReceived("podium", "[RC00013]on", 2));
}

INSTANTIATE_TEST_SUITE_P(Versions, RemoteSwitches,
                         ::testing::Values(SwitchCase{"demo", true}, SwitchCase{"podium-1027", false}));

TEST_F(RemoteControlEndToEnd, MonitorButtonAndKeyboardNeedRemoteControlAndTheMonitorSwitches) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    features_->OnCommand(kCmdMonitor);
    features_->OnCommand(kCmdKeyboard);
    EXPECT_EQ(buttons_.messages, (std::vector<std::string>{S(215), S(215)}));
    ASSERT_NO_FATAL_FAILURE(StartRemote());
    EXPECT_TRUE(buttons_.monitorButton);
    features_->OnCommand(kCmdMonitor);
    ASSERT_TRUE(WaitForReceived("podium", "[RC00023]2"));
    ASSERT_TRUE(RunEventsUntil([&] { return session_->rhInfo().selectedMonitor == 2; }));
    EXPECT_EQ(session_->rhInfo().Monitor(), (MonitorRect{1280, 0, 2560, 720}));
    // The view maps onto the second monitor, and frames of it keep coming.
    ASSERT_TRUE(RunEventsUntil([&] { return remote().view()->mapping().offsetX() == 1280; }));
    const long applied = Applied();
    ASSERT_TRUE(RunEventsUntil([&] { return Applied() > applied + 2; }));
    features_->OnCommand(kCmdMonitor);
    ASSERT_TRUE(WaitForReceived("podium", "[RC00023]1", 2));
    StopRemote();
}

TEST_F(RemoteControlEndToEnd, ScreenUpAndRemoteControlExcludeEachOther) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    features_->OnCommand(kCmdScreenUp);
    ASSERT_TRUE(features_->screenUp()->running());
    features_->OnCommand(kCmdRemoteControl);
    EXPECT_FALSE(remote().running());
    features_->OnCommand(kCmdScreenUp);
    ASSERT_NO_FATAL_FAILURE(StartRemote());
    features_->OnCommand(kCmdScreenUp);
    EXPECT_FALSE(features_->screenUp()->running());
    EXPECT_EQ(buttons_.messages, (std::vector<std::string>{S(210) + "\n" + S(211), S(216) + "\n" + S(217)}));
    StopRemote();
}

TEST_F(RemoteControlEndToEnd, AStartPastItsTimeLimitIsUndoneAndTheSessionKeepsItsConnection) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    // A features object whose starter waits 50 ms for a control thread that is held until the
    // starter has given up on it (the guard only ends a broken run that never gives up).
    features_.reset();
    window_.features = nullptr;
    RemoteControlTimings timings;
    timings.startLimitMs = 50;
    features_ = std::make_unique<CFeatures>(buttons_, session_.get(), timings);
    window_.features = features_.get();
    std::promise<void> gaveUp;
    remote().SetBeforeReady(
        [held = gaveUp.get_future().share()] { held.wait_for(std::chrono::seconds(30)); });
    features_->OnCommand(kCmdRemoteControl);
    gaveUp.set_value();
    EXPECT_FALSE(remote().running());
    EXPECT_FALSE(buttons_.checked[kCmdRemoteControl]);
    EXPECT_EQ(buttons_.messages, std::vector<std::string>{S(103)});
    EXPECT_EQ(remote().socketsReturned(), 1);
    EXPECT_TRUE(session_->DirectSocketOpen());
    ExpectKeepAliveRoundTrip();
    EXPECT_EQ(CountReceived("podium", "[RC00004]"), 0);
    // The next start works.
    remote().SetBeforeReady({});
    features_.reset();
    features_ = std::make_unique<CFeatures>(buttons_, session_.get());
    window_.features = features_.get();
    ASSERT_NO_FATAL_FAILURE(StartRemote());
    StopRemote();
}

}  // namespace
}  // namespace orvane::testing
