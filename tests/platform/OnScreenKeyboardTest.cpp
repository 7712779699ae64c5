// The on-screen keyboard with the real onboard on the X display and a private session bus: started
// when it does not run (and ended with the keyboard object), shown over the bus when it runs, and a
// text for the teacher when it can be neither.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/OnScreenKeyboard.h"
#include "support/TempFolder.h"

namespace orvane {
namespace {

constexpr int kStartMs = 30000;  // onboard is a Python program: its start takes seconds

bool OnboardOnBus() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus != nullptr && bus->isServiceRegistered(QStringLiteral("org.onboard.Onboard")).value();
}

// A session bus of the test's own, set before anything in the process connects to one.
class PrivateBus : public testing::Environment {
  public:
    void SetUp() override {
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        ASSERT_NE(out, nullptr);
        char address[512] = {}, pid[32] = {};
        ASSERT_NE(std::fgets(address, sizeof address, out), nullptr);
        ASSERT_NE(std::fgets(pid, sizeof pid, out), nullptr);
        ::pclose(out);
        std::string text = address;
        text.erase(text.find_last_not_of('\n') + 1);
        pid_ = std::atoll(pid);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", text.c_str(), 1);
        // onboard without a desktop's settings service or accessibility bus.
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }
    void TearDown() override {
        if (pid_ > 0)
            ::kill(static_cast<pid_t>(pid_), SIGTERM);
    }

  private:
    long long pid_ = 0;
};

const testing::Environment* const kBus = testing::AddGlobalTestEnvironment(new PrivateBus);

TEST(OnScreenKeyboard, StartsOnboardWhenItDoesNotRunAndEndsItWithTheKeyboard) {
    ASSERT_FALSE(OnboardOnBus());
    auto keyboard = MakeOnScreenKeyboard();
    QString error;
    EXPECT_TRUE(keyboard->Show(&error)) << error.toStdString();
    EXPECT_TRUE(QTest::qWaitFor(OnboardOnBus, kStartMs));
    keyboard.reset();
    EXPECT_TRUE(QTest::qWaitFor([] { return !OnboardOnBus(); }, kStartMs));
}

TEST(OnScreenKeyboard, ShowsARunningOnboardOverTheBusAndLeavesItRunning) {
    QProcess onboard;
    onboard.start(QStringLiteral("onboard"), {});
    ASSERT_TRUE(onboard.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor(OnboardOnBus, kStartMs));
    {
        auto keyboard = MakeOnScreenKeyboard();
        QString error;
        EXPECT_TRUE(keyboard->Show(&error)) << error.toStdString();
    }
    // A round trip to onboard itself, begun after the keyboard's end: had the end sent it SIGTERM,
    // the signal would have reached onboard before it could read the call and answer.
    const QDBusMessage ping = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.onboard.Onboard"), QStringLiteral("/"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
        QDBus::Block, kStartMs);
    EXPECT_EQ(ping.type(), QDBusMessage::ReplyMessage) << ping.errorMessage().toStdString();
    EXPECT_EQ(onboard.state(), QProcess::Running);  // not ours to end
    EXPECT_TRUE(OnboardOnBus());
    onboard.terminate();
    ASSERT_TRUE(onboard.waitForFinished(kStartMs));
}

TEST(OnScreenKeyboard, GivesATextWhenOnboardCanNeitherBeShownNorStarted) {
    ASSERT_FALSE(OnboardOnBus());
    testing_support::TempFolder empty;
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", empty.path().c_str(), 1);
    auto keyboard = MakeOnScreenKeyboard();
    QString error;
    EXPECT_FALSE(keyboard->Show(&error));
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace orvane
