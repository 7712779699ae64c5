// A private desktop session with screen casting for one test program: starts the simulated
// backend `orvane-screencast --daemons DIR` (which starts dbus-daemon, pipewire, wireplumber,
// xdg-permission-store and the real xdg-desktop-portal frontend around itself, all in DIR), waits
// for its ready line with a limit, and ends it by its PID (it ends the daemons by theirs; the
// kernel ends them all if this process dies first).
//
// When a daemon cannot start here the session is unavailable() with the reason, and the test skips
// (ORVANE_REQUIRE_PORTAL_SESSION); any other failure of the backend fails the test. Owner thread
// only; Control() needs a QCoreApplication.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <QVariantList>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/TempFolder.h"

namespace orvane::testing_support {

class PortalSession {
  public:
    // `backendArgs`: options of orvane-screencast (scenarios, size, format, ...); the folder, the log
    // and --daemons are added here.
    explicit PortalSession(std::vector<std::string> backendArgs = {});
    ~PortalSession();
    PortalSession(const PortalSession&) = delete;
    PortalSession& operator=(const PortalSession&) = delete;

    bool ready() const { return state_ == State::kReady; }
    bool unavailable() const { return state_ == State::kUnavailable; }
    // Why it is not ready (the backend's own words, with the end of the daemon's log).
    const std::string& reason() const { return reason_; }

    // What the pad remote (or any client) needs: DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR,
    // PIPEWIRE_RUNTIME_DIR, XDG_CURRENT_DESKTOP, XDG_DESKTOP_PORTAL_DIR, XDG_SESSION_TYPE.
    const std::vector<std::pair<std::string, std::string>>& environment() const { return environment_; }
    std::string Get(const std::string& key) const;
    std::string busAddress() const { return Get("DBUS_SESSION_BUS_ADDRESS"); }
    // Sets environment() in this process (before the first QDBusConnection::sessionBus()).
    void ExportToThisProcess() const;
    const std::string& dir() const { return folder_.path(); }

    // The backend's JSON-lines log, and a wait for a line containing `needle` (polled, with a limit).
    std::string Log() const;
    bool WaitForLog(const std::string& needle,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // A daemon's own log (dbus-daemon, pipewire, wireplumber, xdg-permission-store, xdg-desktop-portal).
    std::string DaemonLog(const std::string& name) const;

    // A call on the backend's control object (org.orvane.ScreenCastControl): Scenario(s),
    // Resize(ii), EndStream(), CloseSession(), Frames(). Returns the reply's arguments; fails the
    // current test on an error reply.
    QVariantList Control(const std::string& method, const QVariantList& args = {}) const;

    // Ends the backend (SIGTERM, then SIGKILL after 10 s) and with it every daemon.
    void Stop();

  private:
    enum class State { kStarting, kReady, kUnavailable, kFailed };
    TempFolder folder_;
    pid_t pid_ = -1;
    State state_ = State::kStarting;
    std::string reason_;
    std::vector<std::pair<std::string, std::string>> environment_;
};

}  // namespace orvane::testing_support

// Skips the test when the desktop's daemons cannot run here; fails it when the backend itself broke.
#define ORVANE_REQUIRE_PORTAL_SESSION(session)                                                       \
    do {                                                                                             \
        if ((session).unavailable())                                                                 \
            GTEST_SKIP() << "the private desktop session cannot start here: " << (session).reason(); \
        ASSERT_TRUE((session).ready()) << (session).reason();                                        \
    } while (0)
