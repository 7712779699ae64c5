// orvane-screencast: the desktop's part of screen casting (a ScreenCast portal backend and its
// PipeWire node), optionally with a private desktop session of real daemons around it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>

#include "sim/EventLog.h"
#include "sim/portal/BackendOptions.h"
#include "sim/portal/DesktopDaemons.h"
#include "sim/portal/ScreenCastBackend.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int signal) {
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
}

// Start failures of the desktop's daemons exit with this code and one line starting
// "orvane-screencast unavailable:", so tests can skip with the reason.
constexpr int kUnavailable = 3;

int Unavailable(const std::string& why) {
    std::printf("orvane-screencast unavailable: %s\n", why.c_str());
    std::fflush(stdout);
    return kUnavailable;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvane::sim;
    using namespace orvane::sim::portal;
    BackendOptions options;
    const ParseOutcome parsed = ParseBackendCommandLine(argc, argv, options);
    if (parsed.action == ParseOutcome::Action::kHelp) {
        std::fputs(BackendHelpText().c_str(), stdout);
        return 0;
    }
    if (parsed.action == ParseOutcome::Action::kError) {
        std::fprintf(stderr, "orvane-screencast: %s\n", parsed.error.c_str());
        return 2;
    }

    QCoreApplication app(argc, argv);
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    // The ready line is the first line on stdout; JSON records (nothing is logged before it) follow
    // there unless --log names a file.
    EventLog log(options.log, false, options.verbose);
    if (!log.ok()) {
        std::fprintf(stderr, "orvane-screencast: cannot write the log %s\n", options.log.c_str());
        return 1;
    }

    std::unique_ptr<DesktopDaemons> daemons;
    if (!options.daemonsDir.empty()) {
        daemons = std::make_unique<DesktopDaemons>(options.daemonsDir, options.desktop, options.busName);
        std::string error;
        if (!daemons->StartSession(error))
            return Unavailable(error);
        daemons->ExportToThisProcess();
    }

    std::unique_ptr<ScreenCastBackend> backend;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!options.noPortal) {
        if (!bus.isConnected()) {
            const std::string why = "no session bus: " + bus.lastError().message().toStdString();
            return daemons ? Unavailable(why)
                           : (std::fprintf(stderr, "orvane-screencast: %s\n", why.c_str()), 1);
        }
        backend = std::make_unique<ScreenCastBackend>(bus, options, log);
        std::string error;
        if (!backend->Register(error)) {
            std::fprintf(stderr, "orvane-screencast: %s\n", error.c_str());
            return 1;
        }
        if (daemons && !daemons->StartFrontend(error))
            return Unavailable(error);
    }
    if (daemons) {
        std::string error;
        if (!daemons->WriteEnvironmentFiles(error))
            return Unavailable(error);
    }
    std::printf("orvane-screencast ready: bus=%s portal=%s backend=%s pid=%d%s%s\n",
                qgetenv("DBUS_SESSION_BUS_ADDRESS").constData(), options.noPortal ? "none" : "frontend",
                options.busName.c_str(), static_cast<int>(::getpid()), daemons ? " env=" : "",
                daemons ? (daemons->dir() + "/env.sh").c_str() : "");
    std::fflush(stdout);
    const int rc = app.exec();
    backend.reset();
    if (daemons)
        daemons->Stop();
    return rc;
}
