// Korean typed on the pad through a real input method during remote control. The pad runs in this
// process with Qt's input-method plugin of the chosen engine (--engine=ibus or --engine=fcitx5),
// against the simulated classroom; xdotool types on the X display as a person would, one key at a
// time, and after each key the test compares what the simulated podium PC has received with the
// table: characters ("[RC00014]"), toggles ("[RC00015]"), key records and, to close each row, the
// click that shows nothing else was still on its way. Both engines run the same table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>

#include "remote/RemoteFeatureHosts.h"
#include "remote/control/RemoteControl.h"
#include "remote/ime/InputMethodDaemons.h"
#include "remote/view/RemoteView.h"
#include "session/SessionFixture.h"
#include "support/ThreadsSettled.h"

namespace orvane::testing {
namespace {

testing_support::InputMethodDaemons* g_im = nullptr;

// One key (or key half) typed and what the podium PC must have received because of it, in order:
// "C:안" a character, "T" the input toggle, "D:10" / "U:10" a key-down / key-up record (hex virtual
// key).
struct Step {
    const char* xdotool;
    std::vector<std::string> received;
};
struct Row {
    const char* name;
    std::vector<Step> steps;
};

// Every row starts and ends in Latin mode.
const Row kRows[] = {
    {"안녕하세요: each syllable at the key that completes it, the last one by the space",
     {{"key Hangul", {"T"}},
      {"key d", {}},
      {"key k", {}},
      {"key s", {}},
      {"key s", {"C:안"}},
      {"key u", {}},
      {"key d", {}},
      {"key g", {"C:녕"}},
      {"key k", {}},
      {"key t", {}},
      {"key p", {"C:하"}},
      {"key d", {}},
      {"key y", {"C:세"}},
      {"key space", {"C:요", "D:20", "U:20"}},
      {"key Hangul", {"T"}}}},
    {"Latin keys after the toggle back are key records",
     {{"key Hangul", {"T"}},
      {"key Hangul", {"T"}},
      {"key a", {"D:41", "U:41"}},
      {"key b", {"D:42", "U:42"}}}},
    {"아빠 가: the syllable Shift+Q finishes, the space's syllable before the space, the toggle's",
     {{"key Hangul", {"T"}},
      {"key d", {}},
      {"key k", {}},
      {"keydown Shift_L", {"D:10"}},
      {"key q", {"C:아"}},
      {"keyup Shift_L", {"U:10"}},
      {"key k", {}},
      {"key space", {"C:빠", "D:20", "U:20"}},
      {"key r", {}},
      {"key k", {}},
      // The toggle is seen before the input method commits what it was composing.
      {"key Hangul", {"T", "C:가"}}}},
};

std::string Hex(int value) {
    std::ostringstream out;
    out << std::uppercase << std::hex << value;
    return out.str();
}

class ImeTyping : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_NE(g_im, nullptr) << "run with --engine=ibus or --engine=fcitx5";
        if (g_im->missing())
            GTEST_SKIP() << g_im->name() << " cannot run here: " << g_im->problem();
        ASSERT_TRUE(g_im->ready()) << g_im->name() << ": " << g_im->problem();
    }
    void TearDown() override {
        if (HasFailure() && g_im != nullptr)
            std::cerr << g_im->name() << " said:\n" << g_im->Log() << "\n";
        features_.reset();
        SessionTest::TearDown();
    }

    void StartRemote() {
        StartClassroom({});
        session_ = std::make_unique<CSession>(window_, Timings());
        session_->Start({u"teacher01", u"127.0.0.1", W(std::to_string(sim_->login()))});
        ASSERT_TRUE(WaitForReceived("podium", "[RC00010]1920,1080"));
        features_ = std::make_unique<CFeatures>(buttons_, session_.get());
        window_.features = features_.get();
        features_->OnCommand(kCmdRemoteControl);
        ASSERT_TRUE(features_->remoteControl()->running());
        ASSERT_TRUE(WaitForReceived("podium", "[RC00004]"));
        view_ = features_->remoteControl()->view();
        ASSERT_TRUE(RunEventsUntil([&] { return view_->isVisible() && view_->hasFocus(); }));
        // fcitx5's Qt plugin makes the view's input context asynchronously and now and then leaves
        // it without the focus it had when the context was made (seen with fcitx5-frontend-qt6
        // 5.0.16); the next focus change gives it the focus.
        // Slow machines (a sanitizer build) can need more than one such change.
        bool focused = false;
        for (int attempt = 0; attempt < 10 && !focused; ++attempt) {
            focused = RunEventsUntil([&] { return g_im->ContextFocused(); }, std::chrono::seconds(3));
            if (!focused) {
                view_->clearFocus();
                RunEventsUntil([&] { return !view_->hasFocus(); });
                QCoreApplication::processEvents();
                view_->activateWindow();
                view_->setFocus();
                RunEventsUntil([&] { return view_->hasFocus(); });
            }
        }
        ASSERT_TRUE(focused) << g_im->name() << " made no input context for the view: " << g_im->Contexts();
        view_->installEventFilter(&keysSeen_);
        Xdotool("mousemove 960 540");
    }

    // What the podium PC received, in its order: characters, toggles, key records and clicks.
    std::vector<std::string> Received() const {
        std::vector<std::string> items;
        for (const QJsonObject& r : sim_->Log()) {
            if (r["peer"].toString() != "podium" || r["dir"].toString() != "recv" || r.contains("side"))
                continue;
            const QJsonObject packet = r["packet"].toObject();
            const QString text = packet["text"].toString();
            if (text.startsWith("[RC00014]"))
                items.push_back("C:" + QString(QChar(text.mid(9).toInt())).toStdString());
            else if (text == "[RC00015]")
                items.push_back("T");
            for (const auto& v : packet["keys"].toArray()) {
                const QJsonObject k = v.toObject();
                items.push_back((k["message"].toInt() == 0x100 ? "D:" : "U:") + Hex(k["vk"].toInt()));
            }
            for (const auto& v : packet["mouse"].toArray())
                if (v.toObject()["message"].toInt() != 0x200)
                    items.push_back("M:" + Hex(v.toObject()["message"].toInt()));
        }
        return items;
    }

    // Types one step and waits until the view has had the key event it ends with (a release; for
    // "keydown" the press: the input method takes the presses it composes with, never the releases)
    // and the podium PC has received exactly `expected` since `from`.
    void Type(const char* xdotool, std::size_t from, const std::vector<std::string>& expected) {
        const bool press = std::strncmp(xdotool, "keydown", 7) == 0;
        const long before = press ? keysSeen_.presses : keysSeen_.releases;
        Xdotool(xdotool);
        ASSERT_TRUE(RunEventsUntil([&] { return (press ? keysSeen_.presses : keysSeen_.releases) > before; },
                                   std::chrono::seconds(10)))
            << "the view never saw the key of \"" << xdotool << "\"";
        std::vector<std::string> got;
        RunEventsUntil(
            [&] {
                const auto all = Received();
                got.assign(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
                return got == expected;
            },
            std::chrono::seconds(5));
        ASSERT_EQ(got, expected) << "after \"" << xdotool << "\"";
    }

    static void Xdotool(const std::string& args) {
        ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
    }

    struct KeysSeen : QObject {
        long presses = 0, releases = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            presses += event->type() == QEvent::KeyPress;
            releases += event->type() == QEvent::KeyRelease;
            return false;
        }
    };

    WindowHost window_;
    Buttons buttons_;
    std::unique_ptr<CFeatures> features_;
    CRemoteView* view_ = nullptr;
    KeysSeen keysSeen_;
};

TEST_F(ImeTyping, ThePodiumReceivesWhatTheInputMethodCommittedKeyByKey) {
    ASSERT_NO_FATAL_FAILURE(StartRemote());
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(g_im->name()) + ": " + row.name);
        const std::size_t from = Received().size();
        std::vector<std::string> expected;
        for (const Step& step : row.steps) {
            expected.insert(expected.end(), step.received.begin(), step.received.end());
            ASSERT_NO_FATAL_FAILURE(Type(step.xdotool, from, expected));
        }
        // A click after the row: whatever the row's keys still had on the way arrives before it.
        // (Each row's click lands elsewhere, so two are never a double click.)
        expected.insert(expected.end(), {"M:201", "M:202"});
        Xdotool("mousemove " + std::to_string(200 + 100 * (&row - kRows)) + " 300 click 1");
        std::vector<std::string> got;
        RunEventsUntil([&] {
            const auto all = Received();
            got.assign(all.begin() + static_cast<long>(from), all.end());
            return got.size() >= expected.size();
        });
        EXPECT_EQ(got, expected);
    }
    // No key-up without its key-down, over everything the podium PC received.
    std::set<std::string> down;
    for (const std::string& item : Received()) {
        if (item.rfind("D:", 0) == 0) {
            down.insert(item.substr(2));
        } else if (item.rfind("U:", 0) == 0) {
            EXPECT_EQ(down.erase(item.substr(2)), 1u) << "key-up without key-down: " << item;
        }
    }
    // The podium PC's text box holds what was typed.
    std::string text;
    for (const QJsonObject& r : sim_->Log()) {
        if (r["event"].toString() == "desktop" && r["what"].toString() == "text")
            text = r["change"].toObject()["text"].toString().toStdString();
    }
    EXPECT_EQ(text, "안녕하세요 ab아빠 가");
    features_->OnCommand(kCmdRemoteControl);
    EXPECT_FALSE(features_->remoteControl()->running());
    EXPECT_EQ(FailedChecks(), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvane::testing

// The input method is started before the application object, whose plugin connects to it at start.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    using Daemons = orvane::testing_support::InputMethodDaemons;
    Daemons::Engine engine = Daemons::Engine::kIbus;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--engine=fcitx5") == 0)
            engine = Daemons::Engine::kFcitx5;
    auto daemons = std::make_unique<Daemons>(engine);
    orvane::testing::g_im = daemons.get();
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    orvane::testing::g_im = nullptr;
    daemons.reset();
    orvane::testing_support::WaitForOtherThreadsToEnd();
    return result;
}
