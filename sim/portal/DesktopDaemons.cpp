#include "sim/portal/DesktopDaemons.h"

#include <fcntl.h>
#include <pipewire/pipewire.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim/portal/VideoNode.h"

namespace orvane::sim::portal {

namespace {

constexpr int kStartLimitMs = 15000;
const char* const kPermissionStoreName = "org.freedesktop.impl.portal.PermissionStore";
const char* const kFrontendName = "org.freedesktop.portal.Desktop";

std::string Tail(const std::string& path, std::size_t bytes = 600) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    if (text.size() > bytes)
        text = "..." + text.substr(text.size() - bytes);
    return text;
}

bool ProgramExists(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

// The bus accepts connections on its socket and starts nothing on demand: no service folders at
// all, so a name nobody owns stays unknown (an installed portal can never be activated here).
std::string BusConfig(const std::string& socket) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" +
           socket +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

}  // namespace

bool SocketAccepts(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

bool PipeWireHasMetadata(const std::string& name, int limitMs) {
    InitPipeWire();
    struct Probe {
        pw_main_loop* loop = nullptr;
        std::string name;
        bool found = false;
        int pending = 0;
    } probe;
    probe.name = name;
    probe.loop = pw_main_loop_new(nullptr);
    if (probe.loop == nullptr)
        return false;
    pw_context* context = pw_context_new(pw_main_loop_get_loop(probe.loop), nullptr, 0);
    pw_core* core = context != nullptr ? pw_context_connect(context, nullptr, 0) : nullptr;
    if (core != nullptr) {
        pw_registry* registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
        pw_registry_events registryEvents{};
        registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
        registryEvents.global = [](void* data, std::uint32_t, std::uint32_t, const char* type, std::uint32_t,
                                   const spa_dict* props) {
            auto* p = static_cast<Probe*>(data);
            const char* n = props != nullptr ? spa_dict_lookup(props, "metadata.name") : nullptr;
            if (std::strcmp(type, "PipeWire:Interface:Metadata") == 0 && n != nullptr && p->name == n)
                p->found = true;
        };
        pw_core_events coreEvents{};
        coreEvents.version = PW_VERSION_CORE_EVENTS;
        coreEvents.done = [](void* data, std::uint32_t id, int seq) {
            auto* p = static_cast<Probe*>(data);
            if (id == PW_ID_CORE && seq == p->pending)
                pw_main_loop_quit(p->loop);
        };
        coreEvents.error = [](void* data, std::uint32_t, int, int, const char*) {
            pw_main_loop_quit(static_cast<Probe*>(data)->loop);
        };
        spa_hook registryHook{}, coreHook{};
        pw_registry_add_listener(registry, &registryHook, &registryEvents, &probe);
        pw_core_add_listener(core, &coreHook, &coreEvents, &probe);
        probe.pending = pw_core_sync(core, PW_ID_CORE, 0);
        spa_source* timer = pw_loop_add_timer(
            pw_main_loop_get_loop(probe.loop),
            [](void* data, std::uint64_t) { pw_main_loop_quit(static_cast<Probe*>(data)->loop); }, &probe);
        timespec limit{limitMs / 1000, (limitMs % 1000) * 1000000L};
        pw_loop_update_timer(pw_main_loop_get_loop(probe.loop), timer, &limit, nullptr, false);
        pw_main_loop_run(probe.loop);
        pw_loop_destroy_source(pw_main_loop_get_loop(probe.loop), timer);
        spa_hook_remove(&registryHook);
        spa_hook_remove(&coreHook);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        pw_core_disconnect(core);
    }
    if (context != nullptr)
        pw_context_destroy(context);
    pw_main_loop_destroy(probe.loop);
    return probe.found;
}

DesktopDaemons::DesktopDaemons(std::string dir, std::string desktop, std::string backendBusName)
    : dir_(std::filesystem::absolute(dir).lexically_normal().string()),
      desktop_(std::move(desktop)),
      backendBusName_(std::move(backendBusName)) {
    if (!dir_.empty() && dir_.back() == '/')
        dir_.pop_back();
    busAddress_ = "unix:path=" + dir_ + "/run/bus";
}

DesktopDaemons::~DesktopDaemons() {
    Stop();
}

std::vector<std::pair<std::string, std::string>> DesktopDaemons::ClientEnvironment() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", busAddress_},     {"XDG_RUNTIME_DIR", dir_ + "/run"},
            {"PIPEWIRE_RUNTIME_DIR", dir_ + "/run"},       {"XDG_CURRENT_DESKTOP", desktop_},
            {"XDG_DESKTOP_PORTAL_DIR", dir_ + "/portals"}, {"XDG_SESSION_TYPE", "wayland"}};
}

std::vector<std::string> DesktopDaemons::DaemonEnvironment() const {
    std::vector<std::string> env;
    for (const auto& [key, value] : ClientEnvironment())
        env.push_back(key + "=" + value);
    const char* path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"));
    env.push_back("HOME=" + dir_ + "/home");
    env.push_back("XDG_CONFIG_HOME=" + dir_ + "/config");
    env.push_back("XDG_DATA_HOME=" + dir_ + "/data");
    env.push_back("XDG_STATE_HOME=" + dir_ + "/state");
    env.push_back("XDG_CACHE_HOME=" + dir_ + "/cache");
    env.push_back("LANG=C.UTF-8");
    // No D-Bus-activated helpers from GLib (virtual file systems, dconf) in the frontend.
    env.push_back("GIO_USE_VFS=local");
    env.push_back("GSETTINGS_BACKEND=memory");
    return env;
}

void DesktopDaemons::ExportToThisProcess() const {
    for (const auto& [key, value] : ClientEnvironment())
        ::setenv(key.c_str(), value.c_str(), 1);
}

bool DesktopDaemons::WriteEnvironmentFiles(std::string& error) const {
    std::ofstream plain(dir_ + "/env.tmp"), shell(dir_ + "/env.sh.tmp");
    for (const auto& [key, value] : ClientEnvironment()) {
        plain << key << '=' << value << '\n';
        std::string quoted;
        for (char c : value)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        shell << "export " << key << "='" << quoted << "'\n";
    }
    plain.close();
    shell.close();
    if (!plain || !shell || std::rename((dir_ + "/env.tmp").c_str(), (dir_ + "/env").c_str()) != 0 ||
        std::rename((dir_ + "/env.sh.tmp").c_str(), (dir_ + "/env.sh").c_str()) != 0) {
        error = "cannot write " + dir_ + "/env";
        return false;
    }
    return true;
}

bool DesktopDaemons::Spawn(const std::string& name, const std::vector<std::string>& args,
                           std::string& error) {
    if (!ProgramExists(args[0])) {
        error = name + " is not installed (" + args[0] + ")";
        return false;
    }
    Daemon d;
    d.name = name;
    d.log = dir_ + "/logs/" + name + ".log";
    const std::vector<std::string> env = DaemonEnvironment();
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = "cannot start " + name + ": " + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::setpgid(0, 0);  // a terminal's Ctrl+C reaches this program, which ends them in order
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(d.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    d.pid = pid;
    daemons_.push_back(d);
    return true;
}

bool DesktopDaemons::WaitFor(const Daemon& d, int limitMs, const std::function<bool()>& ready,
                             const std::string& what, std::string& error) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (true) {
        if (ready())
            return true;
        int status = 0;
        if (::waitpid(d.pid, &status, WNOHANG) == d.pid) {
            for (Daemon& x : daemons_)
                if (x.pid == d.pid)
                    x.pid = -1;
            error = d.name + " ended before " + what + " (" +
                    (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                       : "signal " + std::to_string(WTERMSIG(status))) +
                    "): " + Tail(d.log);
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            error =
                d.name + ": no " + what + " within " + std::to_string(limitMs / 1000) + " s: " + Tail(d.log);
            return false;
        }
        // The frontend reads the backend's properties while it starts: this thread must answer.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool DesktopDaemons::BusHasName(const std::string& name) const {
    const QString connectionName = QStringLiteral("orvane-daemons-probe");
    bool has = false;
    {
        QDBusConnection bus =
            QDBusConnection::connectToBus(QString::fromStdString(busAddress_), connectionName);
        has = bus.isConnected() && bus.interface() != nullptr &&
              bus.interface()->isServiceRegistered(QString::fromStdString(name)).value();
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return has;
}

bool DesktopDaemons::StartSession(std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const char* sub : {"run", "home", "config", "data", "state", "cache", "portals", "logs"})
        fs::create_directories(dir_ + "/" + sub, ec);
    ::chmod((dir_ + "/run").c_str(), 0700);
    const std::string socket = dir_ + "/run/bus";
    if (socket.size() >= sizeof(sockaddr_un{}.sun_path)) {
        error = "the folder's path is too long for a unix socket: " + dir_;
        return false;
    }
    {
        std::ofstream(dir_ + "/bus.conf") << BusConfig(socket);
        std::ofstream portal(dir_ + "/portals/" + desktop_ + ".portal");
        portal << "[portal]\nDBusName=" << backendBusName_
               << "\nInterfaces=org.freedesktop.impl.portal.ScreenCast;\nUseIn=" << desktop_ << "\n";
    }
    if (!Spawn("dbus-daemon",
               {"/usr/bin/dbus-daemon", "--config-file=" + dir_ + "/bus.conf", "--nofork", "--nopidfile"},
               error) ||
        !WaitFor(
            daemons_.back(), kStartLimitMs, [&] { return SocketAccepts(socket); }, "bus socket", error))
        return false;
    const std::string pipewireSocket = dir_ + "/run/pipewire-0";
    if (!Spawn("pipewire", {"/usr/bin/pipewire"}, error) ||
        !WaitFor(
            daemons_.back(), kStartLimitMs, [&] { return SocketAccepts(pipewireSocket); }, "PipeWire socket",
            error))
        return false;
    ExportToThisProcess();  // the probe below connects to this PipeWire
    if (!Spawn("wireplumber", {"/usr/bin/wireplumber"}, error) ||
        !WaitFor(
            daemons_.back(), kStartLimitMs, [] { return PipeWireHasMetadata("default", 1000); },
            "policy (metadata \"default\")", error))
        return false;
    if (!Spawn("xdg-permission-store", {"/usr/libexec/xdg-permission-store", "--replace"}, error) ||
        !WaitFor(
            daemons_.back(), kStartLimitMs, [&] { return BusHasName(kPermissionStoreName); }, "bus name",
            error))
        return false;
    return true;
}

bool DesktopDaemons::StartFrontend(std::string& error) {
    return Spawn("xdg-desktop-portal", {"/usr/libexec/xdg-desktop-portal", "--verbose"}, error) &&
           WaitFor(
               daemons_.back(), kStartLimitMs, [&] { return BusHasName(kFrontendName); }, "bus name", error);
}

void DesktopDaemons::Stop() {
    for (auto it = daemons_.rbegin(); it != daemons_.rend(); ++it) {
        if (it->pid <= 0)
            continue;
        ::kill(it->pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            ended = ::waitpid(it->pid, nullptr, WNOHANG) == it->pid;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            ::kill(it->pid, SIGKILL);
            ::waitpid(it->pid, nullptr, 0);
        }
        it->pid = -1;
    }
    daemons_.clear();
}

}  // namespace orvane::sim::portal
