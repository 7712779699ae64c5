#include "platform/OnScreenKeyboard.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <csignal>

namespace orvane {
namespace {

const QString kService = QStringLiteral("org.onboard.Onboard");
const QString kObject = QStringLiteral("/org/onboard/Onboard/Keyboard");
const QString kInterface = QStringLiteral("org.onboard.Onboard.Keyboard");
const QString kPrivateBusName = QStringLiteral("orvane-keyboard-bus");
constexpr int kBusTimeoutMs = 500;  // the bus daemon answers at once; never hang the GUI thread
constexpr int kBusStartMs = 2000;   // a bus daemon of our own prints its address within this
constexpr int kBusEndMs = 1000;     // and ends within this after SIGTERM
constexpr char kBusVariable[] = "DBUS_SESSION_BUS_ADDRESS";

// Whether the desktop session has a bus to reach without starting one: the address in the
// environment (as given, "disabled:" included), or the user's bus socket in the runtime folder.
bool SessionHasBus() {
    if (qEnvironmentVariableIsSet(kBusVariable))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(QDir(runtime).filePath(QStringLiteral("bus"))).exists();
}

class OnboardKeyboard : public OnScreenKeyboard {
  public:
    ~OnboardKeyboard() override {
        // The keyboard this program started ends with it; one that ran before is left alone.
        if (startedPid_ > 0 && StillOnboard(startedPid_)) {
            ::kill(static_cast<pid_t>(startedPid_), SIGTERM);
            // Started detached, it came back to this process as a child (see ChildProcesses.h).
            ::waitpid(static_cast<pid_t>(startedPid_), nullptr, WNOHANG);
        }
        EndPrivateBus();
    }

    bool Show(QString* error) override {
        if (ShowRunning())
            return true;
        // A keyboard started here that ended meanwhile came back to this process: reap it.
        if (startedPid_ > 0)
            ::waitpid(static_cast<pid_t>(startedPid_), nullptr, WNOHANG);
        // One started here and not on the bus yet shows itself when it is: never start a second.
        if (startedPid_ > 0 && StillOnboard(startedPid_))
            return true;
        QProcess onboard;
        onboard.setProgram(QStringLiteral("onboard"));
        // Without a session bus, onboard and the helpers it asks for would start one of their own
        // that nobody ends (an autolaunched bus outlives this program): they get ours instead.
        if (!SessionHasBus() && StartPrivateBus()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kBusVariable), privateAddress_);
            onboard.setProcessEnvironment(environment);
        }
        qint64 pid = 0;
        if (onboard.startDetached(&pid)) {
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

    // The bus onboard is on: the session's, or the one this object started.
    QDBusConnection Bus() const {
        if (!privateAddress_.isEmpty())
            return QDBusConnection(kPrivateBusName);
        if (!SessionHasBus())
            return QDBusConnection(QString());  // never let the library start a bus of its own
        return QDBusConnection::sessionBus();
    }

    // A bus daemon of our own for onboard, ended with this object. False when none can be started.
    bool StartPrivateBus() {
        if (!privateAddress_.isEmpty())
            return true;
        bus_ = std::make_unique<QProcess>();
        bus_->setProgram(QStringLiteral("dbus-daemon"));
        bus_->setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        bus_->setStandardErrorFile(QProcess::nullDevice());
        bus_->start(QIODevice::ReadOnly);
        if (!bus_->waitForStarted(kBusStartMs)) {
            bus_.reset();
            return false;
        }
        QByteArray line;
        while (!line.contains('\n') && bus_->waitForReadyRead(kBusStartMs))
            line += bus_->readAll();
        const QString address = QString::fromUtf8(line).trimmed();
        if (address.isEmpty()) {
            EndPrivateBus();
            return false;
        }
        if (!QDBusConnection::connectToBus(address, kPrivateBusName).isConnected()) {
            EndPrivateBus();
            return false;
        }
        privateAddress_ = address;
        return true;
    }

    void EndPrivateBus() {
        if (!privateAddress_.isEmpty())
            QDBusConnection::disconnectFromBus(kPrivateBusName);
        privateAddress_.clear();
        if (!bus_)
            return;
        bus_->terminate();
        if (!bus_->waitForFinished(kBusEndMs)) {
            bus_->kill();
            bus_->waitForFinished(kBusEndMs);
        }
        bus_.reset();
    }

    // Asks a running onboard on the bus to show itself.
    bool ShowRunning() const {
        QDBusConnection bus = Bus();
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
    std::unique_ptr<QProcess> bus_;  // the bus daemon started for onboard, when the session has none
    QString privateAddress_;
};

}  // namespace

std::unique_ptr<OnScreenKeyboard> MakeOnScreenKeyboard() {
    return std::make_unique<OnboardKeyboard>();
}

}  // namespace orvane
