// A real Korean input method on the test's X display, for the pad's own process: a private session
// bus and either ibus-daemon with the hangul engine or fcitx5 with its hangul addon, each on a
// private folder (configuration, cache, runtime), never the machine's own. Every daemon is started
// here, killed with this process if it dies first, and ended by its PID.
//
// Made before the QApplication: it sets the variables Qt's input-method plugin reads at start
// (QT_IM_MODULE, DBUS_SESSION_BUS_ADDRESS, and for ibus IBUS_ADDRESS_FILE).
//
// Both engines start in Latin mode and switch to Hangul with the Hangul key:
// - ibus: ibus-daemon with the in-memory configuration component (no dconf), GSettings in memory
//   (so ibus-hangul keeps its defaults: 2-set keyboard, "latin" initial mode, switch keys
//   "Hangul,Shift+space"), and `ibus engine hangul` as the global engine.
// - fcitx5: a profile with one group "keyboard-us, hangul" and the global configuration with Hangul
//   as the only trigger key; only the addons needed (dbus, dbusfrontend, keyboard, hangul, xcb).
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QLibraryInfo>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/TempFolder.h"

namespace orvane::testing_support {

class InputMethodDaemons {
  public:
    enum class Engine { kIbus, kFcitx5 };

    explicit InputMethodDaemons(Engine engine) : engine_(engine) {
        for (const char* sub : {"config", "cache", "data", "home", "run"})
            std::filesystem::create_directories(folder_ / sub);
        ::chmod((folder_ / "run").c_str(), 0700);
        if (!StartBus())
            return;
        engine_ == Engine::kIbus ? StartIbus() : StartFcitx5();
    }
    ~InputMethodDaemons() {
        if (engine_ == Engine::kIbus && imPid_ > 0)
            Run({"/usr/bin/ibus", "exit"}, 5000);  // the daemon ends its engine and helpers with it
        End(imPid_);
        End(busPid_);
    }
    InputMethodDaemons(const InputMethodDaemons&) = delete;
    InputMethodDaemons& operator=(const InputMethodDaemons&) = delete;

    const char* name() const { return engine_ == Engine::kIbus ? "ibus" : "fcitx5"; }
    bool ready() const { return ready_; }
    // Why it is not ready; `missing` when a program or plugin is not installed (the test skips).
    const std::string& problem() const { return problem_; }
    bool missing() const { return missing_; }
    std::string Log() const { return ReadFileBytes(folder_ / "im.log"); }

    // Whether the engine has an input context of this program with the focus: Qt's fcitx5 plugin
    // makes its context asynchronously once the window is shown, and keys typed before that go past
    // the input method. (Qt's ibus plugin makes its context when the application starts.)
    bool ContextFocused() const {
        if (engine_ == Engine::kIbus)
            return true;
        // One line per context: "IC [...] program:<name> frontend:dbus cap:... focus:1".
        for (const QString& line : QString::fromStdString(Contexts()).split('\n'))
            if (line.contains("frontend:dbus") && line.contains("focus:1"))
                return true;
        return false;
    }
    // fcitx5's list of its input contexts.
    std::string Contexts() const {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall("org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1",
                                           "DebugInfo"),
            QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return "no answer: " + reply.errorMessage().toStdString();
        return reply.arguments().front().toString().toStdString();
    }

  private:
    bool Fail(const std::string& problem, bool missing = false) {
        problem_ = problem;
        missing_ = missing;
        return false;
    }
    bool Need(const std::vector<std::string>& paths) {
        for (const std::string& path : paths)
            if (!std::filesystem::exists(path))
                return Fail(path + " is not installed", true);
        return true;
    }
    static std::string Plugin(const char* file) {
        return QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforminputcontexts/" + file;
    }

    std::vector<std::string> Env() const {
        const char* display = std::getenv("DISPLAY");
        std::vector<std::string> env = {"DISPLAY=" + std::string(display ? display : ""),
                                        "HOME=" + (folder_ / "home"),
                                        "XDG_CONFIG_HOME=" + (folder_ / "config"),
                                        "XDG_CACHE_HOME=" + (folder_ / "cache"),
                                        "XDG_DATA_HOME=" + (folder_ / "data"),
                                        "XDG_RUNTIME_DIR=" + (folder_ / "run"),
                                        "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
                                        "GSETTINGS_BACKEND=memory",
                                        "PATH=/usr/bin:/bin",
                                        "LANG=C.UTF-8"};
        // Only the clients get the daemon's address (an empty one would send its components nowhere).
        if (!ibusAddress_.empty())
            env.push_back("IBUS_ADDRESS=" + ibusAddress_);
        return env;
    }

    // A session bus of its own that activates nothing: every daemon on it is started here.
    bool StartBus() {
        if (!Need({"/usr/bin/dbus-daemon"}))
            return false;
        std::ofstream(folder_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir="
            << (folder_ / "run")
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
               "eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        busPid_ = Spawn({"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + (folder_ / "bus.conf"),
                         "--print-address=1"},
                        Env(), folder_ / "bus.address");
        if (!WaitFor([&] { return ReadFileBytes(folder_ / "bus.address").find('\n') != std::string::npos; }))
            return Fail("the private session bus did not start");
        busAddress_ = ReadFileBytes(folder_ / "bus.address");
        busAddress_.erase(busAddress_.find('\n'));
        return true;
    }

    void StartIbus() {
        if (!Need({"/usr/bin/ibus-daemon", "/usr/bin/ibus", "/usr/libexec/ibus-memconf",
                   "/usr/libexec/ibus-engine-hangul", Plugin("libibusplatforminputcontextplugin.so")}))
            return;
        imPid_ = Spawn({"/usr/bin/ibus-daemon", "--panel=disable", "--emoji-extension=disable",
                        "--config=/usr/libexec/ibus-memconf", "--xim=false"},
                       Env(), folder_ / "im.log");
        // The daemon writes its address to config/ibus/bus/<machine>-unix-<display>.
        const std::string busFolder = folder_ / "config/ibus/bus";
        const bool written = WaitFor([&] {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(busFolder, error)) {
                const std::string text = ReadFileBytes(entry.path());
                const auto at = text.find("IBUS_ADDRESS=");
                if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                    ibusAddress_ = text.substr(at + 13, text.find('\n', at) - at - 13);
                    ibusAddressFile_ = entry.path().string();
                    return true;
                }
            }
            return false;
        });
        if (!written) {
            Fail("ibus-daemon wrote no address: " + Log());
            return;
        }
        // The hangul engine as the global engine; the daemon starts it on demand.
        if (!WaitFor([&] { return Run({"/usr/bin/ibus", "engine", "hangul"}, 20000); })) {
            Fail("ibus could not select the hangul engine: " + ReadFileBytes(folder_ / "command.out") +
                 Log());
            return;
        }
        // Qt's plugin reads the address file (the ibus tool takes the address itself).
        ::setenv("IBUS_ADDRESS_FILE", ibusAddressFile_.c_str(), 1);
        ::setenv("QT_IM_MODULE", "ibus", 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);
        ready_ = true;
    }

    void StartFcitx5() {
        if (!Need({"/usr/bin/fcitx5", "/usr/share/fcitx5/addon/hangul.conf",
                   Plugin("libfcitx5platforminputcontextplugin.so")}))
            return;
        std::filesystem::create_directories(folder_ / "config/fcitx5");
        std::ofstream(folder_ / "config/fcitx5/profile")
            << "[Groups/0]\nName=Default\nDefault Layout=us\n"
               "DefaultIM=hangul\n\n"
               "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
               "[Groups/0/Items/1]\nName=hangul\nLayout=\n\n"
               "[GroupOrder]\n0=Default\n";
        std::ofstream(folder_ / "config/fcitx5/config") << "[Hotkey]\nEnumerateWithTriggerKeys=True\n\n"
                                                           "[Hotkey/TriggerKeys]\n0=Hangul\n\n"
                                                           "[Behavior]\nShareInputState=No\n"
                                                           "ShowInputMethodInformation=False\n";
        imPid_ = Spawn({"/usr/bin/fcitx5", "--disable=all", "--enable=dbus,dbusfrontend,keyboard,hangul,xcb"},
                       Env(), folder_ / "im.log");
        if (!WaitFor([&] { return Log().find("Loaded addon hangul") != std::string::npos; }, 60000)) {
            Fail("fcitx5 did not load its hangul addon: " + Log());
            return;
        }
        ::setenv("QT_IM_MODULE", "fcitx", 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);
        ready_ = true;
    }

    // Polls `done` every 20 ms for at most `limitMs`; false also when the daemon died.
    template <typename Done>
    bool WaitFor(Done done, int limitMs = 30000) {
        return testsupport::Eventually(done, std::chrono::milliseconds(limitMs));
    }

    // A command with this folder's environment; true on exit code 0 within the limit.
    bool Run(const std::vector<std::string>& args, int limitMs) {
        pid_t pid = Spawn(args, Env(), folder_ / "command.out", false);
        int status = 0;
        const bool exited = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limitMs);
        if (!exited) {
            End(pid);
            return false;
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    static pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& log, bool daemon = true) {
        return SpawnChild(args, env, log, daemon);
    }
    static void End(pid_t& pid) { EndChild(pid); }

    Engine engine_;
    TempFolder folder_;
    pid_t busPid_ = -1;
    pid_t imPid_ = -1;
    std::string busAddress_, ibusAddress_, ibusAddressFile_;
    bool ready_ = false;
    bool missing_ = false;
    std::string problem_;
};

}  // namespace orvane::testing_support
