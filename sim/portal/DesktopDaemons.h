// A private desktop session for screen-cast tests and the demo, in one folder: a session bus that
// activates nothing (so no installed service can appear on it), PipeWire with WirePlumber, the
// portal's permission store and, once the backend owns its name, the real xdg-desktop-portal
// frontend, which picks the backend through DIR/portals/*.portal (UseIn = XDG_CURRENT_DESKTOP).
//
// Every daemon gets the same environment, all inside DIR: runtime folder DIR/run (mode 0700, also
// PipeWire's), HOME DIR/home and the XDG config/data/state/cache folders beneath DIR, so nothing
// touches the user's own session and the daemons run the same as root (CI) and as a user. Each is
// started by fork+exec with PR_SET_PDEATHSIG, waited for with a limit, and ended by its PID
// (SIGTERM, then SIGKILL) in reverse order; if this process dies first the kernel ends them.
// Owner thread only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::sim::portal {

class DesktopDaemons {
  public:
    DesktopDaemons(std::string dir, std::string desktop, std::string backendBusName);
    ~DesktopDaemons();
    DesktopDaemons(const DesktopDaemons&) = delete;
    DesktopDaemons& operator=(const DesktopDaemons&) = delete;

    // dbus-daemon, pipewire, wireplumber and xdg-permission-store. False with `error` (naming the
    // daemon and the end of its log) when one cannot start within its limit.
    bool StartSession(std::string& error);
    // xdg-desktop-portal; call once the backend owns its bus name (the frontend reads the backend's
    // properties when it starts).
    bool StartFrontend(std::string& error);

    // What a client of this desktop needs in its environment (bus, runtime folders, desktop name,
    // session type).
    std::vector<std::pair<std::string, std::string>> ClientEnvironment() const;
    // Sets ClientEnvironment() in this process (for the backend's own bus and PipeWire connections).
    void ExportToThisProcess() const;
    // DIR/env (KEY=VALUE lines) and DIR/env.sh (export lines, quoted).
    bool WriteEnvironmentFiles(std::string& error) const;

    const std::string& busAddress() const { return busAddress_; }
    const std::string& dir() const { return dir_; }
    void Stop();

  private:
    struct Daemon {
        std::string name;
        pid_t pid = -1;
        std::string log;
    };
    bool Spawn(const std::string& name, const std::vector<std::string>& args, std::string& error);
    bool WaitFor(const Daemon& d, int limitMs, const std::function<bool()>& ready, const std::string& what,
                 std::string& error);
    bool BusHasName(const std::string& name) const;
    std::vector<std::string> DaemonEnvironment() const;

    std::string dir_, desktop_, backendBusName_, busAddress_;
    std::vector<Daemon> daemons_;
};

// True when `path` is a unix socket that accepts a connection.
bool SocketAccepts(const std::string& path);
// True when the PipeWire daemon of this process's environment has a metadata object `name`
// (WirePlumber makes "default" when its policy runs). Gives up after `limitMs`.
bool PipeWireHasMetadata(const std::string& name, int limitMs);

}  // namespace orvane::sim::portal
