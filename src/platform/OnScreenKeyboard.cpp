#include "platform/OnScreenKeyboard.h"

#include <sys/types.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <csignal>

namespace orvane {
namespace {

const QString kService = QStringLiteral("org.onboard.Onboard");
const QString kObject = QStringLiteral("/org/onboard/Onboard/Keyboard");
const QString kInterface = QStringLiteral("org.onboard.Onboard.Keyboard");
constexpr int kBusTimeoutMs = 500;  // the bus daemon answers at once; never hang the GUI thread

class OnboardKeyboard : public OnScreenKeyboard {
  public:
    ~OnboardKeyboard() override {
        // The keyboard this program started ends with it; one that ran before is left alone.
        if (startedPid_ > 0 && StillOnboard(startedPid_))
            ::kill(static_cast<pid_t>(startedPid_), SIGTERM);
    }

    bool Show(QString* error) override {
        if (ShowRunning())
            return true;
        // One started here and not on the bus yet shows itself when it is: never start a second.
        if (startedPid_ > 0 && StillOnboard(startedPid_))
            return true;
        qint64 pid = 0;
        if (QProcess::startDetached(QStringLiteral("onboard"), QStringList(), QString(), &pid)) {
            startedPid_ = pid;  // a new onboard shows itself
            return true;
        }
        if (error != nullptr)
            *error = QStringLiteral(
                "화상 키보드(onboard)를 열 수 없습니다. / The on-screen keyboard (onboard) could not be "
                "started.");
        return false;
    }

  private:
    // The process is still the onboard started here (its id was not given to another program).
    static bool StillOnboard(qint64 pid) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return cmdline.open(QIODevice::ReadOnly) && cmdline.read(4096).contains("onboard");
    }

    // Asks a running onboard on the session bus to show itself.
    static bool ShowRunning() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        const QDBusMessage hasOwner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                                     QStringLiteral("/org/freedesktop/DBus"),
                                                                     QStringLiteral("org.freedesktop.DBus"),
                                                                     QStringLiteral("NameHasOwner"))
                                      << kService;
        const QDBusMessage owner = bus.call(hasOwner, QDBus::Block, kBusTimeoutMs);
        if (owner.type() != QDBusMessage::ReplyMessage || owner.arguments().isEmpty() ||
            !owner.arguments().front().toBool())
            return false;
        const QDBusMessage show =
            QDBusMessage::createMethodCall(kService, kObject, kInterface, QStringLiteral("Show"));
        return bus.call(show, QDBus::Block, kBusTimeoutMs).type() == QDBusMessage::ReplyMessage;
    }

    qint64 startedPid_ = 0;
};

}  // namespace

std::unique_ptr<OnScreenKeyboard> MakeOnScreenKeyboard() {
    return std::make_unique<OnboardKeyboard>();
}

}  // namespace orvane
